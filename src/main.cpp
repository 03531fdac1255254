// Start-up, the main loop and shutdown of ZANTO Cairn Pro.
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
#include "shell/tracks.h"
#include "ui/splash.h"

#include <vora/factory_bank.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::unique_ptr<vora::Synth> makeEngine() {
    auto engine = std::make_unique<vora::Synth>(static_cast<float>(rate));
    engine->setGranularBank(bank.get());
    installWavetableBanks(*engine);
    return engine;
}

// Track 0 starts as a three-oscillator sound with every oscillator audible.
void prepareMainTrack() {
    synth = makeEngine();
    patch.hybrid = true;
    patch.gain = 0.25f;
    patch.osc[0].level = 0.6f;
    patch.osc[1].level = 0.4f;
    patch.osc[2].level = 0.3f;
    apply();
}

// Tracks 1 and 2 start with factory sounds so that all three tracks sound different at once.
void prepareExtraTracks() {
    const int factorySounds[2] = {57, 64};
    for (int i = 0; i < 2; ++i) {
        extraSynths[i] = makeEngine();
        extraPatches[i] = vora::qel::factoryPreset(factorySounds[i]);
        extraSynths[i]->setPreset(extraPatches[i]);
    }
    presetPreview = makeEngine();
}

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
