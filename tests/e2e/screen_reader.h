// Screenshots of the program's window and reading them back the way a player would: which tab is
// lit, what a row says. Text is read by matching each 12 x 20 cell against the glyph sheet the
// program draws with, so a check names the words on screen instead of pixel positions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

class Frame {
  public:
    Frame() = default;
    Frame(int width, int height, std::vector<Rgb> pixels);

    bool empty() const { return pixels_.empty(); }
    int width() const { return width_; }
    int height() const { return height_; }
    // Black outside the frame, so probes near an edge need no bounds checks of their own.
    Rgb at(int x, int y) const;
    bool saveBmp(const std::string& path) const;

  private:
    int width_ = 0, height_ = 0;
    std::vector<Rgb> pixels_;
};

// An XWD image (what `xwd` writes) of 24 or 32 bits per pixel; an empty frame for anything else.
Frame parseXwd(const std::string& bytes);

// Which pixels count as glyph ink: light text on the dark panels, or the dark label of the lit tab.
enum class Ink { Light, Dark };

class GlyphReader {
  public:
    // The sheet the program loads: 16 cells of 12 x 20 per row, indexed by character code.
    explicit GlyphReader(const std::string& fontBmp);
    bool loaded() const { return !glyphs_.empty(); }

    // `count` cells drawn at `size` (1: 12 x 20, 2: 24 x 40, ...) from (x, y), trailing spaces
    // removed. A cell that is no glyph of the sheet reads as '#', which no screen text contains.
    std::string read(const Frame& frame, int x, int y, int count, int size, Ink ink = Ink::Light) const;

  private:
    struct Glyph {
        char code;
        std::vector<bool> ink;
    };
    std::vector<Glyph> glyphs_;
};

// The program's own screen layout, read through a GlyphReader.
class ScreenReader {
  public:
    explicit ScreenReader(const std::string& fontBmp) : glyphs_(fontBmp) {}
    bool ready() const { return glyphs_.loaded(); }

    std::string text(const Frame& frame, int x, int y, int count, int size = 1) const {
        return glyphs_.read(frame, x, y, count, size);
    }
    // Text in the background colour on a lit cell (a selected tab or mixer cell).
    std::string darkText(const Frame& frame, int x, int y, int count, int size = 1) const {
        return glyphs_.read(frame, x, y, count, size, Ink::Dark);
    }
    // The name on the lit tab, or "" when no tab is lit (the splash).
    std::string currentTab(const Frame& frame) const;
    // Row `index` of the eight visible list rows of a parameter page.
    std::string row(const Frame& frame, int index) const;
    bool rowSelected(const Frame& frame, int index) const;
    // The value shown right of `label` on the visible rows, if such a row is shown.
    std::optional<std::string> rowValue(const Frame& frame, const std::string& label) const;
    std::string header(const Frame& frame) const { return text(frame, 745, 28, 12); }
    std::string status(const Frame& frame) const { return text(frame, 32, 716, 76); }
    std::string splashLine(const Frame& frame) const { return text(frame, 440, 320, 12); }
    std::string pageTitle(const Frame& frame) const { return text(frame, 32, 145, 21, 2); }
    // The TRACK page box drawn in the selected colour (0..2), or -1.
    int selectedTrackBox(const Frame& frame) const;
    std::string trackBoxLabel(const Frame& frame, int index) const;
    std::string settingsRow(const Frame& frame, int index) const;

    // Everything above in a few lines, for failure messages.
    std::string describe(const Frame& frame) const;

  private:
    GlyphReader glyphs_;
};

} // namespace e2e
