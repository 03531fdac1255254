/*
 * Shows a start-up screen for 3000 ms. showSplash polls SDL events and redraws about every 24 ms,
 * and a quit event clears `running` and returns at once. drawSplashFrame depends only on the
 * elapsed time, so each frame is drawn from scratch with no kept state.
 */
#include "ui/splash.h"

#include "shell/app.h"
#include "ui/maker.h"
#include "ui/palette.h"
#include "ui/text.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {
constexpr unsigned splashMs = 3000;
constexpr unsigned frameMs = 24;
constexpr int screenWidth = 1024;

int centredX(std::string_view text, int size) {
    return (screenWidth - static_cast<int>(text.size()) * glyphWidth * size) / 2;
}
} // namespace

void drawSplashFrame(unsigned elapsedMs) {
    const SDL_Color bg = palette::background;
    SDL_SetRenderDrawColor(renderer, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(renderer);
    // A spectrum of 64 bars whose envelope is a half sine, drifting with time.
    for (int x = 0; x < 64; ++x) {
        // The travelling sine advances 0.15 rad per 24 ms. The half-sine envelope is zero at bars
        // 0 and 63, so the end bars stay at the 12 px minimum.
        double wave = std::sin(0.27 * x + 0.15 * elapsedMs / 24.0) * std::sin(3.14159265358979 * x / 63.0);
        // Heights run from 12 to 128 px. Centred on y 421, the tallest bar's top is at 357.
        int h = 12 + static_cast<int>(std::floor(std::fabs(wave) * 116.0));
        panel(64 + 14 * x, 421 - h / 2, 8, h, 246, 80 + 2 * x, 76);
    }
    drawText(centredX(splashTitle, 4), 235, splashTitle, 4, palette::accent);
    drawText(centredX(splashSubtitle, 1), splashSubtitleY, splashSubtitle, 1, SDL_Color{175, 196, 210, 255});
    drawText(centredX(makerWebAddress, 1), 557, makerWebAddress, 1);
    panel(312, 618, 400, 4, 41, 55, 65);
    // Elapsed time is held at 3000 ms and scaled to the 400 px bar, so 1500 ms fills 200 px.
    int fill = static_cast<int>(std::min(elapsedMs, splashMs) * 400 / splashMs);
    panel(312, 618, fill, 4, palette::accent.r, palette::accent.g, palette::accent.b);
    SDL_RenderPresent(renderer);
}

void showSplash() {
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        // Unsigned subtraction keeps the difference right even if the tick counter wraps.
        Uint32 elapsed = SDL_GetTicks() - start;
        if (elapsed >= splashMs) return;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                running = false;
                return;
            }
        }
        drawSplashFrame(elapsed);
        SDL_Delay(frameMs);
    }
}
