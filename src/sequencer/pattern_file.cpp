// Reading and writing the pattern text.
//
// Every version is a table row describing its layout, and one template walks a layout against a
// field visitor: the writer prints the values (clamped into the limits the reader checks, so a
// file it writes always reads back), the reader parses and checks them. Version 1 stored bit
// masks, which nothing writes any more; only the reader knows them.
//
// Numbers are written with std::to_chars and read digit by digit, neither of which consults a
// locale, so the files stay in the "C" form whatever locale the process runs with.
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
        // What std::from_chars takes for an int: an optional minus and decimal digits, refused
        // beyond the range of int (which lies beyond every range here). A file holds tens of
        // thousands of numbers; this loop reads them at a fraction of its cost.
        const char* last = next_;
        const bool negative = last != end_ && *last == '-';
        if (negative) ++last;
        const char* const digits = last;
        std::uint64_t magnitude = 0;
        for (; last != end_ && isDigit(*last); ++last) magnitude = magnitude * 10 + digitOf(*last);
        if (last - digits > 10) magnitude = longRun(digits, last);
        const auto parsed = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
        // One unsigned comparison tells whether low <= parsed <= high.
        const bool outside = static_cast<unsigned long long>(parsed - low) >
                             static_cast<unsigned long long>(static_cast<long long>(high) - low);
        if (last == digits || (last != end_ && !isSpace(*last)) || outside) {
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
    // Whether what is left could hold `count` more numbers: each takes a character and a space
    // before it (the last number read must be followed by one, so the first of them has it too).
    bool canHold(std::size_t count) const { return static_cast<std::size_t>(end_ - next_) / 2 >= count; }
    // Trailing whitespace (a final newline, blank lines) is allowed after the last value.
    bool atEnd() {
        skipSpace();
        return next_ == end_;
    }

  private:
    // The "C" whitespace set, spelled out so that no locale is consulted.
    // '\t', '\n', '\v', '\f' and '\r' are the codes 9 to 13.
    static bool isSpace(char c) {
        return c == ' ' ||
               static_cast<unsigned>(static_cast<unsigned char>(c)) - '\t' <= unsigned{'\r' - '\t'};
    }
    static unsigned digitOf(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }
    static bool isDigit(char c) { return digitOf(c) < 10; }
    // The value of a run of more than ten digits. Leading zeros aside, such a run lies beyond
    // every int; it then stands for a value beyond them too.
    static std::uint64_t longRun(const char* first, const char* last) {
        while (first != last && *first == '0') ++first;
        if (last - first > 10) return std::uint64_t{1} << 40;
        std::uint64_t value = 0;
        for (; first != last; ++first) value = value * 10 + digitOf(*first);
        return value;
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

// The header's values as the reader takes them, before any rows are made. A layout without a
// number of bars holds one.
struct FileHeader {
    int bpm = 0;
    int resolution = 0;
    int countInBars = 0;
    int bars() const { return 1; }
};

// How many numbers the rows of `bars` bars take.
std::size_t valueCount(const Layout& layout, int bars) {
    const std::size_t rows = static_cast<std::size_t>(layout.stepsPerBar) * static_cast<std::size_t>(bars);
    return rows * (layout.cells == Cells::Mask ? 1 : 2 * static_cast<std::size_t>(layout.pitchCount));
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
        FileHeader head;
        const int bars = header(in, head, *layout);
        // A text too short for the rows it announces is refused before a pattern of that many
        // bars (over 6 MB for 64) is made and cleared.
        if (!in.ok() || !in.canHold(valueCount(*layout, bars))) return false;
        PianoRoll pattern;
        pattern.bpm = head.bpm;
        pattern.resolution = head.resolution;
        pattern.countInBars = head.countInBars;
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
