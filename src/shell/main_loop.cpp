#include "shell/main_loop.h"

#include "shell/app.h"
#include "shell/audio_stats.h"
#include "shell/platform.h"
#include "ui/screen.h"

#include <cstdio>

namespace {
constexpr Uint32 drawIntervalMs = 32; // about 30 frames a second leaves the CPU to the audio thread
constexpr Uint32 statIntervalMs = 10000;
constexpr Uint32 passSleepMs = 8;
} // namespace

std::string statLine() {
    char line[192];
    std::snprintf(line, sizeof line, "STAT callbacks=%lu entered=%lu slow=%lu peak_us=%u level=%u MIDI=%zu\n",
                  static_cast<unsigned long>(callbacks.load()),
                  static_cast<unsigned long>(callbackStarts.load()),
                  static_cast<unsigned long>(slowBlocks.load()), peakMicros.exchange(0), outputPeak.load(),
                  static_cast<std::size_t>(0));
    return line;
}

void handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        running = false;
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        reopenJoystick();
        break;
    default:
        break;
    }
}

void runMainLoop() {
    Uint32 lastDraw = 0;
    Uint32 lastStat = SDL_GetTicks();
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handleEvent(event);
        const Uint32 now = SDL_GetTicks();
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
