/*
 * Draws the bitmap font and filled shapes on the shared renderer. drawText copies one glyph cell
 * of `font` per byte. Its colour overload sets the texture's colour modulation, which stays in
 * effect for later plain calls. Text drawing does nothing while renderer or font is null.
 */
#include "ui/text.h"

#include <cstdio>

SDL_Renderer* renderer = nullptr;
SDL_Texture* font = nullptr;

SDL_Rect glyphCell(unsigned char c) {
    if (c < 32 || c > 126) c = '?';
    // For example, 'A' (65) sits in column 1, row 4 of the sheet, at pixel 12, 80.
    return SDL_Rect{(c % 16) * glyphWidth, (c / 16) * glyphHeight, glyphWidth, glyphHeight};
}

void drawText(int x, int y, std::string_view text, int size) {
    if (!renderer || !font) return;
    for (char ch : text) {
        SDL_Rect source = glyphCell(static_cast<unsigned char>(ch));
        SDL_Rect target{x, y, glyphWidth * size, glyphHeight * size};
        SDL_RenderCopy(renderer, font, &source, &target);
        // At size 2 each glyph advances 24 px.
        x += glyphWidth * size;
    }
}

void drawText(int x, int y, std::string_view text, int size, SDL_Color colour) {
    if (font) SDL_SetTextureColorMod(font, colour.r, colour.g, colour.b);
    drawText(x, y, text, size);
}

void panel(int x, int y, int width, int height, int r, int g, int b) {
    // SDL fills one row or column for a rectangle of zero size: an empty meter would show a sliver.
    if (width <= 0 || height <= 0) return;
    SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(r), static_cast<Uint8>(g), static_cast<Uint8>(b),
                           255);
    SDL_Rect area{x, y, width, height};
    SDL_RenderFillRect(renderer, &area);
}

void panel(int x, int y, int width, int height, SDL_Color colour) {
    panel(x, y, width, height, colour.r, colour.g, colour.b);
}

void outline(int x, int y, int width, int height, int thickness, SDL_Color colour) {
    // Four bars drawn inside the rectangle; the corners are painted twice.
    panel(x, y, width, thickness, colour);
    panel(x, y + height - thickness, width, thickness, colour);
    panel(x, y, thickness, height, colour);
    panel(x + width - thickness, y, thickness, height, colour);
}

void line(int x1, int y1, int x2, int y2, SDL_Color colour) {
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
    SDL_RenderDrawLine(renderer, x1, y1, x2, y2);
}

std::string val(const std::string& label, float value) {
    char line[96];
    // The label is padded to 18 columns and the value takes 7 with three decimals, so val("RATE",
    // 1.5f) ends in "  1.500". The output is cut at 95 characters.
    std::snprintf(line, sizeof line, "%-18s %7.3f", label.c_str(), static_cast<double>(value));
    return line;
}
