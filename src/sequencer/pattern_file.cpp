// Reading and writing the pattern text.
//
// Every version is a table row describing its layout, and one template walks a layout against a
// field visitor: the writer prints the values (clamped into the limits the reader checks, so a
// file it writes always reads back), the reader parses and checks them. Version 1 stored bit
// masks, which nothing writes any more; only the reader knows them.
//
// Numbers go through std::to_chars / std::from_chars, which never consult a locale, so the files
// stay in the "C" form whatever locale the process runs with.
#include "sequencer/pattern_file.h"

#include <vora/file_io.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <iterator>

namespace {

constexpr int maxResolution = static_cast<int>(drumDivisions.size()) - 1;
constexpr int minCountInBars = 1;
constexpr int maxCountInBars = 3;
constexpr int maxVelocity = 127;
// Version 1 kept only whether a note was there; its notes play at this velocity.
constexpr int maskVelocity = 100;

enum class Cells { Mask, Pairs };

// Where a version keeps its values. Rows and pitches a layout does not store read as empty cells.
struct Layout {
    std::string_view tag;
    bool grid;       // resolution and count-in follow the tempo
    bool bars;       // the number of bars follows; without it the pattern is one bar
    int stepsPerBar; // stored rows per bar, spread evenly over its 192 ticks
    int firstPitch;
    int pitchCount;
    Cells cells;
    int lengthUnit; // pairs: ticks per stored unit of length
    int maxLength;  // pairs: the longest length in stored units; 0 = the ticks of the pattern
};

constexpr Layout layouts[] = {
    {"ZANTO-ROLL-1", false, false, 16, 48, 24, Cells::Mask, 1, 0},
    {"ZANTO-ROLL-2", false, false, 16, 48, 24, Cells::Pairs, 3, 16},
    {"ZANTO-ROLL-3", true, false, PianoRoll::steps, 48, 24, Cells::Pairs, 1, PianoRoll::steps},
    {"ZANTO-ROLL-4", true, true, PianoRoll::steps, 0, PianoRoll::pitches, Cells::Pairs, 1, 0},
};
static_assert(std::size(layouts) == patternVersion);

const Layout* layoutOf(std::string_view tag) {
    for (const Layout& layout : layouts)
        if (layout.tag == tag) return &layout;
    return nullptr;
}

// Prints the values of a layout: single spaces between the values of a line, and a space after
// the last value of a row line.
class TextWriter {
  public:
    TextWriter(std::string_view tag, std::size_t expectedBytes) {
        text_.reserve(expectedBytes);
        text_ = tag;
    }
    template <typename T> void number(T value, int low, int high) {
        if (!lineStart_) text_ += ' ';
        lineStart_ = false;
        char buffer[16];
        const int clamped = std::clamp(static_cast<int>(value), low, high);
        text_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, clamped).ptr);
    }
    void length(std::uint16_t ticks, int unit, int maxUnits) { number(ticks / unit, 1, maxUnits); }
    void trailingSpace() { text_ += ' '; }
    void endLine() {
        text_ += '\n';
        lineStart_ = true;
    }
    bool ok() const { return true; }
    std::string& text() { return text_; }

  private:
    std::string text_;
    bool lineStart_ = false; // the tag starts the first line
};

// Reads whitespace-separated decimal integers from one buffer. A token that is not entirely one
// number within its limits fails the read, and every later read of the same reader fails too.
class TextReader {
  public:
    explicit TextReader(std::string_view text) : next_(text.data()), end_(text.data() + text.size()) {}

    // The next token, empty at the end of the text.
    std::string_view token() {
        skipSpace();
        const char* first = next_;
        while (next_ != end_ && !isSpace(*next_)) ++next_;
        return {first, static_cast<std::size_t>(next_ - first)};
    }
    template <typename T> void number(T& value, int low, int high) {
        if (!ok_) return;
        skipSpace();
        int parsed = 0;
        const auto [last, error] = std::from_chars(next_, end_, parsed);
        if (error != std::errc{} || (last != end_ && !isSpace(*last)) || parsed < low || parsed > high) {
            ok_ = false;
            return;
        }
        next_ = last;
        value = static_cast<T>(parsed);
    }
    void length(std::uint16_t& ticks, int unit, int maxUnits) {
        int units = 0;
        number(units, 1, maxUnits);
        if (ok_) ticks = static_cast<std::uint16_t>(units * unit);
    }
    void trailingSpace() {}
    void endLine() {}
    bool ok() const { return ok_; }
    // Trailing whitespace (a final newline, blank lines) is allowed after the last value.
    bool atEnd() {
        skipSpace();
        return next_ == end_;
    }

  private:
    // The "C" whitespace set, spelled out so that no locale is consulted.
    static bool isSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    void skipSpace() {
        while (next_ != end_ && isSpace(*next_)) ++next_;
    }

    const char* next_;
    const char* end_;
    bool ok_ = true;
};

// The header after the tag; returns the number of bars.
template <typename Io, typename Roll> int header(Io& io, Roll& roll, const Layout& layout) {
    io.number(roll.bpm, PianoRoll::minBpm, PianoRoll::maxBpm);
    if (layout.grid) {
        io.number(roll.resolution, 0, maxResolution);
        io.number(roll.countInBars, minCountInBars, maxCountInBars);
    }
    // What the writer prints; the reader replaces it with the file's value.
    int bars = std::clamp(roll.bars(), 1, PianoRoll::maxBars);
    if (layout.bars) io.number(bars, 1, PianoRoll::maxBars);
    io.endLine();
    return io.ok() ? bars : 0;
}

// The rows of a layout that stores a velocity and a length per cell.
template <typename Io, typename Roll> void pairRows(Io& io, Roll& roll, const Layout& layout, int bars) {
    const int stride = PianoRoll::steps / layout.stepsPerBar;
    const int maxLength = layout.maxLength > 0 ? layout.maxLength : bars * PianoRoll::steps;
    for (int step = 0; step < bars * layout.stepsPerBar && io.ok(); ++step) {
        auto& row = roll.notes[static_cast<std::size_t>(step * stride)];
        for (int i = 0; i < layout.pitchCount; ++i) {
            auto& note = row[static_cast<std::size_t>(layout.firstPitch + i)];
            io.number(note.velocity, 0, maxVelocity);
            io.length(note.length, layout.lengthUnit, maxLength);
        }
        io.trailingSpace();
        io.endLine();
    }
}

void maskRows(TextReader& in, PianoRoll& roll, const Layout& layout) {
    const int stride = PianoRoll::steps / layout.stepsPerBar;
    for (int step = 0; step < layout.stepsPerBar && in.ok(); ++step) {
        int mask = 0;
        in.number(mask, 0, (1 << layout.pitchCount) - 1);
        PianoRoll::Row& row = roll.notes[static_cast<std::size_t>(step * stride)];
        for (int i = 0; i < layout.pitchCount; ++i)
            if (mask >> i & 1) row[static_cast<std::size_t>(layout.firstPitch + i)].velocity = maskVelocity;
    }
}

} // namespace

std::string encodePattern(const PianoRoll& pattern) {
    const Layout& layout = layouts[patternVersion - 1];
    // Rows beyond whole bars are left out, as resizeBars would drop them; a roll without a whole
    // bar (one moved from) is written as one bar, completed with empty cells.
    const PianoRoll* source = &pattern;
    PianoRoll completed;
    if (pattern.bars() < 1 || pattern.bars() > PianoRoll::maxBars) {
        completed.bpm = pattern.bpm;
        completed.resolution = pattern.resolution;
        completed.countInBars = pattern.countInBars;
        completed.notes = pattern.notes;
        completed.resizeBars(pattern.bars());
        source = &completed;
    }
    // An empty cell takes four characters ("0 9 "); notes take a few more.
    TextWriter out(layout.tag, 64 + source->notes.size() * (PianoRoll::pitches * 5 + 1));
    const int bars = header(out, *source, layout);
    pairRows(out, *source, layout, bars);
    return std::move(out.text());
}

bool decodePatternText(std::string_view text, PianoRoll& out) {
    try {
        TextReader in(text);
        const Layout* layout = layoutOf(in.token());
        if (layout == nullptr) return false;
        PianoRoll pattern;
        const int bars = header(in, pattern, *layout);
        if (!in.ok()) return false;
        pattern.resizeBars(bars);
        if (layout->cells == Cells::Mask)
            maskRows(in, pattern, *layout);
        else
            pairRows(in, pattern, *layout, bars);
        if (!in.ok() || !in.atEnd()) return false;
        // Only what the file stores changes; the clock of `out` is its owner's to reset.
        out.notes.swap(pattern.notes);
        out.bpm = pattern.bpm;
        if (layout->grid) {
            out.resolution = pattern.resolution;
            out.countInBars = pattern.countInBars;
        }
        return true;
    } catch (const std::exception&) { return false; }
}

bool writePattern(const PianoRoll& pattern, const std::string& path) {
    try {
        return vora::writeFileReplacing(path, encodePattern(pattern));
    } catch (const std::exception&) { return false; }
}

bool readPattern(PianoRoll& pattern, const std::string& path) {
    try {
        std::string text;
        return vora::readWholeFile(path, text, maxPatternBytes) && decodePatternText(text, pattern);
    } catch (const std::exception&) { return false; }
}
