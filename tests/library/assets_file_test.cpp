// The assets text of a sound slot: exact layout, round trip, the older versions, and damaged
// text that must still read as far as it makes sense.
#include "library/assets_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Builds n copies of one slot line, by default an empty grain name and an empty table name in
// quotes; slotLines(12) followed by one named line gives 13 lines, so the names land in slot 12.
std::string slotLines(int n, const std::string& line = "\"\" \"\"\n") {
    std::string text;
    for (int i = 0; i < n; ++i) text += line;
    return text;
}

// The cases below read thirteen slot lines after this version 3 header, ten after a version 2
// header, and four when no version line is present or the version is unknown.
const std::string header = "ZANTO-ASSETS-3\n";
// The grain group is a GRAIN-FX-1 line of eight integers followed by a line of six tape floats;
// every float here is a sum of powers of two, so it reads back exactly and can be compared without
// tolerance.
const std::string grainGroup = "GRAIN-FX-1 48 2 3 0 50 40 7 1234\n0.5 0.25 0.75 0.125 0.375 0.0625\n";
const std::string sampleGroup = "SAMPLE-LAYER-1 1 0.5\n";
const std::string extraGroup = "EXTRA-FX-1 0.5 12 2 0.25 6 1.5\n";
// The groups follow the order the reader expects (grain, sample, extra); the out-of-order case
// shows that another order loses the groups that should have come earlier.
const std::string groups = grainGroup + sampleGroup + extraGroup;

// The values of the three groups above.
void grainRead(SoundAssets& a) {
    // The eight generator values and six tape values are the numbers of grainGroup, in the order
    // they appear in the text.
    a.generator = {48, 2, 3, 0, 50, 40, 7, 1234};
    a.tape = {0.5f, 0.25f, 0.75f, 0.125f, 0.375f, 0.0625f};
}
void sampleRead(SoundAssets& a) {
    // The flag 1 in SAMPLE-LAYER-1 turns the layer on; the range case shows that 2 leaves it off.
    a.sampleEnabled = true;
    a.sampleLevel = 0.5f;
}
void extraRead(SoundAssets& a) { a.extra = {0.5f, 12, 2, 0.25f, 6, 1.5f}; }
// Applied to a default record, this gives what a complete reading of `groups` should produce.
void groupsRead(SoundAssets& a) {
    grainRead(a);
    sampleRead(a);
    extraRead(a);
}

// Every field, compared exactly (the writer's text holds these values exactly).
void expectSame(const SoundAssets& got, const SoundAssets& want) {
    // Whole name arrays are compared, so every slot must match, including names with embedded
    // quotes, backslashes, newlines or a NUL byte.
    EXPECT_EQ(got.grainFiles, want.grainFiles);
    EXPECT_EQ(got.tableFiles, want.tableFiles);
    EXPECT_EQ(got.generator, want.generator);
    // The thirteen floats are gathered into parallel arrays so one loop compares them exactly; in
    // the trace, indices 0 to 5 are tape, 6 is the sample level and 7 to 12 are extra.
    const float gotFloats[] = {got.tape.mix,     got.tape.saturation, got.tape.tone,     got.tape.wow,
                               got.tape.flutter, got.tape.hiss,       got.sampleLevel,   got.extra.crusher,
                               got.extra.bits,   got.extra.hold,      got.extra.tremolo, got.extra.speed,
                               got.extra.width};
    const float wantFloats[] = {
        want.tape.mix,      want.tape.saturation, want.tape.tone,     want.tape.wow,   want.tape.flutter,
        want.tape.hiss,     want.sampleLevel,     want.extra.crusher, want.extra.bits, want.extra.hold,
        want.extra.tremolo, want.extra.speed,     want.extra.width};
    for (std::size_t i = 0; i < std::size(gotFloats); ++i) {
        SCOPED_TRACE("float " + std::to_string(i));
        EXPECT_EQ(gotFloats[i], wantFloats[i]);
    }
    EXPECT_EQ(got.sampleEnabled, want.sampleEnabled);
}

TEST(AssetsFile, NothingImportedWritesThirteenEmptyPairsAndTheDefaults) {
    // Pins the exact layout: header, thirteen empty pairs, then each group holding the default
    // values that a damaged reading falls back to.
    EXPECT_EQ(writeAssets(SoundAssets{}), header + slotLines(13) +
                                              "GRAIN-FX-1 60 0 2 1 75 70 4 1\n"
                                              "0 0.28 0.55 0.18 0.1 0\n"
                                              "SAMPLE-LAYER-1 0 0.3\n"
                                              "EXTRA-FX-1 0 8 4 0 4 1\n");
}

TEST(AssetsFile, RoundTripsEveryFieldWhateverTheNamesHoldAndTheLocale) {
    SoundAssets a;
    // The names hold quotes, backslashes, doubled spaces, a newline, a tab and an empty string;
    // the writer must escape them so each pair stays on one line and reads back unchanged.
    a.grainFiles = {"shared \"loop\".wav",
                    "a\\b.wav",
                    "",
                    "two  spaces.wav",
                    "line\nfeed.wav",
                    "\"",
                    "\\",
                    "tab\there.wav",
                    "Factory-Grain/Dust.wav",
                    "x",
                    "noise 1.wav",
                    "noise 2.wav",
                    "end\\\"q"};
    a.tableFiles[1] = "Factory-WT/Glass.wav";
    a.tableFiles[5] = "\"quoted\"";
    // The explicit length 8 keeps the NUL byte and the text after it; built from the literal
    // alone, the string would end at the NUL.
    a.tableFiles[12] = std::string("nul\0byte", 8);
    a.generator = {84, 3, 1, 3, 0, 95, 10, 9999};
    // These floats need six significant digits or exponent form; the text check below expects the
    // spellings 0.123457, 1e-05 and 0.999999.
    a.tape = {1, 0.123457f, 0, 0.5f, 1e-05f, 0.999999f};
    a.sampleEnabled = true;
    a.sampleLevel = 0.8f;
    a.extra = {1, 2, 32, 0.333333f, 0.1f, 2};

    // A comma-decimal locale, where the system has one, must change neither the text nor its reading.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale may return null, and a later call may overwrite its buffer, so the name is copied
    // into a string before the locale changes.
    const std::string saved = previous ? previous : "C";
    // If this locale is not installed, the call fails and the test runs under the current locale,
    // which it must pass as well.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::string text = writeAssets(a);
    const SoundAssets read = readAssets(text);
    std::setlocale(LC_NUMERIC, saved.c_str());

    expectSame(read, a);
    // Writing what was read must give the same text, so writing and reading agree in both
    // directions.
    EXPECT_EQ(writeAssets(read), text);
    // A quote is written as backslash-quote and a backslash is doubled; the second line pairs
    // grain name 1 with tableFiles[1].
    EXPECT_NE(text.find("\n\"shared \\\"loop\\\".wav\" \"\"\n\"a\\\\b.wav\" \"Factory-WT/Glass.wav\"\n"),
              std::string::npos);
    // Numbers are written with a dot and no trailing zeros, such as 1 rather than 1.000000, even
    // under the comma locale.
    EXPECT_NE(
        text.find(
            "\n1 0.123457 0 0.5 1e-05 0.999999\nSAMPLE-LAYER-1 1 0.8\nEXTRA-FX-1 1 2 32 0.333333 0.1 2\n"),
        std::string::npos);
}

TEST(AssetsFile, ReadsEveryVersionAndDamagedText) {
    const std::string named = "\"g.wav\" \"t.wav\"\n";
    const struct {
        const char* what;
        std::string text;
        // Each case starts from a default record, and this function applies the fields the text
        // should change.
        void (*expect)(SoundAssets&); // changes from the defaults
    } cases[] = {
        {"current version", header + slotLines(12) + named + groups,
         [](SoundAssets& a) {
             a.grainFiles[12] = "g.wav";
             a.tableFiles[12] = "t.wav";
             groupsRead(a);
         }},
        {"version 2: ten slot lines, then the groups", "ZANTO-ASSETS-2\n" + slotLines(9) + named + groups,
         [](SoundAssets& a) {
             // Version 2 reads ten slot lines, so the named line after nine empty ones fills slot
             // 9.
             a.grainFiles[9] = "g.wav";
             a.tableFiles[9] = "t.wav";
             groupsRead(a);
         }},
        {"no version line: four slot lines from the start", slotLines(3) + named + groups,
         [](SoundAssets& a) {
             // With no version line, four slot lines are read, so the fourth line fills slot 3.
             a.grainFiles[3] = "g.wav";
             a.tableFiles[3] = "t.wav";
             groupsRead(a);
         }},
        {"no version line and only the slot lines", "\"a\" \"\"\n",
         [](SoundAssets& a) { a.grainFiles[0] = "a"; }},
        {"version line ended by a carriage return", "ZANTO-ASSETS-3\r\n" + slotLines(12) + named + groups,
         [](SoundAssets& a) {
             a.grainFiles[12] = "g.wav";
             a.tableFiles[12] = "t.wav";
             groupsRead(a);
         }},
        {"empty text", "", [](SoundAssets&) {}},
        {"version line only", "ZANTO-ASSETS-3", [](SoundAssets&) {}},
        {"unknown version: read as four slot lines, finds none", "ZANTO-ASSETS-9\n" + named + groups,
         [](SoundAssets& a) { groupsRead(a); }},
        {"truncated inside the slot lines", header + named + "\"c\"",
         [](SoundAssets& a) {
             // The trailing "\"c\"" has no table half, so only slot 0 is kept.
             a.grainFiles[0] = "g.wav";
             a.tableFiles[0] = "t.wav";
         }},
        {"unterminated quote ends the slot list", header + named + "\"open.wav\n" + groups,
         [](SoundAssets& a) {
             // The open quote ends slot reading, but the search for groups still goes on past it.
             a.grainFiles[0] = "g.wav";
             a.tableFiles[0] = "t.wav";
             groupsRead(a); // still found after the open quote
         }},
        {"backslash at the very end", header + "\"a\\", [](SoundAssets&) {}},
        {"unquoted name ends the slot list", header + "plain.wav \"t\"\n" + named + groups,
         [](SoundAssets& a) { groupsRead(a); }},
        {"half a pair is not kept", header + "\"g.wav\"\n" + groups, [](SoundAssets& a) { groupsRead(a); }},
        {"half a pair is never read as settings", header + "\"GRAIN-FX-1 48 2 3 0 50 40 7 1234 0 0 0 0 0 0\"",
         [](SoundAssets&) {}},
        {"fewer slot lines than the version says", header + named + groups,
         [](SoundAssets& a) {
             // The version promises thirteen slot lines, but the grain line ends the list after
             // one pair and is still read as its group.
             a.grainFiles[0] = "g.wav";
             a.tableFiles[0] = "t.wav";
             groupsRead(a);
         }},
        {"truncated inside the grain group", header + slotLines(13) + "GRAIN-FX-1 48 2 3 0 50 40 7 1234\n0.5",
         [](SoundAssets&) {}},
        {"grain line cut short before the next group",
         header + slotLines(13) + "GRAIN-FX-1 48 2 3\n" + sampleGroup + extraGroup,
         [](SoundAssets& a) {
             sampleRead(a);
             extraRead(a);
         }},
        {"no grain group", header + slotLines(13) + sampleGroup + extraGroup,
         [](SoundAssets& a) {
             sampleRead(a);
             extraRead(a);
         }},
        {"no sample group", header + slotLines(13) + grainGroup + extraGroup,
         [](SoundAssets& a) {
             grainRead(a);
             extraRead(a);
         }},
        {"no extra group", header + slotLines(13) + grainGroup + sampleGroup,
         [](SoundAssets& a) {
             grainRead(a);
             sampleRead(a);
         }},
        {"a fractional integer spoils only its group",
         header + slotLines(13) + "GRAIN-FX-1 48 2.5 3 0 50 40 7 1234\n0.5 0.25 0.75 0.125 0.375 0.0625\n" +
             sampleGroup + extraGroup,
         [](SoundAssets& a) {
             sampleRead(a);
             extraRead(a);
         }},
        {"comma decimals spoil only their groups",
         header + slotLines(13) + "GRAIN-FX-1 48 2 3 0 50 40 7 1234\n0,5 0 0 0 0 0\nSAMPLE-LAYER-1 1 0,5\n" +
             extraGroup,
         [](SoundAssets& a) { extraRead(a); }},
        {"a float too large for the format is not a number",
         header + slotLines(13) + "GRAIN-FX-1 48 2 3 0 50 40 7 1234\n1e99 0 0 0 0 0\n" + sampleGroup,
         [](SoundAssets& a) { sampleRead(a); }},
        {"a float too small for the format reads as zero",
         header + slotLines(13) + "GRAIN-FX-1 48 2 3 0 50 40 7 1234\n1e-99 0 0 0 0 0\n",
         [](SoundAssets& a) {
             // 1e-99 underflows to zero, so the group is accepted and every tape value becomes 0.
             a.generator = {48, 2, 3, 0, 50, 40, 7, 1234};
             a.tape = {0, 0, 0, 0, 0, 0};
         }},
        {"an integer too large for the format is not a number",
         header + slotLines(13) + "GRAIN-FX-1 48 2 3 0 50 40 7 99999999999\n0 0 0 0 0 0\n",
         [](SoundAssets&) {}},
        {"out-of-range values are held to their ranges",
         header + slotLines(13) +
             "GRAIN-FX-1 0 -1 0 -7 -1 0 0 0\n-1 2 1e30 -0.5 1.5 7\nSAMPLE-LAYER-1 2 0.95\n"
             "EXTRA-FX-1 -1 0 0 2 0 -3\n",
         [](SoundAssets& a) {
             // Low values are raised to each field's minimum; for example, the first generator
             // field goes from 0 to 36, and the next case shows its maximum is 84.
             a.generator = {36, 0, 1, 0, 0, 5, 1, 1};
             a.tape = {0, 1, 1, 0, 1, 1};
             // The level 0.95 is lowered to 0.8.
             a.sampleLevel = 0.8f; // 2 is not 1: the layer stays off
             a.extra = {0, 2, 1, 1, 0.1f, 0};
         }},
        {"the upper ends of the ranges",
         header + slotLines(13) +
             "GRAIN-FX-1 99 4 4 4 101 96 11 10000\n0 0 0 0 0 0\n"
             "EXTRA-FX-1 2 17 33 1 21 3\n",
         [](SoundAssets& a) {
             // Each value one past its top, such as 101 or 10000, is lowered to 100 or 9999.
             a.generator = {84, 3, 3, 3, 100, 95, 10, 9999};
             a.tape = {0, 0, 0, 0, 0, 0};
             a.extra = {1, 16, 32, 1, 20, 2};
         }},
        {"non-finite tape and extra values take their fallbacks",
         header + slotLines(13) +
             "GRAIN-FX-1 60 0 2 1 75 70 4 1\nnan inf -inf nan 0.5 -nan\n"
             "EXTRA-FX-1 nan inf inf -inf nan inf\n",
         [](SoundAssets& a) {
             // Each non-finite tape value becomes 0 while the finite 0.5 is kept; the extra values
             // take the same defaults the writer shows for an empty record.
             a.tape = {0, 0, 0, 0, 0.5f, 0};
             a.extra = {0, 8, 4, 0, 4, 1};
         }},
        {"a non-finite sample level refuses the group", header + slotLines(13) + "SAMPLE-LAYER-1 1 inf\n",
         [](SoundAssets&) {}},
        {"a negative sample level is held to zero", header + slotLines(13) + "SAMPLE-LAYER-1 1 -0.5\n",
         [](SoundAssets& a) {
             // The flag 1 still turns the layer on while the level -0.5 is raised to 0.
             a.sampleEnabled = true;
             a.sampleLevel = 0;
         }},
        {"groups out of order: the first one found ends the search for the earlier ones",
         header + slotLines(13) + extraGroup + sampleGroup + grainGroup,
         [](SoundAssets& a) { extraRead(a); }},
        {"stray words between the groups are skipped",
         header + slotLines(13) + "\"extra slot\" \"\"\nFUTURE-1 5\n" + grainGroup + "9\n" + sampleGroup +
             "x y\n" + extraGroup,
         [](SoundAssets& a) { groupsRead(a); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SoundAssets want;
        c.expect(want);
        const SoundAssets got = readAssets(c.text);
        // Whatever a damaged text produced must survive a write and a second read unchanged.
        expectSame(got, want);
        // The text of the first reading reads back to the same record.
        expectSame(readAssets(writeAssets(got)), got);
    }
}

} // namespace
