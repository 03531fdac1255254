// A 1024 x 768 frame drawn without a window: a software renderer on a plain surface with the glyph
// sheet loaded. While it lives it is the program's drawing target (`renderer`, `font`), so draw()
// and every page body paint into it; tests read its pixels back and the screen-dump tool saves it.
#pragma once

#include <SDL.h>

#include <string>

class OffscreenFrame {
  public:
    static constexpr int width = 1024;
    static constexpr int height = 768;

    explicit OffscreenFrame(const std::string& fontPath);
    ~OffscreenFrame();
    OffscreenFrame(const OffscreenFrame&) = delete;
    OffscreenFrame& operator=(const OffscreenFrame&) = delete;

    // Empty when the frame is ready, else the step that failed and SDL's reason.
    const std::string& error() const { return error_; }
    // Colour at a point; black outside the frame.
    SDL_Color pixel(int x, int y) const;
    bool saveBmp(const std::string& path) const;

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* font_ = nullptr;
    SDL_Renderer* previousRenderer_ = nullptr;
    SDL_Texture* previousFont_ = nullptr;
    std::string error_;
};
