/*
 * Turns screenshots of the program's window into text and checks against its layout. parseXwd
 * decodes an xwd dump into a Frame of RGB pixels. GlyphReader loads the glyph sheet once into an
 * ink mask per printable character, then reads cells by thresholding frame pixels into the same
 * mask shape and looking for an exact match. ScreenReader knows where the layout puts the tabs,
 * list rows, track boxes, settings rows and status line, and probes single pixels for the exact
 * selection colours. Every coordinate is in window pixels, so these constants must change together
 * with the program's layout.
 */
#include "e2e/screen_reader.h"

#include "shell/app.h"

#include <SDL.h>

#include <cstring>
#include <sstream>

namespace e2e {

namespace {

// A character's sheet cell is at column code % 16 and row code / 16; e.g. 'A' (65) is column 1,
// row 4, pixel (12, 80).
constexpr int cellWidth = 12;
constexpr int cellHeight = 20;
constexpr int sheetColumns = 16;

// Light text on the program's panels sums above this; the darkest text colour (the status line)
// sums to 492, the brightest panel (the SETTINGS band) to 224.
constexpr int lightInk = 350;
// The lit tab's label is the screen background (sum 54) on the accent colour (sum 516).
constexpr int darkInk = 150;

// Compared with == against single pixels, so any change to the program's palette makes the probes
// that use these fail.
constexpr Rgb accent{246, 176, 94};
constexpr Rgb selectedRowFill{43, 57, 64};
constexpr Rgb selectedTrackFill{92, 56, 65};

// List row i starts at y = 132 + 44 i, so row 7 is at 440; 38 cells at size 2 span 912 pixels from
// x = 52.
constexpr int listTop = 132;
constexpr int rowPitch = 44;
constexpr int visibleRows = 8;
constexpr int rowChars = 38;

int brightness(Rgb c) { return c.r + c.g + c.b; }

// Most significant byte first, with no bounds check: parseXwd checks the header's length before
// calling it.
std::uint32_t readBig32(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return v;
}

// The position of the mask's lowest set bit, e.g. 0xff00 gives 8; a zero mask gives 0, and that
// channel then reads as 0.
int shiftOf(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

std::string trimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

} // namespace

Frame::Frame(int width, int height, std::vector<Rgb> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}

Rgb Frame::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                   static_cast<std::size_t>(x)];
}

// Copies pixel by pixel into a 24-bit RGB surface, stepping by the surface pitch because its rows
// may be padded.
bool Frame::saveBmp(const std::string& path) const {
    if (empty()) return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 24, SDL_PIXELFORMAT_RGB24);
    if (!surface) return false;
    for (int y = 0; y < height_; ++y) {
        auto* line = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < width_; ++x) {
            const Rgb c = at(x, y);
            line[3 * x] = c.r;
            line[3 * x + 1] = c.g;
            line[3 * x + 2] = c.b;
        }
    }
    const bool saved = SDL_SaveBMP(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

Frame parseXwd(const std::string& bytes) {
    // The header is 25 big-endian 32-bit fields, then the window name, then the colour map.
    constexpr std::size_t fields = 25;
    if (bytes.size() < fields * 4) return {};
    std::uint32_t h[fields];
    for (std::size_t i = 0; i < fields; ++i) h[i] = readBig32(bytes, 4 * i);
    const std::uint32_t headerSize = h[0], format = h[2], width = h[4], height = h[5];
    const std::uint32_t byteOrder = h[7], bitsPerPixel = h[11], bytesPerLine = h[12];
    const std::uint32_t redMask = h[14], greenMask = h[15], blueMask = h[16], colours = h[19];
    constexpr std::uint32_t zPixmap = 2;
    constexpr std::size_t colourEntry = 12;
    // Only ZPixmap images of 24 or 32 bits per pixel are decoded, and an empty or wider or taller
    // than 8192 image is refused.
    if (format != zPixmap || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0 ||
        width > 8192 || height > 8192)
        return {};
    // Pixels start after the header size, which covers the window name, and 12 bytes per
    // colour-map entry; e.g. a 104-byte header with 256 entries starts at 104 + 3072 = 3176.
    const std::size_t start = headerSize + static_cast<std::size_t>(colours) * colourEntry;
    const std::size_t bytesPerPixel = bitsPerPixel / 8;
    // Checked before any pixel read: a row must hold width pixels and all rows must lie inside
    // bytes; padding past width * bytesPerPixel is skipped by stepping bytesPerLine.
    if (bytesPerLine < width * bytesPerPixel || start + std::size_t{bytesPerLine} * height > bytes.size())
        return {};
    std::vector<Rgb> pixels(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = start + std::size_t{y} * bytesPerLine + x * bytesPerPixel;
            std::uint32_t v = 0;
            for (std::size_t b = 0; b < bytesPerPixel; ++b) {
                const std::uint32_t byte = static_cast<unsigned char>(bytes[at + b]);
                // Byte order 0 puts the first byte lowest: for 32 bits the bytes 11 22 33 44 give
                // 0x44332211, any other order gives 0x11223344.
                v |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (bytesPerPixel - 1 - b));
            }
            // Each channel is masked and shifted down to bit 0; the cast then keeps its low 8
            // bits.
            pixels[std::size_t{y} * width + x] = {
                static_cast<std::uint8_t>((v & redMask) >> shiftOf(redMask)),
                static_cast<std::uint8_t>((v & greenMask) >> shiftOf(greenMask)),
                static_cast<std::uint8_t>((v & blueMask) >> shiftOf(blueMask))};
        }
    }
    return Frame(static_cast<int>(width), static_cast<int>(height), std::move(pixels));
}

// Any load or conversion failure leaves glyphs_ empty, which loaded() and ScreenReader::ready()
// report.
GlyphReader::GlyphReader(const std::string& fontBmp) {
    SDL_Surface* loaded = SDL_LoadBMP(fontBmp.c_str());
    if (!loaded) return;
    // Converted to RGB24 so every pixel is three bytes at 3 * x whatever format the BMP file has.
    SDL_Surface* sheet = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!sheet) return;
    const int rows = sheet->h / cellHeight;
    for (int code = ' '; code <= '~'; ++code) {
        // Stops at the first code whose sheet row the image lacks; ' ' (32) is already in row 2,
        // so a sheet shorter than three rows yields no glyphs.
        if (code / sheetColumns >= rows) break;
        Glyph glyph{static_cast<char>(code), std::vector<bool>(cellWidth * cellHeight)};
        for (int gy = 0; gy < cellHeight; ++gy) {
            for (int gx = 0; gx < cellWidth; ++gx) {
                const int x = (code % sheetColumns) * cellWidth + gx;
                const int y = (code / sheetColumns) * cellHeight + gy;
                const auto* p = static_cast<const std::uint8_t*>(sheet->pixels) + y * sheet->pitch + 3 * x;
                // Pure black is the transparent colour key; everything else is ink.
                glyph.ink[static_cast<std::size_t>(gy * cellWidth + gx)] =
                    p[0] != 0 || p[1] != 0 || p[2] != 0;
            }
        }
        glyphs_.push_back(std::move(glyph));
    }
    SDL_FreeSurface(sheet);
}

// At size 2, cell i starts at x + 24 i and its pixel (gx, gy) is sampled at (left + 2 gx, y + 2
// gy); the mask is compared whole with each glyph, and the first exact match in code order wins.
std::string GlyphReader::read(const Frame& frame, int x, int y, int count, int size, Ink ink) const {
    std::string text;
    std::vector<bool> cell(cellWidth * cellHeight);
    for (int i = 0; i < count; ++i) {
        const int left = x + i * cellWidth * size;
        for (int gy = 0; gy < cellHeight; ++gy) {
            for (int gx = 0; gx < cellWidth; ++gx) {
                // Scaled glyphs are whole blocks of size x size; one pixel of each block tells.
                const int level = brightness(frame.at(left + gx * size, y + gy * size));
                cell[static_cast<std::size_t>(gy * cellWidth + gx)] =
                    ink == Ink::Light ? level > lightInk : level < darkInk;
            }
        }
        char found = '#';
        for (const Glyph& glyph : glyphs_) {
            if (glyph.ink == cell) {
                found = glyph.code;
                break;
            }
        }
        text.push_back(found);
    }
    return trimRight(text);
}

// Takes the first of eight tab slots whose probe pixel is exactly the accent colour; a lit tab
// whose label matches no page name gives "?", told apart from "" for no lit tab.
std::string ScreenReader::currentTab(const Frame& frame) const {
    constexpr int tabs = 8, tabX = 32, tabPitch = 120, tabWidth = 116, tabY = 78, labelY = 87;
    for (int k = 0; k < tabs; ++k) {
        const int x = tabX + tabPitch * k;
        if (!(frame.at(x + 1, tabY + 1) == accent)) continue;
        // Labels are centred, so each page name has one place it can be; the one that reads back is it.
        for (const char* name : pages) {
            const int length = static_cast<int>(std::strlen(name));
            // E.g. a five-letter name spans 60 pixels, so it starts (116 - 60) / 2 = 28 pixels
            // into its tab.
            const int left = x + (tabWidth - length * cellWidth) / 2;
            if (glyphs_.read(frame, left, labelY, length, 1, Ink::Dark) == name) return name;
        }
        return "?";
    }
    return "";
}

std::string ScreenReader::row(const Frame& frame, int index) const {
    // Read at size 2 with light ink; row 2, for example, is read at y = 132 + 88 = 220.
    return text(frame, 52, listTop + rowPitch * index, rowChars, 2);
}

bool ScreenReader::rowSelected(const Frame& frame, int index) const {
    // Between the selection's accent bar and the text: only the row's fill is drawn there.
    return frame.at(40, listTop + rowPitch * index + 20) == selectedRowFill;
}

std::optional<std::string> ScreenReader::rowValue(const Frame& frame, const std::string& label) const {
    for (int i = 0; i < visibleRows; ++i) {
        const std::string line = row(frame, i);
        // Labels are padded with at least one space before the value.
        if (line.size() <= label.size() || line.compare(0, label.size(), label) != 0 ||
            line[label.size()] != ' ')
            continue;
        // A label followed only by spaces gives an empty value rather than nullopt, and only the
        // first matching row of the eight counts.
        const std::size_t value = line.find_first_not_of(' ', label.size());
        if (value == std::string::npos) return std::string();
        return line.substr(value);
    }
    return std::nullopt;
}

// Boxes are 108 pixels apart from y = 233 and are probed 4 pixels down at x = 40; the first box in
// the selected fill wins.
int ScreenReader::selectedTrackBox(const Frame& frame) const {
    for (int i = 0; i < 3; ++i)
        if (frame.at(40, 233 + 108 * i + 4) == selectedTrackFill) return i;
    return -1;
}

std::string ScreenReader::trackBoxLabel(const Frame& frame, int index) const {
    return text(frame, 53, 251 + 108 * index, 7, 2);
}

std::string ScreenReader::settingsRow(const Frame& frame, int index) const {
    // Two rows at fixed heights, 224 for index 0 and 279 for any other index.
    return text(frame, 52, index == 0 ? 224 : 279, 40);
}

std::string ScreenReader::describe(const Frame& frame) const {
    if (frame.empty()) return "(no screenshot)";
    // Only what reads as text: the other places of the layout hold something else on this page.
    std::ostringstream out;
    const auto line = [&](const std::string& name, const std::string& text, const char* prefix = "  ") {
        if (!text.empty() && text.find('#') == std::string::npos)
            out << prefix << name << "[" << text << "]\n";
    };
    line("tab ", currentTab(frame));
    line("header ", header(frame));
    line("title ", pageTitle(frame));
    line("splash ", splashLine(frame));
    // Selected rows are marked "> " in place of the two-space indent, so the selection shows in
    // failure messages.
    for (int i = 0; i < visibleRows; ++i) line("", row(frame, i), rowSelected(frame, i) ? "> " : "  ");
    line("", settingsRow(frame, 0));
    line("", settingsRow(frame, 1));
    line("status ", status(frame));
    return out.str();
}

} // namespace e2e
