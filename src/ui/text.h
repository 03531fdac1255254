// Bitmap-font text and filled panels on the program's renderer.
#pragma once

#include <SDL.h>

#include <string>
#include <string_view>

// Glyph cells of "font.bmp": 16 per row, indexed by character code.
constexpr int glyphWidth = 12;
constexpr int glyphHeight = 20;

extern SDL_Renderer* renderer;
extern SDL_Texture* font;

// Source rectangle of a character in the font sheet; bytes outside 32..126 map to '?'.
SDL_Rect glyphCell(unsigned char c);

// Draws each byte as a glyph scaled to 12*size x 20*size, tinted by the current colour modulation.
void drawText(int x, int y, std::string_view text, int size);
// Sets the font tint, then draws.
void drawText(int x, int y, std::string_view text, int size, SDL_Color colour);

void panel(int x, int y, int width, int height, int r, int g, int b);
void panel(int x, int y, int width, int height, SDL_Color colour);
// The border of a rectangle, `thickness` pixels wide, drawn inside it.
void outline(int x, int y, int width, int height, int thickness, SDL_Color colour);
// A one-pixel line between two points, both ends included.
void line(int x1, int y1, int x2, int y2, SDL_Color colour);

// A label and a number as parameter rows show them: "%-18s %7.3f".
std::string val(const std::string& label, float value);
