/*
 * Builds a windowless frame and puts it in place of the program's global renderer and font while
 * it lives. The constructor creates the surface, a software renderer on it and the font texture,
 * stopping at the first failure with error_ set, and only when all three exist does it replace
 * renderer and font. The destructor gives back the saved pair only if they still point at this
 * frame's objects, then frees what was made.
 */
#include "ui/offscreen_frame.h"

#include "ui/text.h"

OffscreenFrame::OffscreenFrame(const std::string& fontPath)
    : previousRenderer_(renderer), previousFont_(font) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (!surface_) {
        error_ = std::string("surface: ") + SDL_GetError();
        return;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        error_ = std::string("renderer: ") + SDL_GetError();
        return;
    }
    // The same steps as the program's own font loading: black is transparent, glyphs are tinted.
    SDL_Surface* sheet = SDL_LoadBMP(fontPath.c_str());
    if (!sheet) {
        error_ = std::string("font: ") + SDL_GetError();
        return;
    }
    SDL_SetColorKey(sheet, SDL_TRUE, SDL_MapRGB(sheet->format, 0, 0, 0));
    font_ = SDL_CreateTextureFromSurface(renderer_, sheet);
    SDL_FreeSurface(sheet);
    if (!font_) {
        error_ = std::string("font texture: ") + SDL_GetError();
        return;
    }
    // Switched only after every step worked, so a failed frame leaves drawing on the previous
    // target.
    renderer = renderer_;
    font = font_;
}

OffscreenFrame::~OffscreenFrame() {
    // If something else replaced the globals since, they are left as they are.
    if (renderer == renderer_) renderer = previousRenderer_;
    if (font == font_) font = previousFont_;
    // The texture goes before the renderer that made it.
    if (font_) SDL_DestroyTexture(font_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

SDL_Color OffscreenFrame::pixel(int x, int y) const {
    SDL_Color colour{0, 0, 0, 255};
    if (!surface_ || x < 0 || y < 0 || x >= width || y >= height) return colour;
    // Rows are stepped by pitch, which may be wider than the pixels; each pixel is 32 bits, so x
    // indexes one Uint32.
    const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
    const Uint32 value = reinterpret_cast<const Uint32*>(row)[x];
    SDL_GetRGB(value, surface_->format, &colour.r, &colour.g, &colour.b);
    return colour;
}

bool OffscreenFrame::saveBmp(const std::string& path) const {
    // False when the surface was never made or SDL_SaveBMP reports an error.
    return surface_ && SDL_SaveBMP(surface_, path.c_str()) == 0;
}
