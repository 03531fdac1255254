// Start-up, the main loop and shutdown of ZANTO Cairn Pro.
#include "files/project.h"
#include "files/sound_assets.h"
#include "sequencer/session_patterns.h"
#include "shell/app.h"
#include "shell/audio_output.h"
#include "shell/main_loop.h"
#include "shell/microphone.h"
#include "shell/midi.h"
#include "shell/platform.h"
#include "shell/self_test.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "shell/tracks.h"
#include "ui/splash.h"

#include <vora/factory_bank.h>
#include <vora/file_io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void logCaptureDevices() {
    const int count = SDL_GetNumAudioDevices(SDL_TRUE);
    std::fprintf(stderr, "AUDIO capture devices: %d\n", count);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, SDL_TRUE);
        std::fprintf(stderr, "AUDIO capture %d: %s\n", i, name ? name : "unknown");
    }
}

void shutDown() {
    // A take still running at quit is discarded; `running` is false, so playback stays closed.
    stopRecording(false);
    closeAudioOutput();
    if (!writeSessionPatterns()) std::fputs("Patterns could not be saved for the next start\n", stderr);
    closeMidiPorts();
    closePlatform();
}

} // namespace

int main(int argc, char** argv) {
    // A save that a pulled battery cut off is finished or forgotten whole before anything is read.
    if (const int completed = vora::recoverInterruptedSaves("."))
        std::fprintf(stderr, "Completed %d save%s cut off when ZANTO last stopped\n", completed,
                     completed == 1 ? "" : "s");
    if (const int dropped = dropUnfinishedProjectSaves())
        std::fprintf(stderr, "Removed %d leftover%s of project saves cut off when ZANTO last stopped\n", dropped,
                     dropped == 1 ? "" : "s");
    if (!makeDemoBank()) {
        std::fputs("sample pool: out of memory\n", stderr);
        return 1;
    }
    prepareMainTrack();
    if (argc > 1 && std::strcmp(argv[1], "--self-test") == 0) return runSelfTest();

    if (int failed = openPlatform()) {
        closePlatform();
        return failed;
    }
    if (!std::getenv("ZANTO_SKIP_SPLASH")) showSplash();
    page = trackPage;
    readSettings();
    readSessionPatterns();
    prepareExtraTracks();
    startAudioOutput();
    logCaptureDevices();
    if (running) runMainLoop();
    shutDown();
    return 0;
}
