// The song model: looking a track up at a song tick, clip notes, the mixer strips, the XY pad's
// corner gains and its recorded motion.
#include "sequencer/song.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int bar = songTicksPerBar;

// songPosition returns {slot, tick}, where the tick counts from the bar the pattern started in. So
// track 2's pattern from bar 2 is at bar+10 when the song tick is 3*bar+10. With no playing cell
// the answer is {0, the song tick}, and a silent cell gives -1 with the tick inside its bar.
TEST(SongLookup, FindsTheSlotAndItsTickAtEveryKindOfCell) {
    // Four bars. Track 0: a 2-bar pattern at bar 0. Track 1: a silent cell at bar 1. Track 2: a
    // 4-bar pattern at bar 2, longer than what is left of the song. Drums: slot 5, never read.
    SongArrangement song;
    song.enabled = true;
    song.patterns[0][0] = 2;
    song.patterns[1][1] = -1;
    song.patterns[2][2] = 3;
    // Only the length tables below give a pattern more than one bar. The cases pair lengths[0][1]
    // with slot 2 and lengths[2][2] with slot 3, so slot 5 keeps the one bar that oneBarLengths
    // gives it.
    song.patterns[3][0] = 5;
    SongPatternLengths lengths = oneBarLengths();
    lengths[0][1] = 2 * bar;
    lengths[2][2] = 4 * bar;
    struct Case {
        const char* name;
        bool enabled;
        int track;
        int tick;
        SongPosition expected;
    };
    // With the song enabled the tick wraps at four bars. So 4*bar+3 becomes song tick 3, where
    // track 2 has no cell. And 6*bar becomes 2*bar, where its pattern starts again at 0. A
    // disabled song or a negative tick never wraps.
    const Case cases[] = {
        {"pattern starts in its bar", true, 0, 5, {2, 5}},
        {"pattern plays on through the empty bar after it", true, 0, bar + 7, {2, bar + 7}},
        {"the bar after the pattern ends falls back", true, 0, 2 * bar + 1, {0, 2 * bar + 1}},
        {"no cell before a silent one", true, 1, 10, {0, 10}},
        {"a silent cell silences its bar", true, 1, bar + 8, {-1, 8}},
        {"and only its bar", true, 1, 2 * bar + 8, {0, 2 * bar + 8}},
        {"a long pattern plays past its first bar", true, 2, 3 * bar + 10, {3, bar + 10}},
        {"cut at the loop", true, 2, 4 * bar + 3, {0, 3}},
        {"and restarts in its bar", true, 2, 6 * bar, {3, 0}},
        {"an unread slot plays one bar", true, 3, bar - 1, {5, bar - 1}},
        {"then ends", true, 3, bar, {0, bar}},
        {"disabled song", false, 0, 5, {0, 5}},
        {"disabled song past its length", false, 0, 9 * bar, {0, 9 * bar}},
        {"before the song runs", true, 0, -1, {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets enabled itself, so the disabled cases cannot leak into the later enabled
        // one.
        song.enabled = c.enabled;
        EXPECT_EQ(songPosition(song, c.track, c.tick, lengths), c.expected);
    }
}

// One callback from ClipPlayback::tick; a velocity of 0 is how the cases spell a note's end.
struct Sent {
    int tick;
    int pitch;
    int velocity;
    bool operator==(const Sent&) const = default;
};

// Plays `pattern` on track 0 for the given local ticks and lists what was sent.
std::vector<Sent> play(ClipPlayback& clip, const PianoRoll* pattern, const std::vector<int>& locals) {
    // Every call uses track 0, so holds on other tracks stay outside what these helpers play.
    std::vector<Sent> sent;
    for (int local : locals)
        clip.tick(0, local, pattern, [&](int pitch, int velocity) {
            sent.push_back({local, pitch, velocity});
        });
    return sent;
}

// Each note is {velocity, length}. Pitch 60 at tick 0 with length 3 ends at tick 3, and pitch 64
// at tick 1 with length 1 ends at tick 2. Nothing is sent at tick 4.
TEST(ClipNotes, NotesSoundForTheirLength) {
    PianoRoll pattern;
    pattern.notes[0][60] = {100, 3};
    pattern.notes[1][64] = {90, 1};
    ClipPlayback clip;
    EXPECT_EQ(play(clip, &pattern, {0, 1, 2, 3, 4}),
              (std::vector<Sent>{{0, 60, 100}, {1, 64, 90}, {2, 64, 0}, {3, 60, 0}}));
}

// At tick 2 the held 60 is ended before the new 60 starts. Its hold is then the new note's length
// of 4, not what was left of the old one.
TEST(ClipNotes, ARetriggeredNoteEndsBeforeItStartsAgain) {
    PianoRoll pattern;
    pattern.notes[0][60] = {100, 10};
    pattern.notes[2][60] = {50, 4};
    ClipPlayback clip;
    EXPECT_EQ(play(clip, &pattern, {0, 1, 2}), (std::vector<Sent>{{0, 60, 100}, {2, 60, 0}, {2, 60, 50}}));
    EXPECT_EQ(clip.holds[0][60], 4);
}

// holds is indexed [track][pitch]. The preset hold on track 1 must survive both loop restarts.
TEST(ClipNotes, TickZeroReleasesEveryHeldNoteOnce) {
    PianoRoll pattern;
    pattern.notes[0][60] = {100, 50};
    pattern.notes[1][72] = {80, 50};
    ClipPlayback clip;
    clip.holds[1][40] = 7; // another track's note is not this clip's to end
    play(clip, &pattern, {0, 1, 2});
    // The song loops: the held notes end, the first row starts again.
    EXPECT_EQ(play(clip, &pattern, {0}), (std::vector<Sent>{{0, 60, 0}, {0, 72, 0}, {0, 60, 100}}));
    // A silenced clip (no pattern) still ends what sounds.
    EXPECT_EQ(play(clip, nullptr, {0}), (std::vector<Sent>{{0, 60, 0}}));
    EXPECT_EQ(clip.holds[1][40], 7);
}

// The cases build tracks as {level, pan, mute, solo}. Pan keeps the near side at full level and
// scales the far side by 1 - |pan|, so pan -0.5 gives left 1 and right 0.5. Any solo silences
// every unsoloed track, and mute beats solo.
TEST(MixerStrip, LevelPanMuteAndSolo) {
    struct Case {
        const char* name;
        void (*set)(SongMixer&);
        int track;
        float left;
        float right;
    };
    const Case cases[] = {
        {"unity", [](SongMixer&) {}, 2, 1, 1},
        {"full right",
         [](SongMixer& m) {
             m.tracks[0] = {0.8f, 1, false, false};
         },
         0, 0, 0.8f},
        {"half left", [](SongMixer& m) { m.tracks[1].pan = -0.5f; }, 1, 1, 0.5f},
        {"muted", [](SongMixer& m) { m.tracks[2].mute = true; }, 2, 0, 0},
        {"drums soloed: synth silent", [](SongMixer& m) { m.tracks[3].solo = true; }, 0, 0, 0},
        {"drums soloed: drums heard",
         [](SongMixer& m) {
             m.tracks[3] = {2, 0, false, true};
         },
         3, 2, 2},
        {"soloed and muted",
         [](SongMixer& m) {
             m.tracks[3] = {1, 0, true, true};
         },
         3, 0, 0},
        {"another soloed and muted",
         [](SongMixer& m) {
             // Track 3 is soloed while muted, and track 1 is still silenced: the solo counts even
             // from a muted track.
             m.tracks[3] = {1, 0, true, true};
         },
         1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongMixer mixer;
        c.set(mixer);
        // Starting away from zero proves that add sums into the running mix instead of overwriting
        // it.
        float left = 0.25f, right = -0.25f; // what other tracks already added
        mixer.add(c.track, 0.5f, 0.5f, left, right);
        EXPECT_FLOAT_EQ(left, 0.25f + 0.5f * c.left);
        EXPECT_FLOAT_EQ(right, -0.25f + 0.5f * c.right);
    }
}

TEST(XYPad, CornerGains) {
    struct Case {
        bool enabled;
        XYPosition position;
        std::array<float, 4> gains;
    };
    // Corners are ordered (-1,-1), (1,-1), (-1,1), (1,1). The centre splits evenly, and a disabled
    // pad gives unity to all four whatever the position.
    const Case cases[] = {
        {true, {-1, -1}, {1, 0, 0, 0}},
        {true, {1, -1}, {0, 1, 0, 0}},
        {true, {-1, 1}, {0, 0, 1, 0}},
        {true, {1, 1}, {0, 0, 0, 1}},
        {true, {0, 0}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {false, {0.3f, -0.7f}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position.x) + ", " + std::to_string(c.position.y));
        SongMixer mixer;
        mixer.xyEnabled = c.enabled;
        const std::array<float, 4> gains = xyTargets(mixer, c.position);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(gains[i], c.gains[i]) << "corner " << i;
    }
}

// positionAt moves in a straight line between recorded points. Tick 48 of 0..192 is a quarter of
// the way, so x = -1 + 0.25*2 = -0.5 and y = 0.5 - 0.25*1 = 0.25. After the last point the
// position holds there. A negative tick, a tick before the first point or an empty motion gives
// the live xyX/xyY.
TEST(XYPad, PositionFollowsTheMotionAndTheLivePadAroundIt) {
    SongMixer curve;
    curve.xyX = 0.3f;
    curve.xyY = -0.2f;
    curve.xyMotion = {{0, -1, 0.5f}, {192, 1, -0.5f}};
    SongMixer late = curve;
    late.xyMotion = {{100, 0.5f, 0.5f}};
    SongMixer none = curve;
    none.xyMotion.clear();
    struct Case {
        const char* name;
        const SongMixer* mixer;
        int tick;
        float x;
        float y;
    };
    const Case cases[] = {
        {"first point", &curve, 0, -1, 0.5f},
        {"halfway", &curve, 96, 0, 0},
        {"a quarter", &curve, 48, -0.5f, 0.25f},
        {"last point", &curve, 192, 1, -0.5f},
        {"after the last point", &curve, 5000, 1, -0.5f},
        {"not running", &curve, -1, 0.3f, -0.2f},
        {"before the first point", &late, 99, 0.3f, -0.2f},
        {"on a single point", &late, 100, 0.5f, 0.5f},
        {"no motion", &none, 50, 0.3f, -0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XYPosition at = c.mixer->positionAt(c.tick);
        EXPECT_FLOAT_EQ(at.x, c.x);
        EXPECT_FLOAT_EQ(at.y, c.y);
    }
}

std::vector<int> ticksOf(const SongMixer& mixer) {
    std::vector<int> ticks;
    for (const XYPoint& p : mixer.xyMotion) ticks.push_back(p.tick);
    return ticks;
}

// Recording takes the live xyX/xyY. At a tick already held it replaces that point (20). At a new
// tick it inserts the point in tick order (4, 15, 30), leaving other points as they were.
TEST(XYPad, RecordingReplacesOrInsertsInOrder) {
    SongMixer mixer;
    mixer.xyMotion = {{10, 0, 0}, {20, 0, 0}};
    mixer.xyX = 0.5f;
    mixer.xyY = -0.5f;
    for (int tick : {20, 15, 4, 30}) EXPECT_TRUE(mixer.recordXY(tick));
    EXPECT_EQ(ticksOf(mixer), (std::vector<int>{4, 10, 15, 20, 30}));
    EXPECT_EQ(mixer.xyMotion[3], (XYPoint{20, 0.5f, -0.5f}));
    EXPECT_EQ(mixer.xyMotion[1], (XYPoint{10, 0, 0}));
}

// The motion is filled to capacity with ticks 0, 2, 4 and so on. The new ticks 7 and 2*capacity
// are refused, while the held tick 8 is overwritten in place and the size does not change.
TEST(XYPad, AFullMotionOnlyTakesTicksItAlreadyHolds) {
    SongMixer mixer;
    for (int tick = 0; tick < static_cast<int>(xyPointCapacity); ++tick)
        mixer.xyMotion.push_back({2 * tick, 0, 0});
    mixer.xyX = 1;
    EXPECT_FALSE(mixer.recordXY(7));
    EXPECT_FALSE(mixer.recordXY(2 * static_cast<int>(xyPointCapacity)));
    EXPECT_EQ(mixer.xyMotion.size(), xyPointCapacity);
    EXPECT_EQ(mixer.xyMotion[3].tick, 6);
    EXPECT_EQ(mixer.xyMotion[4].tick, 8);
    EXPECT_TRUE(mixer.recordXY(8));
    EXPECT_EQ(mixer.xyMotion[4], (XYPoint{8, 1, 0}));
    EXPECT_EQ(mixer.xyMotion.size(), xyPointCapacity);
}

} // namespace
