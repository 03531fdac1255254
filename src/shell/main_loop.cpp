#include "shell/main_loop.h"

#include "library/sound_browser.h"
#include "sequencer/song_live.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/audio_output.h"
#include "shell/microphone.h"
#include "shell/midi.h"
#include "shell/platform.h"
#include "shell/sticks.h"
#include "ui/input.h"
#include "ui/screen.h"

#include <cstdio>

namespace {
constexpr Uint32 drawIntervalMs = 32; // about 30 frames a second leaves the CPU to the audio thread
constexpr Uint32 statIntervalMs = 10000;
constexpr Uint32 passSleepMs = 8;
constexpr Uint32 midiScanIntervalMs = 1000; // picks up a keyboard plugged in within about a second
} // namespace

std::string statLine() {
    char line[192];
    std::snprintf(line, sizeof line, "STAT callbacks=%lu entered=%lu slow=%lu peak_us=%u level=%u MIDI=%zu\n",
                  static_cast<unsigned long>(callbacks.load()),
                  static_cast<unsigned long>(callbackStarts.load()),
                  static_cast<unsigned long>(slowBlocks.load()), peakMicros.exchange(0), outputPeak.load(),
                  openMidiPortCount());
    return line;
}

void handleEvent(const SDL_Event& event) {
    if (handleInputEvent(event)) return;
    switch (event.type) {
    case SDL_QUIT:
        running = false;
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        reopenJoystick();
        resetAnalogInput();
        break;
    case SDL_AUDIODEVICEREMOVED:
        if (event.adevice.iscapture) {
            captureDeviceRemoved(event.adevice.which);
        } else if (device != 0 && event.adevice.which == device) {
            std::fputs("Active playback device removed\n", stderr);
            status = "AUDIO OUTPUT REMOVED - RESTART ZANTO";
        }
        break;
    case SDL_WINDOWEVENT:
        // Keys released while another window has the focus would never reach us: no stuck notes.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            lockPlayback();
            stopPresetPreview();
            panic();
            // A note played on SYNTH 2 or 3 is not track 0's, which is all that panic silences.
            clearLiveMidiOnEveryTrack();
            unlockPlayback();
        }
        break;
    default:
        break;
    }
}

void runMainLoop() {
    Uint32 lastDraw = 0;
    Uint32 lastStat = SDL_GetTicks();
    Uint32 lastScan = lastStat;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handleEvent(event);
        watchRecording(SDL_GetTicks());
        // A take may have closed playback or slowed it on a codec shared with the microphone;
        // the stall watch starts again when the take ends.
        if (!captureDevice) monitorPlayback();
        Uint32 now = SDL_GetTicks();
        if (now - lastScan > midiScanIntervalMs) {
            scanMidi();
            lastScan = now;
        }
        lockPlayback();
        readMidi();
        applySticks();
        reportSongEventsLocked();
        unlockPlayback();
        now = SDL_GetTicks();
        if (now - lastDraw > drawIntervalMs) {
            lastDraw = now;
            draw();
        }
        if (now - lastStat > statIntervalMs) {
            std::fputs(statLine().c_str(), stderr);
            lastStat = now;
        }
        SDL_Delay(passSleepMs);
    }
}
