// The roll's clock and its note order, tick by tick.
#include "sequencer/piano_roll.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Event {
    int tick;
    int pitch;
    int velocity;
    bool operator==(const Event&) const = default;
};

// Calls advance once per tick at 48000 frames a second and records each callback with the index of
// that call; velocity 0 is a note off.
std::vector<Event> play(PianoRoll& roll, int ticks) {
    std::vector<Event> events;
    for (int t = 0; t < ticks; ++t)
        roll.advance(48000, [&](int pitch, int velocity) { events.push_back({t, pitch, velocity}); });
    return events;
}

} // namespace

TEST(PianoRollClock, EveryTickStartsOnTheExactRationalFrameRoundedDown) {
    struct Case {
        int bpm;
        long long bars;
    };
    for (const Case c : {Case{140, 10000}, Case{120, 200}, Case{97, 2000}, Case{240, 500}, Case{40, 100}}) {
        SCOPED_TRACE("bpm " + std::to_string(c.bpm));
        PianoRoll roll;
        roll.bpm = c.bpm;
        roll.start(false);
        long long frame = 0;
        const long long ticks = c.bars * PianoRoll::steps;
        for (long long k = 0; k < ticks; ++k) {
            // Tick k starts at k x (48000 x 60) / (bpm x 48) frames, rounded down.
            const long long exact = k * 48000LL * 60 / (c.bpm * 48LL);
            if (frame != exact) FAIL() << "tick " << k << " at frame " << frame << ", exact " << exact;
            roll.advance(48000, [](int, int) {});
            // After an advance, framesToEvent is the length of the tick just begun.
            frame += roll.framesToEvent;
        }
    }
}

TEST(PianoRollClock, TicksLastFiveHundredFramesAt120AndAlternate428And429At140) {
    PianoRoll roll;
    roll.start(false);
    for (int i = 0; i < 20; ++i) {
        roll.advance(48000, [](int, int) {});
        ASSERT_EQ(roll.framesToEvent, 500);
    }
    roll.bpm = 140;
    roll.start(false);
    int shorter = 0, longer = 0;
    for (int i = 0; i < 7000; ++i) {
        roll.advance(48000, [](int, int) {});
        shorter += roll.framesToEvent == 428;
        longer += roll.framesToEvent == 429;
    }
    EXPECT_EQ(shorter + longer, 7000);
    // 428.571... frames: four in seven ticks are one frame longer.
    EXPECT_EQ(longer, 4000);
}

TEST(PianoRollNotes, EndingNotesAreReleasedBeforeTheSameTicksNoteOnsAndRetriggerSendsOffThenOn) {
    PianoRoll roll;
    roll.notes[0][60] = {100, 1}; // length 1: ends on tick 1
    roll.notes[1][60] = {90, 2};  // starts again on tick 1
    roll.notes[1][64] = {80, 5};
    roll.notes[2][64] = {70, 3}; // retriggers while still sounding
    roll.start(false);
    const std::vector<Event> events = play(roll, 6);
    // Tick 1 ends pitch 60 before starting it again; tick 2's retrigger of 64 restarts its length,
    // so it ends on tick 5 (2 + 3), not 6 (1 + 5); the second pitch-60 note, length 2, ends on
    // tick 3.
    const std::vector<Event> expected = {
        {0, 60, 100}, {1, 60, 0}, {1, 60, 90}, {1, 64, 80}, {2, 64, 0}, {2, 64, 70}, {3, 60, 0}, {5, 64, 0},
    };
    EXPECT_EQ(events, expected);
}

TEST(PianoRollNotes, CountInPlaysNothingThenTickZero) {
    PianoRoll roll;
    roll.countInBars = 2;
    roll.notes[0][48] = {100, 9};
    roll.start(true);
    // Two bars of 192 ticks.
    EXPECT_EQ(roll.countInTicks, 384);
    // 385 calls: 384 silent count-in ticks, then the pattern's tick 0.
    const std::vector<Event> events = play(roll, 385);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (Event{384, 48, 100}));
    EXPECT_EQ(roll.playhead, 0);
}

TEST(PianoRollNotes, StopReleasesWhatSoundsAndALoopWrapsAtTheRollsLength) {
    PianoRoll roll;
    roll.resizeBars(2);
    roll.notes[383][40] = {100, 50}; // still sounding across the wrap
    roll.start(false);
    // Two bars are 384 ticks; 394 calls end on tick 393, which wraps to playhead 9.
    play(roll, 384 + 10);
    EXPECT_EQ(roll.playhead, 9);
    std::vector<int> released;
    roll.stop([&](int pitch, int velocity) {
        EXPECT_EQ(velocity, 0);
        released.push_back(pitch);
    });
    // Only the note started on tick 383 is still sounding, its 50 ticks running past the wrap.
    EXPECT_EQ(released, std::vector<int>{40});
    EXPECT_EQ(roll.playhead, -1);
    EXPECT_FALSE(roll.recording);
}

TEST(PianoRollShape, ResizeHoldsOneToSixtyFourBarsAndMoveEmptiesTheSource) {
    PianoRoll roll;
    // Asks below 1 give 1 and above 64 give 64.
    for (const auto& [asked, bars] : std::vector<std::pair<int, int>>{{0, 1}, {3, 3}, {65, 64}, {-4, 1}}) {
        roll.resizeBars(asked);
        EXPECT_EQ(roll.bars(), bars);
    }
    roll.notes[5][1] = {9, 4};
    PianoRoll moved = std::move(roll);
    EXPECT_EQ(moved.notes[5][1], (PianoRoll::Note{9, 4}));
    EXPECT_TRUE(roll.notes.empty());
    // 9 is the default cell length, the value cleared cells carry in the files.
    EXPECT_EQ(PianoRoll::Note{}.length, 9);
}
