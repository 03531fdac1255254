// Pattern files: the written text, every version the reader takes and what it refuses, reads and
// writes that never damage the pattern or the file they replace, and claiming numbered names.
//
// Texts of every version are built here from the test's own description of the layouts, not with
// the program's writer.
#include "sequencer/pattern_file.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Note = PianoRoll::Note;
using Lines = std::vector<std::vector<int>>; // the numbers of each line after the header

// Header line, then each line's numbers, each followed by one space.
std::string patternText(const std::string& header, const Lines& lines) {
    // Every number, the last one on a line included, is followed by a space, which matches the
    // written layout checked in WritesOneHeaderLineAndOneLineOf256NumbersPerTick.
    std::string text = header + "\n";
    for (const auto& line : lines) {
        for (int n : line) text += std::to_string(n) + " ";
        text += "\n";
    }
    return text;
}

// `rows` lines of `pairs` empty cells (velocity 0) of the given length.
Lines emptyPairs(int rows, int pairs, int length) {
    std::vector<int> line;
    // Each pair is velocity then length, so emptyPairs(192, 128, 9) is one v4 bar of cleared cells
    // with the default length 9.
    for (int i = 0; i < pairs; ++i) line.insert(line.end(), {0, length});
    return Lines(static_cast<std::size_t>(rows), line);
}

// Returns a copy with one pair replaced; lines are ticks in v4 and v3 and steps in v2, and pairs
// are pitch columns.
Lines with(Lines lines, int line, int pair, int velocity, int length) {
    lines[static_cast<std::size_t>(line)][static_cast<std::size_t>(2 * pair)] = velocity;
    lines[static_cast<std::size_t>(line)][static_cast<std::size_t>(2 * pair + 1)] = length;
    return lines;
}

// The v4 header numbers are bpm, resolution, count-in bars and bars, in that order, as the "v4
// limits" case reads them back.
std::string v4(const std::string& numbers, const Lines& lines) {
    return patternText("ZANTO-ROLL-4 " + numbers, lines);
}
// 192 lines per bar and 128 pitch pairs per line.
std::string v4OneBar() { return v4("120 0 1 1", emptyPairs(192, 128, 9)); }
// v3 has a fixed header of bpm 100, resolution 2 and count-in 3 with no bar count; its lines hold
// 24 pairs.
std::string v3(const Lines& lines) { return patternText("ZANTO-ROLL-3 100 2 3", lines); }
std::string v2(const Lines& lines) { return patternText("ZANTO-ROLL-2 100", lines); }
// v1 is a single line of 16 step masks.
std::string v1(std::vector<int> masks) { return patternText("ZANTO-ROLL-1 100", Lines{std::move(masks)}); }

// Uses at() so that a wrong index fails the test by throwing instead of reading past the rows.
const Note& at(const PianoRoll& roll, int row, int pitch) {
    return roll.notes.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(pitch));
}

// Counts only cells with a nonzero velocity, so cleared cells that keep a length are not counted
// as notes.
int noteCount(const PianoRoll& roll) {
    int count = 0;
    for (const auto& row : roll.notes)
        for (const Note& note : row) count += note.velocity != 0;
    return count;
}

// A target with nothing in common with what any test file holds, so that a change shows.
PianoRoll distinctTarget() {
    // Every field differs from the defaults and from what the test texts hold: 2 bars, bpm 77,
    // resolution 3, count-in 2, a note at pitch 60, and a running clock in playhead and remaining.
    PianoRoll roll;
    roll.resizeBars(2);
    roll.bpm = 77;
    roll.resolution = 3;
    roll.countInBars = 2;
    roll.playhead = 5;
    roll.remaining[60] = 4;
    roll.notes[10][60] = Note{33, 7};
    return roll;
}

// Compares the clock fields as well as the pattern, because a refused read must change nothing at
// all.
bool sameRoll(const PianoRoll& a, const PianoRoll& b) {
    return a.notes == b.notes && a.bpm == b.bpm && a.resolution == b.resolution &&
           a.countInBars == b.countInBars && a.playhead == b.playhead && a.remaining == b.remaining;
}

struct DecodeCase {
    const char* name;
    std::string text;
    bool accepted;
    std::function<void(const PianoRoll&)> check; // for accepted texts
};

std::vector<DecodeCase> decodeCases() {
    // v3 is one bar of 192 ticks over 24 pitches; v2 is 16 steps over 24 pitches with length 1.
    const Lines v3Empty = emptyPairs(192, 24, 9);
    const Lines v2Empty = emptyPairs(16, 24, 1);
    // Cutting the last 10 characters removes the final cells and leaves the last line short.
    std::string v4Truncated = v4OneBar();
    v4Truncated.resize(v4Truncated.size() - 10);
    // Halving cuts through the middle of the tick lines.
    std::string v3Truncated = v3(v3Empty);
    v3Truncated.resize(v3Truncated.size() / 2);
    // v2 and v1 texts carry no resolution or count-in, so those two keep the target's values 3 and
    // 2 from distinctTarget.
    const auto keepsGrid = [](const PianoRoll& roll) {
        EXPECT_EQ(roll.resolution, 3);
        EXPECT_EQ(roll.countInBars, 2);
    };
    return {
        {"v4 one empty bar", v4OneBar(), true,
         [](const PianoRoll& roll) {
             EXPECT_EQ(roll.bars(), 1);
             EXPECT_EQ(roll.bpm, 120);
             // Resolution 0 and count-in 1 come straight from the header "120 0 1 1".
             EXPECT_EQ(roll.resolution, 0);
             EXPECT_EQ(roll.countInBars, 1);
             EXPECT_EQ(noteCount(roll), 0);
         }},
        {"v4 limits", v4("240 5 3 2", with(emptyPairs(384, 128, 1), 383, 127, 127, 384)), true,
         [](const PianoRoll& roll) {
             EXPECT_EQ(roll.bpm, 240);
             EXPECT_EQ(roll.resolution, 5);
             EXPECT_EQ(roll.countInBars, 3);
             EXPECT_EQ(roll.bars(), 2);
             // The last tick and last pitch hold the upper limits: velocity 127 and a length of
             // 384, the whole two-bar pattern.
             EXPECT_EQ(at(roll, 383, 127), (Note{127, 384}));
             // Cleared cells keep the length 1 they were written with rather than the default 9.
             EXPECT_EQ(at(roll, 0, 0), (Note{0, 1}));
         }},
        {"v4 trailing blank lines and CR LF",
         [] {
             std::string text = v4OneBar();
             // Puts "\r" before every "\n"; the search resumes at p + 2 because the inserted "\r"
             // pushed the "\n" one place on.
             for (std::size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 2))
                 text.insert(p, "\r");
             // Then a CR LF blank line, an empty line and a line of spaces and a tab, all of which
             // the reader must pass over.
             return text + "\r\n\n  \t\n";
         }(),
         true, [](const PianoRoll& roll) { EXPECT_EQ(roll.bars(), 1); }},
        {"v4 bpm 39", v4("39 0 1 1", emptyPairs(192, 128, 9)), false, {}},
        {"v4 bpm 241", v4("241 0 1 1", emptyPairs(192, 128, 9)), false, {}},
        {"v4 resolution 6", v4("120 6 1 1", emptyPairs(192, 128, 9)), false, {}},
        {"v4 count-in 0", v4("120 0 0 1", emptyPairs(192, 128, 9)), false, {}},
        {"v4 count-in 4", v4("120 0 4 1", emptyPairs(192, 128, 9)), false, {}},
        {"v4 bars 0", v4("120 0 1 0", {}), false, {}},
        {"v4 bars 65", v4("120 0 1 65", emptyPairs(65 * 192, 128, 9)), false, {}},
        {"v4 velocity 128", v4("120 0 1 1", with(emptyPairs(192, 128, 9), 7, 64, 128, 9)), false, {}},
        {"v4 velocity -1", v4("120 0 1 1", with(emptyPairs(192, 128, 9), 7, 64, -1, 9)), false, {}},
        {"v4 length 0", v4("120 0 1 1", with(emptyPairs(192, 128, 9), 7, 64, 0, 0)), false, {}},
        {"v4 length beyond the pattern",
         v4("120 0 1 1", with(emptyPairs(192, 128, 9), 7, 64, 90, 193)),
         false,
         {}},
        {"v4 truncated", v4Truncated, false, {}},
        {"v4 fewer bars than the header", v4("120 0 1 2", emptyPairs(192, 128, 9)), false, {}},
        {"v4 a value left over", v4OneBar() + "9\n", false, {}},
        {"v4 a number with junk",
         [] {
             std::string text = v4OneBar();
             // rfind lands in the last cell of the last line, so the junk sits just before the
             // final space: "0 9x ".
             text.replace(text.rfind("0 9"), 3, "0 9x");
             return text;
         }(),
         false,
         {}},
        {"v3 one bar of the middle octaves", v3(with(with(v3Empty, 5, 0, 64, 192), 191, 23, 1, 1)), true,
         [](const PianoRoll& roll) {
             EXPECT_EQ(roll.bars(), 1);
             EXPECT_EQ(roll.bpm, 100);
             EXPECT_EQ(roll.resolution, 2);
             EXPECT_EQ(roll.countInBars, 3);
             // Pair index 0 of the middle-octave layout is pitch 48 and index 23 is pitch 71,
             // while tick rows stay as written; a length of 192 fills the bar and 193 is refused
             // below.
             EXPECT_EQ(at(roll, 5, 48), (Note{64, 192}));
             EXPECT_EQ(at(roll, 191, 71), (Note{1, 1}));
             EXPECT_EQ(noteCount(roll), 2);
         }},
        {"v3 length 193", v3(with(v3Empty, 5, 0, 64, 193)), false, {}},
        {"v3 resolution 6", patternText("ZANTO-ROLL-3 100 6 1", v3Empty), false, {}},
        {"v3 truncated", v3Truncated, false, {}},
        {"v2 pair (90, 4) at step 3, pitch index 2", v2(with(v2Empty, 3, 2, 90, 4)), true,
         [keepsGrid](const PianoRoll& roll) {
             EXPECT_EQ(roll.bars(), 1);
             EXPECT_EQ(roll.bpm, 100);
             // Step 3 becomes row 36 at 12 ticks a step and pitch index 2 becomes pitch 50;
             // lengths are multiplied by 3, so 4 gives 12 here and the empty cells' 1 gives 3 on
             // the next check.
             EXPECT_EQ(at(roll, 36, 50), (Note{90, 12}));
             EXPECT_EQ(noteCount(roll), 1);
             EXPECT_EQ(at(roll, 36, 51), (Note{0, 3})); // stored empty cells keep their length
             EXPECT_EQ(at(roll, 37, 50), Note{});       // between the steps nothing is stored
             // Pitch 72 lies past the 24 v2 pitches 48 to 71, so it holds a default cell, not
             // anything left from the target.
             EXPECT_EQ(at(roll, 36, 72), Note{});
             keepsGrid(roll);
         }},
        {"v2 length 17", v2(with(v2Empty, 3, 2, 90, 17)), false, {}},
        {"v2 length 0", v2(with(v2Empty, 3, 2, 90, 0)), false, {}},
        {"v2 truncated", v2(Lines(v2Empty.begin(), v2Empty.end() - 1)), false, {}},
        {"v1 mask 1", v1({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true,
         [keepsGrid](const PianoRoll& roll) {
             EXPECT_EQ(roll.bars(), 1);
             EXPECT_EQ(roll.bpm, 100);
             // Bit 0 of step 0's mask becomes pitch 48 on row 0 with velocity 100 and the default
             // length 9.
             EXPECT_EQ(at(roll, 0, 48), (Note{100, 9}));
             EXPECT_EQ(noteCount(roll), 1);
             keepsGrid(roll);
         }},
        {"v1 all 24 pitches on the last step", v1({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF}),
         true,
         [](const PianoRoll& roll) {
             EXPECT_EQ(noteCount(roll), 24);
             // Step 15 is row 180 (15 x 12); 0xFFFFFF sets bits 0 to 23, pitches 48 to 71.
             EXPECT_EQ(at(roll, 180, 48), (Note{100, 9}));
             EXPECT_EQ(at(roll, 180, 71), (Note{100, 9}));
         }},
        {"v1 mask bit 24", v1({1 << 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false, {}},
        {"v1 two numbers run together", "ZANTO-ROLL-1 100\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0-0 \n", false, {}},
        {"v1 truncated", v1({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false, {}},
        {"v1 bpm 39", patternText("ZANTO-ROLL-1 39", Lines{std::vector<int>(16, 0)}), false, {}},
        // Numbers are read as std::from_chars reads an int: zeros may lead, a minus may stand
        // before zero, and whatever lies beyond an int is refused rather than wrapped.
        {"v1 bpm with leading zeros",
         patternText("ZANTO-ROLL-1 0000000000000100", Lines{std::vector<int>(16, 0)}), true,
         [](const PianoRoll& roll) { EXPECT_EQ(roll.bpm, 100); }},
        {"v1 mask minus zero", "ZANTO-ROLL-1 100\n-0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", true,
         [](const PianoRoll& roll) { EXPECT_EQ(noteCount(roll), 0); }},
        {"v1 bpm 2^32 + 100",
         patternText("ZANTO-ROLL-1 4294967396", Lines{std::vector<int>(16, 0)}),
         false,
         {}},
        {"v1 bpm of 24 digits",
         patternText("ZANTO-ROLL-1 999999999999999999999100", Lines{std::vector<int>(16, 0)}),
         false,
         {}},
        {"v1 bpm with a plus", patternText("ZANTO-ROLL-1 +100", Lines{std::vector<int>(16, 0)}), false, {}},
        {"v1 a lone minus", "ZANTO-ROLL-1 100\n- 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", false, {}},
        {"v4 sixty-four bars announced, one given", v4("120 0 1 64", emptyPairs(192, 128, 9)), false, {}},
        {"unknown version", patternText("ZANTO-ROLL-5 120 0 1 1", emptyPairs(192, 128, 9)), false, {}},
        {"no header", "", false, {}},
    };
}

TEST(PatternText, ReadsEveryVersionAndRefusesWhatIsOutOfRange) {
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        // Each text decodes into a fresh distinctTarget, so a refusal can be compared with an
        // unchanged copy.
        PianoRoll roll = distinctTarget();
        ASSERT_EQ(decodePatternText(c.text, roll), c.accepted);
        if (c.accepted) {
            c.check(roll);
            // The file holds only the pattern; the roll's clock is left to its owner.
            EXPECT_EQ(roll.playhead, 5);
            EXPECT_EQ(roll.remaining[60], 4);
        } else {
            EXPECT_TRUE(sameRoll(roll, distinctTarget()));
        }
    }
}

// Three bars of notes everywhere, including the first and last pitch and tick, and cleared
// cells that carry lengths other than 9.
PianoRoll variedPattern() {
    PianoRoll roll;
    roll.resizeBars(3);
    roll.bpm = 137;
    roll.resolution = 4;
    roll.countInBars = 3;
    // A fixed seed gives the same pattern on every run.
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i) {
        // 3 bars are 576 rows, so the cell may be anywhere in the roll.
        const auto row = random() % roll.notes.size();
        const auto pitch = random() % 128;
        // Velocity 0 to 127 and length 1 to 576, so some cells are cleared but keep a length other
        // than 9 and some lengths cover the whole pattern.
        roll.notes[row][pitch] =
            Note{static_cast<std::uint8_t>(random() % 128), static_cast<std::uint16_t>(1 + random() % 576)};
    }
    // Pins the first and last tick and pitch so both corners always hold a note.
    roll.notes[0][0] = Note{1, 576};
    roll.notes[575][127] = Note{127, 1};
    return roll;
}

TEST(PatternText, WritesOneHeaderLineAndOneLineOf256NumbersPerTick) {
    // A default roll: one bar at 120 bpm, resolution 0 and count-in 1, as the expected header line
    // shows.
    PianoRoll roll;
    roll.notes[0][60] = Note{100, 12};
    const std::string text = encodePattern(roll);
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "ZANTO-ROLL-4 120 0 1 1");
    int rows = 0;
    while (std::getline(in, line)) {
        SCOPED_TRACE(rows);
        ASSERT_EQ(line.back(), ' ');
        std::istringstream numbers(line);
        int count = 0;
        for (int n = 0; numbers >> n;) ++count;
        // 128 pitches, each written as velocity and length.
        EXPECT_EQ(count, 256);
        ++rows;
    }
    EXPECT_EQ(rows, 192);
    // The 60 cells before pitch 60 on tick 0 are each "0 9 ", four characters, so the first 240
    // characters after the header are exactly those cells.
    EXPECT_EQ(text.substr(text.find('\n') + 1, 4 * 60), [] {
        std::string cells;
        for (int i = 0; i < 60; ++i) cells += "0 9 ";
        return cells;
    }());
    EXPECT_NE(text.find("0 9 100 12 0 9 "), std::string::npos);
}

// Makes the C++ streams group thousands while it lives.
class GroupingLocale {
  public:
    // std::locale::global returns the locale it replaces, which the destructor puts back; the new
    // locale takes ownership of the facet.
    GroupingLocale() : previous_(std::locale::global(std::locale(std::locale::classic(), new Grouping))) {}
    ~GroupingLocale() { std::locale::global(previous_); }

  private:
    struct Grouping : std::numpunct<char> {
        // With these, a locale-aware stream would write 1536 as "1.536".
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::locale previous_;
};

TEST(PatternText, IsTheSameWhateverTheProcessLocale) {
    PianoRoll roll;
    // 8 bars are 1536 ticks, so 1536 is the longest length and has four digits to group.
    roll.resizeBars(8);
    roll.notes[0][0] = Note{100, 1536};
    const std::string plain = encodePattern(roll);
    GroupingLocale grouping;
    EXPECT_EQ(encodePattern(roll), plain);
    EXPECT_NE(plain.find("100 1536 "), std::string::npos);
}

// What the program never stores but a writer must not turn into a file the reader refuses.
TEST(PatternText, ClampsWhatTheReaderWouldRefuse) {
    PianoRoll roll;
    roll.resizeBars(4);
    // 700 fits the 768 ticks of four bars but is longer than the 192 of one bar after the shrink.
    roll.notes[0][60] = Note{100, 700}; // longer than the pattern once it shrinks
    roll.resizeBars(1);
    // Velocity 200 is past 127 and length 0 is below 1.
    roll.notes[1][61] = Note{200, 0};
    roll.bpm = 300;
    roll.resolution = 9;
    roll.countInBars = 0;
    PianoRoll back;
    ASSERT_TRUE(decodePatternText(encodePattern(roll), back));
    // Each value comes back at the nearest one the reader takes: length 192 for one bar, velocity
    // 127, length 1, bpm 240, resolution 5, count-in 1.
    EXPECT_EQ(at(back, 0, 60), (Note{100, 192}));
    EXPECT_EQ(at(back, 1, 61), (Note{127, 1}));
    EXPECT_EQ(back.bpm, 240);
    EXPECT_EQ(back.resolution, 5);
    EXPECT_EQ(back.countInBars, 1);

    PianoRoll rowless;
    rowless.notes = std::vector<PianoRoll::Row>(); // as a roll is after its rows were moved away
    // An empty notes vector is written as one empty bar.
    ASSERT_TRUE(decodePatternText(encodePattern(rowless), back));
    EXPECT_EQ(back.bars(), 1);
    EXPECT_EQ(noteCount(back), 0);
}

using PatternFile = TempDirTest;

TEST_F(PatternFile, RoundTripKeepsEveryField) {
    const PianoRoll saved = variedPattern();
    ASSERT_TRUE(writePattern(saved, "p.zanto"));
    PianoRoll back = distinctTarget();
    ASSERT_TRUE(readPattern(back, "p.zanto"));
    EXPECT_EQ(back.bars(), 3);
    EXPECT_TRUE(back.notes == saved.notes);
    EXPECT_EQ(back.bpm, 137);
    EXPECT_EQ(back.resolution, 4);
    EXPECT_EQ(back.countInBars, 3);
    // The write goes through "p.zanto.tmp", which must be gone after a success.
    EXPECT_FALSE(fileExists("p.zanto.tmp"));
}

TEST_F(PatternFile, FailedReadLeavesThePatternUntouched) {
    std::string truncated = encodePattern(variedPattern());
    truncated.resize(truncated.size() - 100);
    writeTextFile("truncated.zanto", truncated);
    writeTextFile("huge.zanto", "");
    // truncate grows the empty file to one byte past maxPatternBytes, so its size alone must be
    // what refuses it.
    ASSERT_EQ(truncate("huge.zanto", static_cast<off_t>(maxPatternBytes) + 1), 0);
    // A folder that carries the pattern's extension.
    ASSERT_EQ(mkdir("folder.zanto", 0755), 0);
    for (const char* path : {"missing.zanto", "truncated.zanto", "huge.zanto", "folder.zanto"}) {
        SCOPED_TRACE(path);
        PianoRoll roll = distinctTarget();
        EXPECT_FALSE(readPattern(roll, path));
        EXPECT_TRUE(sameRoll(roll, distinctTarget()));
    }
}

TEST_F(PatternFile, FailedWriteLeavesTheOldFile) {
    ASSERT_TRUE(writePattern(variedPattern(), "p.zanto"));
    const std::string before = readTextFile("p.zanto");
    // A folder where the temporary file would go makes the write fail before the rename.
    ASSERT_EQ(mkdir("p.zanto.tmp", 0755), 0);
    // The temporary file cannot be made where the folder stands, so the write fails and the old
    // text must survive.
    EXPECT_FALSE(writePattern(PianoRoll(), "p.zanto"));
    EXPECT_EQ(readTextFile("p.zanto"), before);
}

TEST(PatternPlaces, SlotsAndSongSlots) {
    // Slot index 0 has no number; any other index n is written as n + 1.
    EXPECT_EQ(patternPath(0), "pattern.zanto");
    EXPECT_EQ(patternPath(1), "pattern-2.zanto");
    EXPECT_EQ(patternPath(7), "pattern-8.zanto");
    // The synth index is written one higher, the pattern number as given.
    EXPECT_EQ(songPatternPath(0, 1), "song-synth-1-pattern-1.zanto");
    EXPECT_EQ(songPatternPath(2, 8), "song-synth-3-pattern-8.zanto");
}

TEST(PatternNames, WhatTheNameKeyboardTypesPlusASaveNumber) {
    // As the cases show, capitals, spaces, hyphens and digits pass; lower case, a slash, a dot and
    // a NUL byte do not.
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"MY SONG-2", true},
        {std::string(24, 'Z') + "-999", true},
        {std::string(25, 'Z') + "-999", false},
        {"", false},
        {"lower", false},
        {"A/B", false},
        {"..", false},
        {"A.B", false},
        {std::string("A\0B", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validPatternName(c.name), c.valid);
    }
}

// Named saves go into a Patterns folder made for each test.
class NamedPatterns : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(mkdir("Patterns", 0755), 0);
    }
};

TEST_F(NamedPatterns, SavesNeverOverwriteAnotherSave) {
    // Two earlier saves of N, for instance by another save racing this one.
    writeTextFile("Patterns/N.zanto", "first");
    writeTextFile("Patterns/N-2.zanto", "second");
    // After N and N-2 are taken the next free name is N-3; numbered names start at 2.
    const PatternNameClaim claim = claimPatternName("N");
    ASSERT_EQ(claim.result, NameClaim::Claimed);
    EXPECT_EQ(claim.name, "N-3");
    const PianoRoll saved = variedPattern();
    // writeClaimedPattern writes Patterns/<name>.zanto, which readPattern finds below.
    ASSERT_TRUE(writeClaimedPattern(saved, claim.name));
    EXPECT_EQ(readTextFile("Patterns/N.zanto"), "first");
    EXPECT_EQ(readTextFile("Patterns/N-2.zanto"), "second");
    PianoRoll back;
    ASSERT_TRUE(readPattern(back, "Patterns/N-3.zanto"));
    EXPECT_TRUE(back.notes == saved.notes);

    // A name claimed but not yet written is taken as well.
    EXPECT_EQ(claimPatternName("M").name, "M");
    // The first claim of M was never written, yet the second claim still moves on to M-2.
    EXPECT_EQ(claimPatternName("M").name, "M-2");
}

TEST_F(NamedPatterns, GivesUpAfterName999) {
    writeTextFile("Patterns/N.zanto", "");
    // Fills N and N-2 through N-999, every name a claim can give.
    for (int k = 2; k <= 999; ++k) writeTextFile("Patterns/N-" + std::to_string(k) + ".zanto", "");
    EXPECT_EQ(claimPatternName("N").result, NameClaim::AllTaken);
    // Claiming stops at 999 and creates nothing beyond it.
    EXPECT_FALSE(fileExists("Patterns/N-1000.zanto"));
}

TEST_F(NamedPatterns, RefusesNamesThatLeaveTheFolderOrCannotBeCreated) {
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "../N", "A/B", std::string("A\0B", 3)}) {
        SCOPED_TRACE(name);
        // Failed rather than AllTaken: these names are refused before any number is tried.
        EXPECT_EQ(claimPatternName(name).result, NameClaim::Failed);
        EXPECT_FALSE(writeClaimedPattern(PianoRoll(), name));
    }
    // "../N" would have landed here if it had been accepted.
    EXPECT_FALSE(fileExists("N.zanto"));
    // Without the folder even a valid name fails.
    ASSERT_EQ(rmdir("Patterns"), 0);
    EXPECT_EQ(claimPatternName("N").result, NameClaim::Failed);
}

TEST_F(NamedPatterns, FailedWriteFreesTheClaimedName) {
    ASSERT_EQ(claimPatternName("N").name, "N");
    // A folder at the temporary path makes the write fail.
    ASSERT_EQ(mkdir("Patterns/N.zanto.tmp", 0755), 0);
    EXPECT_FALSE(writeClaimedPattern(PianoRoll(), "N"));
    // After the failed write nothing by the claimed name is left in the folder.
    EXPECT_FALSE(fileExists("Patterns/N.zanto"));
}

} // namespace
