// The song text: a full round trip, the older versions, the exact layout, and refusals that change
// nothing.
#include "sequencer/song_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Pairs the two objects that readSong fills and writeSong reads, so one comparison covers both.
struct Song {
    SongMixer mixer;
    SongArrangement arrangement;
};

// The values sit at edges the reader accepts: 64 bars, clips 32 and -1, patterns 8 and -1, a pad
// at -1, and a last motion tick of 12287, one below the 12288 refused further down.
Song fullSong() {
    Song s;
    // 0.123456789f and 1.0f / 3 have no short decimal form, so the round trip holds only if the
    // text keeps the float exactly.
    s.mixer.tracks = {{{0.123456789f, -1, false, true},
                       {2, 1.0f / 3, true, false},
                       {0, 0, false, false},
                       {1.5f, -0.25f, true, true}}};
    s.mixer.xyEnabled = true;
    s.mixer.xyX = -1;
    s.mixer.xyY = 0.7f;
    s.mixer.xyMotion = {{0, -1, 1}, {2, 0.1f, -0.3f}, {191, 1, -1}, {12287, 1.0f / 7, 0}};
    SongArrangement& a = s.arrangement;
    a.enabled = true;
    a.bars = 64;
    a.clips[0][0] = -1;
    a.clips[1][63] = 32;
    a.clips[2][17] = 5;
    a.patterns[0][0] = 8;
    a.patterns[1][1] = -1;
    a.patterns[2][40] = 3;
    a.patterns[3][63] = 1;
    return s;
}

// Writes length cells, each followed by a space, with 0 past cells.size(), then a newline. For
// example, row({-1, 3}, 4) gives "-1 3 0 0 \n".
std::string row(const std::vector<int>& cells, int length) {
    std::string line;
    for (int i = 0; i < length; ++i)
        line +=
            std::to_string(i < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(i)] : 0) + " ";
    return line + "\n";
}

// A valid version-5 text in which each field named here can be swapped for a damaged token.
struct Text {
    // In order: header, enabled flag and bar count, the pad line, the point count and two points,
    // four track strips (the second built from level, pan and mute), then three clip rows and four
    // pattern rows of 64 cells.
    std::string header = "ZANTO-SONG-5";
    std::string bars = "4";
    std::string pad = "1 0.5 -0.5";
    std::string count = "2";
    std::string firstPoint = "0 -1 1";
    std::string secondPoint = "96 0.25 0.5";
    std::string level = "1.5";
    std::string pan = "-0.25";
    std::string mute = "1";
    std::string clip = "32";
    std::string pattern = "-1";

    std::string str() const {
        std::string text = header + " 1 " + bars + "\n" + pad + "\n" + count + "\n" + firstPoint + "\n" +
                           secondPoint + "\n" + "1 0 0 0\n" + level + " " + pan + " " + mute + " 0\n" +
                           "0 1 0 1\n2 -1 0 0\n";
        // Clip rows: clips[0] starts -1 3, clips[1][0] is the clip token, and clips[2][0] is 1.
        text += row({-1, 3}, 64) + clip + " " + row({}, 63) + row({1}, 64);
        // Pattern rows: 1 0 2, all zeros, -1 8, then the pattern token at patterns[3][0].
        text += row({1, 0, 2}, 64) + row({}, 64) + row({-1, 8}, 64) + pattern + " " + row({}, 63);
        return text;
    }
};

TEST(SongText, RoundTripsEveryField) {
    const Song song = fullSong();
    // Starting from other values shows that reading replaces the motion list, the solo flags and
    // the pattern cells rather than merging into them.
    Song read; // holds other values first, all of which must be replaced
    read.mixer.xyMotion = {{3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}};
    read.mixer.tracks[2].solo = true;
    read.arrangement.patterns[2][2] = 4;
    ASSERT_TRUE(readSong(writeSong(song.mixer, song.arrangement), read.mixer, read.arrangement));
    EXPECT_EQ(read.mixer, song.mixer);
    EXPECT_EQ(read.arrangement, song.arrangement);
}

TEST(SongText, ADefaultSongIsWrittenLineByLine) {
    const std::string zeros = row({}, 64);
    // The header has the arrangement off and 4 bars. Then come the pad off at 0 0, no motion
    // points, four unity strips and seven rows of 64 zeros.
    std::string expected = "ZANTO-SONG-5 0 4\n0 0 0\n0\n1 0 0 0\n1 0 0 0\n1 0 0 0\n1 0 0 0\n";
    for (int line = 0; line < 7; ++line) expected += zeros;
    EXPECT_EQ(writeSong(SongMixer{}, SongArrangement{}), expected);
}

// What a crash, a stray edit or a full list might leave in memory still saves as a readable song:
// otherwise the project holding it would no longer load.
TEST(SongText, WritesOnlyWhatReadsBack) {
    // Each value lies outside what the reader takes, and the expectations show how the written
    // text brings it back in range: clamped, zeroed or dropped.
    Song song;
    song.mixer.tracks[0].level = 7;
    song.mixer.tracks[1].pan = std::numeric_limits<float>::quiet_NaN();
    song.mixer.xyX = -3;
    // The list holds a negative tick, a repeated tick 5, a tick 3 out of order, tick 12288 past
    // the longest song, and a point off the pad. Only the first tick 5 survives, and the last
    // point is clamped to {9, 1, -1}.
    song.mixer.xyMotion = {{-4, 0, 0}, {5, 0.5f, 0.5f}, {5, 1, 1}, {3, 1, 1}, {12288, 1, 1}, {9, 2, -2}};
    song.arrangement.bars = 90;
    song.arrangement.clips[0][0] = 40;
    song.arrangement.patterns[3][5] = -9;
    Song read;
    ASSERT_TRUE(readSong(writeSong(song.mixer, song.arrangement), read.mixer, read.arrangement));
    EXPECT_EQ(read.mixer.tracks[0].level, 2.0f);
    EXPECT_EQ(read.mixer.tracks[1].pan, 0.0f);
    EXPECT_EQ(read.mixer.xyX, -1.0f);
    EXPECT_EQ(read.mixer.xyMotion, (std::vector<XYPoint>{{5, 0.5f, 0.5f}, {9, 1, -1}}));
    EXPECT_EQ(read.arrangement.bars, 64);
    EXPECT_EQ(read.arrangement.clips[0][0], 32);
    EXPECT_EQ(read.arrangement.patterns[3][5], -1);
}

// Each older header is read with its own layout, and the fields a version lacks end at defaults,
// not at what the objects held before.
TEST(SongText, OlderVersionsLoadWithTheirDefaults) {
    // Four strips: the second at level 0.5, pan 0.5 and muted, and the third soloed, which the
    // expectations below check.
    const std::string mixer = "1 0 0 0\n0.5 0.5 1 0\n1 0 0 1\n1 0 0 0\n";
    struct Case {
        const char* name;
        std::string text;
        int bars;
        bool xyEnabled;
        bool patternsStored;
    };
    const Case cases[] = {
        {"v1 clips only", "ZANTO-SONG-1 1 16\n" + mixer + row({3}, 16) + row({-1}, 16) + row({32}, 16), 16,
         false, false},
        {"v2 16 cells per row",
         "ZANTO-SONG-2 1 4\n" + mixer + row({3}, 16) + row({-1}, 16) + row({32}, 16) + row({1}, 16) +
             row({-1}, 16) + row({8}, 16) + row({2}, 16),
         4, false, true},
        {"v3 64 cells per row",
         "ZANTO-SONG-3 1 4\n" + mixer + row({3}, 64) + row({-1}, 64) + row({32}, 64) + row({1}, 64) +
             row({-1}, 64) + row({8}, 64) + row({2}, 64),
         4, false, true},
        {"v4 with the pad",
         "ZANTO-SONG-4 1 4\n1 0.25 -1\n" + mixer + row({3}, 64) + row({-1}, 64) + row({32}, 64) +
             row({1}, 64) + row({-1}, 64) + row({8}, 64) + row({2}, 64),
         4, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from fullSong shows that the 64-bar arrangement and the motion list are
        // overwritten, not kept.
        Song read = fullSong();
        ASSERT_TRUE(readSong(c.text, read.mixer, read.arrangement));
        EXPECT_EQ(read.mixer.tracks[1], (TrackMix{0.5f, 0.5f, true, false}));
        EXPECT_TRUE(read.mixer.tracks[2].solo);
        EXPECT_EQ(read.mixer.xyEnabled, c.xyEnabled);
        // v4's pad line sets x to 0.25. Earlier versions have no pad line, so x reads back as 0.
        EXPECT_EQ(read.mixer.xyX, c.xyEnabled ? 0.25f : 0.0f);
        EXPECT_TRUE(read.mixer.xyMotion.empty());
        EXPECT_TRUE(read.arrangement.enabled);
        SongArrangement expected;
        expected.enabled = true;
        expected.bars = c.bars;
        expected.clips[0][0] = 3;
        expected.clips[1][0] = -1;
        expected.clips[2][0] = 32;
        // v1 stores no pattern rows, so its patterns stay all zero.
        if (c.patternsStored) expected.patterns = {{{1}, {-1}, {8}, {2}}};
        EXPECT_EQ(read.arrangement, expected); // every cell beyond the stored row is 0
    }
}

TEST(SongText, AVersionOneSongLongerThanItsRowsIsRefused) {
    // A bar count of 20 exceeds the 16 cells each version-1 row holds.
    const std::string text = "ZANTO-SONG-1 1 20\n" + std::string("1 0 0 0\n1 0 0 0\n1 0 0 0\n1 0 0 0\n") +
                             row({}, 16) + row({}, 16) + row({}, 16);
    Song read = fullSong();
    EXPECT_FALSE(readSong(text, read.mixer, read.arrangement));
    EXPECT_EQ(read.arrangement, fullSong().arrangement);
}

TEST(SongText, OneDamagedTokenRefusesTheWholeTextAndChangesNothing) {
    {
        Song valid;
        ASSERT_TRUE(readSong(Text{}.str(), valid.mixer, valid.arrangement));
        ASSERT_EQ(valid.mixer.xyMotion.size(), 2u);
        ASSERT_EQ(valid.mixer.tracks[1], (TrackMix{1.5f, -0.25f, true, false}));
        ASSERT_EQ(valid.arrangement.clips[1][0], 32);
        ASSERT_EQ(valid.arrangement.patterns[3][0], -1);
    }
    struct Case {
        const char* name;
        // A pointer to one of Text's string members, so each case swaps a single field.
        std::string Text::*field;
        const char* token;
    };
    const Case cases[] = {
        {"unknown version", &Text::header, "ZANTO-SONG-6"},
        {"other file", &Text::header, "ZANTO-DRUMS-2"},
        {"no bars", &Text::bars, "0"},
        {"too many bars", &Text::bars, "65"},
        {"pad beyond its edge", &Text::pad, "1 1.5 0"},
        {"pad not a number", &Text::pad, "1 0 nan"},
        {"more points than fit", &Text::count, "12289"},
        {"negative count", &Text::count, "-1"},
        {"first point before the song", &Text::firstPoint, "-1 0 0"},
        {"ticks not increasing", &Text::secondPoint, "0 0.25 0.5"},
        {"tick beyond the longest song", &Text::secondPoint, "12288 0 0"},
        {"point off the pad", &Text::secondPoint, "96 0 -1.01"},
        {"level too high", &Text::level, "2.5"},
        {"level with a decimal comma", &Text::level, "1,5"},
        {"level infinite", &Text::level, "inf"},
        {"pan too far left", &Text::pan, "-1.1"},
        {"mute not a flag", &Text::mute, "2"},
        {"clip beyond the sound slots", &Text::clip, "33"},
        {"clip below silent", &Text::clip, "-2"},
        {"clip with trailing junk", &Text::clip, "3x"},
        {"pattern beyond the slots", &Text::pattern, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Text text;
        // Puts the damaged token into the field this case names, while every other field keeps its
        // valid default.
        text.*c.field = c.token;
        Song read = fullSong();
        EXPECT_FALSE(readSong(text.str(), read.mixer, read.arrangement));
        EXPECT_EQ(read.mixer, fullSong().mixer);
        EXPECT_EQ(read.arrangement, fullSong().arrangement);
    }
    const std::string whole = Text{}.str();
    // Cutting at 0 leaves nothing, and at 13 only the header and its space. At half the cut falls
    // inside the rows, and 20 from the end it falls inside the last pattern row.
    for (std::size_t cut : {std::size_t{0}, std::size_t{13}, whole.size() / 2, whole.size() - 20}) {
        SCOPED_TRACE("truncated to " + std::to_string(cut));
        Song read = fullSong();
        EXPECT_FALSE(readSong(whole.substr(0, cut), read.mixer, read.arrangement));
        EXPECT_EQ(read.mixer, fullSong().mixer);
        EXPECT_EQ(read.arrangement, fullSong().arrangement);
    }
}

} // namespace
