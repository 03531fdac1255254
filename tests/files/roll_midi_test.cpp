/*
 * Tests the conversion between a piano-roll pattern and Standard MIDI File bytes, both ways, and
 * the file write and read built on it. Helpers build rolls from note cells and assemble MIDI files
 * by hand from big-endian numbers, a header and chunks, so each test states its input byte for
 * byte. The writing tests pin the exact bytes and the tempo. The round-trip tests loop or cut a
 * pattern to a bar count. The reading tests check that tracks merge, that file ticks map to
 * sequencer ticks, and that a damaged file fails without touching the caller's pattern.
 */
#include "files/roll_midi.h"
#include "support/fixtures.h"

#include <vora/file_io.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using rollMidi::Bytes;

// One note to place in a roll: the row index (tick), the pitch column, and the velocity and length
// in ticks stored in that cell.
struct Cell {
    int tick;
    int pitch;
    int velocity;
    int length;
};

// Resizes to the bar count before placing cells, so every cell's tick must lie below that many
// bars' ticks. Cells are written into notes[tick][pitch], and a later cell at the same place
// overwrites an earlier one.
PianoRoll rollOf(int bars, const std::vector<Cell>& cells, int bpm = 120) {
    PianoRoll roll;
    roll.resizeBars(bars);
    roll.bpm = bpm;
    for (const Cell& c : cells)
        roll.notes[static_cast<std::size_t>(c.tick)][static_cast<std::size_t>(c.pitch)] = {
            static_cast<std::uint8_t>(c.velocity), static_cast<std::uint16_t>(c.length)};
    return roll;
}

// What a file stores of a pattern: its rows and its tempo.
void expectSameNotes(const PianoRoll& actual, const PianoRoll& expected) {
    // Bar count and tempo are compared separately, because the per-cell loop below walks only the
    // ticks both rolls share.
    EXPECT_EQ(actual.bars(), expected.bars());
    EXPECT_EQ(actual.bpm, expected.bpm);
    // Equal grids return early; otherwise every differing cell is reported with its tick, pitch,
    // velocity and length instead of one opaque mismatch.
    if (actual.notes == expected.notes) return;
    for (int tick = 0; tick < std::min(actual.ticks(), expected.ticks()); ++tick)
        for (int pitch = 0; pitch < 128; ++pitch) {
            const auto& a = actual.notes[static_cast<std::size_t>(tick)][static_cast<std::size_t>(pitch)];
            const auto& e = expected.notes[static_cast<std::size_t>(tick)][static_cast<std::size_t>(pitch)];
            EXPECT_EQ(a, e) << "tick " << tick << " pitch " << pitch << ": velocity " << int(a.velocity)
                            << " length " << a.length << ", expected " << int(e.velocity) << " length "
                            << e.length;
        }
}

// Takes the left side by value, so each sum in a chain appends onto its own copy and leaves the
// named constants it starts from unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Emits the low `count` bytes of value, highest first; for example big(500000, 3) gives 07 A1 20,
// the three tempo bytes in tempo120.
Bytes big(std::uint32_t value, int count) {
    Bytes out;
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    return out;
}

// Length defaults to the standard 6, and it is a parameter so a test can declare a header longer
// than the file.
Bytes header(int format, int tracks, int division, std::uint32_t length = 6) {
    return Bytes{'M', 'T', 'h', 'd'} + big(length, 4) + big(static_cast<std::uint32_t>(format), 2) +
           big(static_cast<std::uint32_t>(tracks), 2) + big(static_cast<std::uint32_t>(division), 2);
}

// Takes the first four characters of id as the chunk type, followed by a four-byte body length, so
// a test can build chunks that are not tracks.
Bytes chunk(const Bytes& body, const char* id = "MTrk") {
    return Bytes(id, id + 4) + big(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// A zero delta followed by the end-of-track meta event with no data.
const Bytes endOfTrack = {0x00, 0xFF, 0x2F, 0x00};

// Declares exactly as many tracks as it is given, with format 1 and 48 ticks per quarter by
// default.
Bytes smf(const std::vector<Bytes>& tracks, int format = 1, int division = 48) {
    Bytes file = header(format, static_cast<int>(tracks.size()), division);
    for (const Bytes& body : tracks) file = file + chunk(body);
    return file;
}

// ignored starts at -1 so a test can tell whether decode wrote a count at all.
struct Decoded {
    bool ok = false;
    PianoRoll roll;
    int ignored = -1;
};

Decoded decode(const Bytes& bytes) {
    Decoded result;
    result.ok = rollMidi::decode(bytes, result.roll, result.ignored);
    return result;
}

// ---- Writing ----

const Bytes tempo120 = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};

// At 48 ticks per quarter a bar is 192 ticks. In the first case the note-off comes after 48 (30)
// and the end of track after the remaining 144 (81 10). In the last case, on at 10, off at 11,
// then 181 (81 35) up to the bar end at 192.
TEST(RollMidiWrite, WritesTheExactBytesOfSmallPatterns) {
    struct Case {
        const char* name;
        PianoRoll roll;
        int bars;
        Bytes events; // after the tempo event
    };
    const std::vector<Case> cases = {
        {"one note, one bar",
         rollOf(1, {{0, 60, 100, 48}}),
         1,
         {0x00, 0x90, 0x3C, 0x64, 0x30, 0x80, 0x3C, 0x00, 0x81, 0x10, 0xFF, 0x2F, 0x00}},
        {"one note looped to two bars", rollOf(1, {{0, 60, 100, 48}}), 2, {0x00, 0x90, 0x3C, 0x64, 0x30, 0x80,
                                                                           0x3C, 0x00, 0x81, 0x10, 0x90, 0x3C,
                                                                           0x64, 0x30, 0x80, 0x3C, 0x00, 0x81,
                                                                           0x10, 0xFF, 0x2F, 0x00}},
        // The note at 180 ends where the repeat of the note at 0 begins: the note-off comes first.
        {"a note ends at the repeat of its pitch",
         rollOf(1, {{0, 60, 100, 48}, {180, 60, 100, 48}}),
         2,
         {0x00, 0x90, 0x3C, 0x64, 0x30, 0x80, 0x3C, 0x00, 0x81, 0x04, 0x90, 0x3C, 0x64,
          0x0C, 0x80, 0x3C, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x30, 0x80, 0x3C, 0x00, 0x81,
          0x04, 0x90, 0x3C, 0x64, 0x0C, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}},
        // Played, a zero length sounds for one tick; an off before the on would leave it hanging.
        {"a zero length lasts one tick",
         rollOf(1, {{10, 1, 5, 0}}),
         1,
         {0x0A, 0x90, 0x01, 0x05, 0x01, 0x80, 0x01, 0x00, 0x81, 0x35, 0xFF, 0x2F, 0x00}},
    };
    // The writer's output is always format 0 with one track and division 48, and the tempo event
    // comes first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes track = tempo120 + c.events;
        const Bytes expected = header(0, 1, 48) + chunk(track);
        EXPECT_EQ(rollMidi::encode(c.roll, c.bars), expected);
    }
    // 14 header bytes, 8 chunk bytes, 7 tempo bytes and 13 event bytes make 42.
    EXPECT_EQ(rollMidi::encode(rollOf(1, {{0, 60, 100, 48}}), 1).size(), 42u);
}

// micros is 60,000,000 divided by the bpm clamped to between 40 and 240. For example, 97 gives
// 618556 with the fraction dropped, and 0 and 1000 clamp to 40 and 240.
TEST(RollMidiWrite, ClampsTheTempoIntoThePlayableRange) {
    const struct {
        int bpm;
        std::uint32_t micros;
    } cases[] = {{120, 500000}, {97, 618556}, {240, 250000}, {40, 1500000}, {0, 1500000}, {1000, 250000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bpm);
        const Bytes file = rollMidi::encode(rollOf(1, {{0, 60, 100, 48}}, c.bpm), 1);
        // Bytes 26 to 28 are the tempo data: 14 header bytes, 8 chunk-header bytes, then the four
        // bytes 00 FF 51 03.
        ASSERT_GE(file.size(), 29u);
        EXPECT_EQ(Bytes(file.begin() + 26, file.begin() + 29), big(c.micros, 3));
    }
}

// An empty result is how encode refuses; a bar count outside 1 to 64, a roll without notes, and a
// roll without rows all give it.
TEST(RollMidiWrite, RefusesWhatCannotBeWritten) {
    PianoRoll noRows = rollOf(1, {{0, 60, 100, 48}});
    noRows.notes.clear();
    const struct {
        const char* name;
        PianoRoll roll;
        int bars;
    } cases[] = {
        {"no bars", rollOf(1, {{0, 60, 100, 48}}), 0},
        {"negative bars", rollOf(1, {{0, 60, 100, 48}}), -1},
        {"beyond the 64 bars a file reads back", rollOf(1, {{0, 60, 100, 48}}), 65},
        {"no notes", rollOf(4, {}), 4},
        {"no rows", noRows, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(rollMidi::encode(c.roll, c.bars).empty());
    }
}

// ---- Round trips ----

TEST(RollMidiRoundTrip, ReadsBackThePatternLoopedOrCutToTheBars) {
    // Two bars: several lengths and velocities, a note over the bar line, a note on the last tick,
    // and a long note that the loop's repeat of its pitch ends.
    const PianoRoll source = rollOf(
        2, {{0, 60, 100, 48}, {24, 64, 1, 3}, {96, 60, 70, 400}, {180, 67, 127, 30}, {383, 72, 90, 5}}, 97);
    // The source is two bars (384 ticks). With one bar, the note at 383 is dropped and notes are
    // cut at 192: 96 plus 96, and 180 plus 12. With two bars, the long note at 96 ends at 384 (288
    // ticks) and the note at 383 is cut to 1. With three bars, the first bar repeats from 384 and
    // is cut again at 576.
    const struct {
        int bars;
        std::vector<Cell> expected;
    } cases[] = {
        {1, {{0, 60, 100, 48}, {24, 64, 1, 3}, {96, 60, 70, 96}, {180, 67, 127, 12}}},
        {2, {{0, 60, 100, 48}, {24, 64, 1, 3}, {96, 60, 70, 288}, {180, 67, 127, 30}, {383, 72, 90, 1}}},
        {3,
         {{0, 60, 100, 48},
          {24, 64, 1, 3},
          {96, 60, 70, 288},
          {180, 67, 127, 30},
          {383, 72, 90, 5},
          {384, 60, 100, 48},
          {408, 64, 1, 3},
          {480, 60, 70, 96},
          {564, 67, 127, 12}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bars);
        // The encoded bytes are fed straight to decode, so a round trip must drop no notes and
        // must set resolution 5.
        const Decoded read = decode(rollMidi::encode(source, c.bars));
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.ignored, 0);
        EXPECT_EQ(read.roll.resolution, 5);
        expectSameNotes(read.roll, rollOf(c.bars, c.expected, 97));
    }
}

// Clears the injected file fault before the base teardown, so a failure set by one test cannot
// reach the next.
class RollMidiFiles : public TempDirTest {
  protected:
    void TearDown() override {
        vora::setFileFault(nullptr);
        TempDirTest::TearDown();
    }
};

// The note on tick 191 with length 1 ends exactly at the bar end. No temporary .tmp file may
// remain after a successful write.
TEST_F(RollMidiFiles, WritesAndReadsAFile) {
    const PianoRoll source = rollOf(1, {{0, 60, 100, 48}, {191, 61, 50, 1}}, 133);
    ASSERT_TRUE(rollMidi::write("pattern.mid", source, 1));
    EXPECT_FALSE(fileExists("pattern.mid.tmp"));
    PianoRoll read;
    int ignored = -1;
    ASSERT_TRUE(rollMidi::read("pattern.mid", read, ignored));
    EXPECT_EQ(ignored, 0);
    expectSameNotes(read, source);
}

// The first write fails because the roll has no notes. The second fails at the rename step that
// the fault forces. Neither may change the old file or leave the temporary file behind.
TEST_F(RollMidiFiles, AFailedWriteKeepsTheOldFile) {
    writeTextFile("pattern.mid", "old");
    EXPECT_FALSE(rollMidi::write("pattern.mid", rollOf(1, {}), 1));
    vora::setFileFault(
        [](vora::FileStep step, const std::string&) { return step == vora::FileStep::Rename; });
    EXPECT_FALSE(rollMidi::write("pattern.mid", rollOf(1, {{0, 60, 100, 48}}), 1));
    EXPECT_EQ(readTextFile("pattern.mid"), "old");
    EXPECT_FALSE(fileExists("pattern.mid.tmp"));
    // A refused roll must not create a file where none existed.
    EXPECT_FALSE(rollMidi::write("empty.mid", rollOf(1, {}), 1));
    EXPECT_FALSE(fileExists("empty.mid"));
}

// The padded file is valid plus one chunk of an unknown type, sized so the total is exact: the
// chunk's 8 header bytes are subtracted from the body length.
TEST_F(RollMidiFiles, RefusesMissingAndOversizedFiles) {
    const Bytes valid = smf({Bytes{0x00, 0x90, 0x3C, 0x64} + endOfTrack});
    // A valid file padded with a chunk nobody reads, to exactly the largest size and one byte past.
    const auto padded = [&](std::size_t size) {
        return valid + chunk(Bytes(size - valid.size() - 8, 0), "XXXX");
    };
    const struct {
        std::size_t size;
        bool ok;
    } cases[] = {{rollMidi::maxFileBytes, true}, {rollMidi::maxFileBytes + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes bytes = padded(c.size);
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before read opens the file.
        std::ofstream("big.mid", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        PianoRoll read;
        int ignored = -1;
        EXPECT_EQ(rollMidi::read("big.mid", read, ignored), c.ok);
    }
    PianoRoll read;
    int ignored = -1;
    EXPECT_FALSE(rollMidi::read("missing.mid", read, ignored));
}

// ---- Reading ----

TEST(RollMidiRead, MergesTracksAndChannelsWithRunningStatusAndVelocityZeroOffs) {
    // In the running-status case, 00 3E 50 is a second note-on with the status omitted. 18 3C 00
    // at tick 24 and 06 3E 00 at tick 30 are note-ons of velocity 0 that end the two notes, giving
    // lengths 24 and 30.
    const struct {
        const char* name;
        Bytes file;
        std::vector<Cell> expected;
    } cases[] = {
        {"format 0",
         smf({Bytes{0x00, 0x90, 0x3C, 0x64, 0x30, 0x80, 0x3C, 0x00} + endOfTrack}, 0),
         {{0, 60, 100, 48}}},
        {"format 1, notes on two tracks and channels",
         smf({Bytes{0x00, 0x91, 0x3C, 0x64, 0x30, 0x81, 0x3C, 0x00} + endOfTrack,
              Bytes{0x60, 0x9F, 0x3E, 0x20, 0x0C, 0x8F, 0x3E, 0x00} + endOfTrack}),
         {{0, 60, 100, 48}, {96, 62, 32, 12}}},
        {"running status and note-on velocity 0 as note-off",
         smf({Bytes{0x00, 0x90, 0x3C, 0x64, 0x00, 0x3E, 0x50, 0x18, 0x3C, 0x00, 0x06, 0x3E, 0x00} +
              endOfTrack}),
         {{0, 60, 100, 24}, {0, 62, 80, 30}}},
        {"controllers, program changes and sysex are passed over",
         smf({Bytes{0x00, 0xB0, 0x07, 0x64, 0x00, 0xC0, 0x05, 0x00, 0xF0, 0x02, 0x01, 0xF7,
                    0x00, 0x90, 0x3C, 0x64, 0x00, 0xE0, 0x00, 0x40, 0x10, 0x80, 0x3C, 0x00} +
              endOfTrack}),
         {{0, 60, 100, 16}}},
        {"a note sounding at the end of its track keeps length 1",
         smf({Bytes{0x00, 0x90, 0x3C, 0x64}}),
         {{0, 60, 100, 1}}},
        // The player retriggers the pitch at the second note-on; the first note keeps its time.
        {"a second note-on of a sounding key ends the first",
         smf({Bytes{0x00, 0x90, 0x3C, 0x64, 0x10, 0x90, 0x3C, 0x50, 0x08, 0x80, 0x3C, 0x00} + endOfTrack}),
         {{0, 60, 100, 16}, {16, 60, 80, 8}}},
        {"a note-off without a note is ignored",
         smf({Bytes{0x00, 0x80, 0x3D, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x04, 0x80, 0x3C, 0x00} + endOfTrack}),
         {{0, 60, 100, 4}}},
        {"bytes after the end of track are not read",
         smf({Bytes{0x00, 0x90, 0x3C, 0x64, 0x04, 0x80, 0x3C, 0x00} + endOfTrack + Bytes{0xF4, 0xF5}}),
         {{0, 60, 100, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is one bar at the default tempo, so only the note cells differ from the
        // expected roll.
        const Decoded read = decode(c.file);
        ASSERT_TRUE(read.ok);
        expectSameNotes(read.roll, rollOf(1, c.expected));
    }
}

// The file time is scaled to 48 ticks per quarter and rounded to the nearest, with halves going
// up. For example, 5 at 480 ppq is 0.5 and becomes 1, 3 at 96 is 1.5 and becomes 2, 2 at 100 is
// 0.96 and becomes 1, and 3 at 7 is 20.57 and becomes 21.
TEST(RollMidiRead, ConvertsTheDivisionToTheNearestSequencerTick) {
    const struct {
        int ppq;
        std::uint8_t time;
        int tick;
    } cases[] = {{480, 5, 1}, {480, 4, 0}, {48, 100, 100}, {96, 3, 2},      {7, 1, 7},
                 {7, 3, 21},  {100, 1, 0}, {100, 2, 1},    {32767, 100, 0}, {1, 3, 144}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ppq << " ppq, time " << int(c.time));
        const Decoded read = decode(smf({Bytes{c.time, 0x90, 0x3C, 0x64}}, 0, c.ppq));
        ASSERT_TRUE(read.ok);
        ASSERT_LT(c.tick, read.roll.ticks());
        EXPECT_EQ(read.roll.notes[static_cast<std::size_t>(c.tick)][60].velocity, 0x64);
    }
    // 240 at 480 ppq is an eighth note: a two-byte delta.
    const Decoded eighth = decode(smf({Bytes{0x81, 0x70, 0x90, 0x3C, 0x64}}, 0, 480));
    ASSERT_TRUE(eighth.ok);
    EXPECT_EQ(eighth.roll.notes[24][60].velocity, 0x64);
}

// bpm is 60,000,000 / micros rounded and clamped to between 40 and 240. 200000 gives 300, clamped
// to 240. 2000000 gives 30, clamped to 40. A tempo after delta 1 (250000, which would give 240), a
// zero tempo and a tempo of length 2 all leave the default 120. 0F 42 40 is 1,000,000, which gives
// 60.
TEST(RollMidiRead, TakesOnlyATempoAtTheStart) {
    const auto withTempo = [](std::uint8_t delta, std::uint32_t micros) {
        return smf({Bytes{delta, 0xFF, 0x51, 0x03} + big(micros, 3) + Bytes{0x00, 0x90, 0x3C, 0x64}});
    };
    const struct {
        const char* name;
        Bytes file;
        int bpm;
    } cases[] = {
        {"500000", withTempo(0, 500000), 120},
        // Other software rounds 60 000 000 / 105 up; the import rounds back to the nearest bpm.
        {"571429", withTempo(0, 571429), 105},
        {"the writer's own 105: 571428", withTempo(0, 571428), 105},
        {"200000, clamped", withTempo(0, 200000), 240},
        {"2000000", withTempo(0, 2000000), 40},
        {"later", withTempo(1, 500000 / 2), 120},
        {"zero", withTempo(0, 0), 120},
        {"the first of two",
         smf({Bytes{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
              Bytes{0x00, 0x90, 0x3C, 0x64}}),
         60},
        {"a tempo of another length is skipped",
         smf({Bytes{0x00, 0xFF, 0x51, 0x02, 0x0F, 0x42, 0x00, 0x90, 0x3C, 0x64}}), 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded read = decode(c.file);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.roll.bpm, c.bpm);
    }
}

// 83 00 is 384, so the note starts bar 3, and 87 40 (960) puts the end at 1360, in bar 8. 81 3F
// puts a note on tick 191 whose off falls in bar 2. DF 7F is 12287. The three notes after it are
// dropped and counted, and an end of track at 0FFFFFFF still caps the pattern at 64 bars.
TEST(RollMidiRead, SizesThePatternAndCountsNotesBeyond64Bars) {
    // Deltas as variable-length quantities of whole bars (192 ticks = 81 40).
    const struct {
        const char* name;
        Bytes track;
        int bars;
        int ignored;
    } cases[] = {
        {"notes in bar 3, end of track in bar 8",
         Bytes{0x83, 0x00, 0x90, 0x3C, 0x64, 0x10, 0x80, 0x3C, 0x00, 0x87, 0x40, 0xFF, 0x2F, 0x00}, 8, 0},
        {"a note-off across the bar line", Bytes{0x81, 0x3F, 0x90, 0x3C, 0x64, 0x02, 0x80, 0x3C, 0x00}, 2, 0},
        // 12287 = 0x2FFF is the last tick; 12288 the first beyond.
        {"the last tick and one beyond", Bytes{0xDF, 0x7F, 0x90, 0x3C, 0x64, 0x01, 0x90, 0x3D, 0x64, 0x00,
                                               0x3E, 0x64, 0x83, 0x00, 0x3F, 0x64, 0x00, 0x80, 0x3C, 0x00},
         64, 3},
        {"an end of track far beyond",
         Bytes{0x00, 0x90, 0x3C, 0x64, 0x8F, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00}, 64, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded read = decode(smf({c.track}));
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.roll.bars(), c.bars);
        EXPECT_EQ(read.ignored, c.ignored);
    }
    // 89,478,486 file ticks at 1 per quarter are 4,294,967,328 sequencer ticks: 32 once a 32-bit
    // product wraps, so a note that far out would land in bar 1. It is dropped and counted.
    const Decoded far = decode(
        smf({Bytes{0x00, 0x90, 0x3C, 0x64, 0x01, 0x80, 0x3C, 0x00, 0xAA, 0xD5, 0xAA, 0x55, 0x90, 0x3E, 0x64}},
            1, 1));
    ASSERT_TRUE(far.ok);
    EXPECT_EQ(far.ignored, 1);
    // Tick 32 pitch 62 is where the wrapped product would have placed the far note.
    EXPECT_EQ(far.roll.notes[32][62].velocity, 0);
    EXPECT_EQ(far.roll.bars(), 1);

    // The capped note-off gives the last note its single tick, within the pattern.
    const Decoded last = decode(smf({cases[2].track}));
    EXPECT_EQ(last.roll.notes[12287][60], (PianoRoll::Note{0x64, 1}));
}

// The reader may build the new rows in the storage of the pattern it replaces; nothing of that
// pattern may show through, however much longer and fuller it was.
TEST(RollMidiRead, ReplacesALongerPatternWhole) {
    // One note at tick 384 with the end right after it makes a three-bar pattern; it is decoded
    // fresh first to give the expected result.
    const Bytes file =
        smf({Bytes{0x83, 0x00, 0x90, 0x3C, 0x64, 0x10, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}});
    const Decoded fresh = decode(file);
    ASSERT_TRUE(fresh.ok);
    ASSERT_EQ(fresh.roll.bars(), 3);

    // The target is the largest pattern with every cell set to velocity 90 and length 5, plus
    // playback state. After decode, its notes and resolution must equal the fresh result, and its
    // count-in, playhead, recording flag and remaining counts must be reset.
    PianoRoll full;
    full.resizeBars(PianoRoll::maxBars);
    for (auto& row : full.notes) row.fill({90, 5});
    full.bpm = 77;
    full.resolution = 1;
    full.countInBars = 3;
    full.playhead = 500;
    full.recording = true;
    full.remaining[60] = 4;
    int ignored = -1;
    ASSERT_TRUE(rollMidi::decode(file, full, ignored));
    EXPECT_EQ(ignored, 0);
    expectSameNotes(full, fresh.roll);
    EXPECT_EQ(full.resolution, fresh.roll.resolution);
    EXPECT_EQ(full.countInBars, 1);
    EXPECT_EQ(full.playhead, -1);
    EXPECT_FALSE(full.recording);
    EXPECT_EQ(full.remaining[60], 0);
}

// replaced overwrites bytes of the good file at an offset: 0 magic, 4 header length, 8 format, 10
// track count, 12 division, 18 the first chunk's length. In the last case, 83 E0 00 is 61440
// ticks, far past the 12288 of 64 bars.
TEST(RollMidiRead, RefusesDamagedFilesAndLeavesThePatternAlone) {
    const Bytes note = {0x00, 0x90, 0x3C, 0x64, 0x30, 0x80, 0x3C, 0x00};
    const Bytes good = smf({note + endOfTrack});
    const auto replaced = [&](std::size_t at, const Bytes& bytes) {
        Bytes file = good;
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        return file;
    };
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"wrong magic", replaced(0, {'M', 'T', 'h', 'x'})},
        {"header length below 6", replaced(4, big(5, 4))},
        {"format 2", replaced(8, big(2, 2))},
        {"no tracks", replaced(10, big(0, 2))},
        {"SMPTE division", replaced(12, {0xE7, 0x28})},
        {"division 0", replaced(12, {0x00, 0x00})},
        {"division 32768", replaced(12, {0x80, 0x00})},
        {"header longer than the file", header(1, 1, 48, 100) + chunk(note)},
        {"shorter than a header", Bytes(good.begin(), good.begin() + 13)},
        {"another chunk where a track belongs", header(1, 2, 48) + chunk(note, "XTrk") + chunk(note)},
        {"fewer tracks than declared", header(1, 2, 48) + chunk(note)},
        {"chunk length past the end", replaced(18, big(static_cast<std::uint32_t>(note.size() + 5), 4))},
        {"truncated track", smf({Bytes{0x00, 0x90, 0x3C, 0x64, 0x30, 0x80, 0x3C}})},
        {"delta without an event", smf({note + Bytes{0x00}})},
        {"variable-length quantity of 5 bytes",
         smf({note + Bytes{0x81, 0x81, 0x81, 0x81, 0x00, 0xFF, 0x2F, 0x00}})},
        {"meta data past the chunk", smf({note + Bytes{0x00, 0xFF, 0x01, 0x05, 'a'}})},
        {"sysex past the chunk", smf({note + Bytes{0x00, 0xF0, 0x7F, 0x01}})},
        {"data without a status", smf({Bytes{0x00, 0x3C, 0x64} + note})},
        {"running status cleared by sysex", smf({note + Bytes{0x00, 0xF0, 0x00, 0x00, 0x3C, 0x64}})},
        {"system common status", smf({note + Bytes{0x00, 0xF2, 0x00, 0x00}})},
        {"real-time status", smf({note + Bytes{0x00, 0xF8}})},
        {"data byte of 0x80", smf({Bytes{0x00, 0x90, 0x3C, 0x80}})},
        {"no note-on", smf({Bytes{0x00, 0xB0, 0x07, 0x64, 0x00, 0x80, 0x3C, 0x00} + endOfTrack})},
        {"only notes beyond 64 bars", smf({Bytes{0x83, 0xE0, 0x00, 0x90, 0x3C, 0x64}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is prefilled with distinct notes, tempo, resolution and ignored count, so a
        // failed decode that writes any of them is caught.
        PianoRoll output = rollOf(3, {{5, 7, 9, 11}}, 77);
        output.resolution = 2;
        int ignored = 42;
        EXPECT_FALSE(rollMidi::decode(c.file, output, ignored));
        expectSameNotes(output, rollOf(3, {{5, 7, 9, 11}}, 77));
        EXPECT_EQ(output.resolution, 2);
        EXPECT_EQ(ignored, 42);
    }
    // The undamaged file decodes, so each failure above comes from the one change made to it.
    EXPECT_TRUE(decode(good).ok);
}

TEST(RollMidiReader, StopsAtTheEndInsteadOfReadingPastIt) {
    const Bytes data = {0x81, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x12, 0x34};
    // The reader reads from position 0 up to 6. 81 00 is 128, and FF FF FF 7F is the largest
    // four-byte quantity. A byte read at the end returns 0 and clears ok.
    rollMidi::Reader reader{data, 0, 6};
    EXPECT_EQ(reader.variable(), 0x80u);
    EXPECT_EQ(reader.variable(), 0x0FFFFFFFu);
    EXPECT_TRUE(reader.ok);
    EXPECT_EQ(reader.byte(), 0);
    EXPECT_FALSE(reader.ok);
    rollMidi::Reader numbers{data, 6, 8};
    EXPECT_EQ(numbers.big(2), 0x1234u);
    // Skipping past the end clears ok and leaves the position at the end (8) rather than beyond
    // it.
    numbers.skip(1);
    EXPECT_FALSE(numbers.ok);
    EXPECT_EQ(numbers.at, 8u);
}

} // namespace
