#include "shell/platform.h"

#include "shell/app.h"
#include "ui/text.h"

#include <cstdio>
#include <cstdlib>

SDL_Window* window = nullptr;
SDL_Joystick* joystick = nullptr;

namespace {
constexpr int canvasWidth = 1024;
constexpr int canvasHeight = 768;
} // namespace

void reopenJoystick() {
    if (joystick) SDL_JoystickClose(joystick);
    joystick = nullptr;
    if (SDL_NumJoysticks() > 0) {
        joystick = SDL_JoystickOpen(0);
        if (joystick) std::fprintf(stderr, "Joystick: %s\n", SDL_JoystickName(joystick));
    }
}

int openPlatform() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK) != 0) {
        std::fprintf(stderr, "SDL init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Without this SDL presents the software-rendered frame through an OpenGL context, which
    // loads a GL driver and costs about 100 MB of resident memory for nothing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The handheld's launcher runs the program full screen; on a desktop a plain window is friendlier.
    const Uint32 flags =
        std::getenv("ZANTO_WINDOWED") ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP);
    window = SDL_CreateWindow("ZANTO Cairn Pro", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                              canvasWidth, canvasHeight, flags);
    if (!window) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        return 1;
    }
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::fprintf(stderr, "renderer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_RenderSetLogicalSize(renderer, canvasWidth, canvasHeight);
    SDL_Surface* sheet = SDL_LoadBMP("font.bmp");
    if (!sheet) {
        std::fprintf(stderr, "font: %s\n", SDL_GetError());
        // SDL's words do not say where the file was looked for; started from the wrong folder,
        // this is the only hint a player gets.
        std::fputs("ZANTO reads font.bmp from the folder it is started in; ./scripts/run.sh prepares that "
                   "folder (work/) and starts ZANTO there.\n",
                   stderr);
        return 1;
    }
    SDL_SetColorKey(sheet, SDL_TRUE, SDL_MapRGB(sheet->format, 0, 0, 0));
    font = SDL_CreateTextureFromSurface(renderer, sheet);
    SDL_FreeSurface(sheet);
    if (!font) return 1;
    if (SDL_NumJoysticks() > 0) reopenJoystick();
    return 0;
}

void closePlatform() {
    if (joystick) SDL_JoystickClose(joystick);
    joystick = nullptr;
    if (font) SDL_DestroyTexture(font);
    font = nullptr;
    if (renderer) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    SDL_Quit();
}
