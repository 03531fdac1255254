// Arpeggiator: the twenty figures as note sequences, step timing in samples, gate lengths,
// stopping and restarting, latch, and the key list's limits.
#include <vora/arpeggiator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace vora {
namespace {

using Notes = std::vector<unsigned>; // one step's notes; empty = rest

// Joins each step's notes with "+", writes a rest as "." and ends every step with a space, so
// {{60, 64}, {}} becomes "60+64 . ". Comparing these strings shows the whole sequence when a case
// fails.
std::string describe(const std::vector<Notes>& steps) {
    std::string out;
    for (const Notes& step : steps) {
        if (step.empty()) out += ".";
        for (std::size_t i = 0; i < step.size(); ++i) out += (i ? "+" : "") + std::to_string(step[i]);
        out += " ";
    }
    return out;
}

// The defaults the tests rely on: figure 0, grid 6 (a 1/16 step, 6000 samples at 120 BPM and 48
// kHz, as the timing cases show), one octave, gate 0.6 and latch off.
struct Settings {
    unsigned figure = 0;
    unsigned grid = 6;
    unsigned octaves = 1;
    float gate = 0.6f;
    bool latch = false;
    float tempo = 120;
    float rate = 48000;
};

// Always ticks with the arpeggiator enabled; the disabling test calls Arpeggiator::tick itself to
// pass false.
Arpeggiator::Event tick(Arpeggiator& arp, const Settings& s) {
    return arp.tick(true, s.figure, s.grid, s.octaves, s.gate, s.latch, s.tempo, s.rate);
}

// Only the first count entries of notes are valid; a tick that starts nothing has count 0 and
// gives an empty step.
Notes notesOf(const Arpeggiator::Event& e) { return Notes(e.notes.begin(), e.notes.begin() + e.count); }

// Plays `count` steps (grid 6 at 120 BPM and 4800 Hz: 600 samples per step) and returns what
// each step started. Fails if a note starts between steps.
std::vector<Notes> playSteps(Arpeggiator& arp, unsigned figure, unsigned octaves, int count) {
    // The step length is 4800 * 60 / 120 / 4 = 600 samples. The loop expects a step to start on
    // the first tick and then every 600 ticks, with each step's first tick also carrying a
    // release.
    Settings s;
    s.figure = figure;
    s.octaves = octaves;
    s.rate = 4800;
    std::vector<Notes> steps;
    for (int i = 0; i < count; ++i) {
        const Arpeggiator::Event first = tick(arp, s);
        EXPECT_TRUE(first.release) << "every step ends the previous note";
        steps.push_back(notesOf(first));
        for (int k = 1; k < 600; ++k) {
            if (tick(arp, s).count != 0) ADD_FAILURE() << "note between steps at step " << i;
        }
    }
    return steps;
}

// Velocity 1 on channel 0, in the given order; that order matters to figure 4, which plays keys as
// pressed.
void pressAll(Arpeggiator& arp, const std::vector<unsigned>& keys) {
    for (unsigned note : keys) arp.press(note, 1, 0, false);
}

// ---------------------------------------------------------------------------------------------
// Figures

struct FigureCase {
    unsigned figure;
    std::vector<unsigned> keys; // in the order pressed
    unsigned octaves;
    // One entry per step; its size also sets how many steps are played.
    std::vector<Notes> expected;
};

TEST(Arpeggiator, FiguresPlayTheirNoteSequences) {
    const std::vector<unsigned> cEG{67, 60, 64}; // pressed out of order: only figure 4 keeps it
    const std::vector<unsigned> fourKeys{60, 62, 64, 65};
    // Worked case: figure 0 over cEG at two octaves sorts the keys (60, 64, 67), adds 72, 76, 79
    // and wraps to 60. With {120, 125}, the second octave's 132 and 137 both become 127. Here,
    // octaves 0 plays like 1, and octaves 9 stops at 103, four octaves, before wrapping.
    const FigureCase cases[] = {
        {0, cEG, 1, {{60}, {64}, {67}, {60}, {64}}},
        {0, cEG, 2, {{60}, {64}, {67}, {72}, {76}, {79}, {60}}},
        {0, {120, 125}, 2, {{120}, {125}, {127}, {127}, {120}}}, // above 127 plays 127
        {1, {60, 64}, 1, {{64}, {60}, {64}, {60}}},
        {1, cEG, 2, {{79}, {76}, {72}, {67}, {64}, {60}, {79}}},
        {2, cEG, 2, {{60}, {64}, {67}, {72}, {76}, {79}, {76}, {72}, {67}, {64}, {60}, {64}}},
        {2, {60}, 1, {{60}, {60}, {60}}},
        {3, cEG, 1, {{67}, {64}, {60}, {64}, {67}, {64}, {60}}},
        {4, cEG, 1, {{67}, {60}, {64}, {67}}},
        {4, cEG, 2, {{67}, {60}, {64}, {79}, {72}, {76}, {67}}},
        {6, cEG, 2, {{60}, {79}, {64}, {76}, {67}, {72}, {60}}},
        {6, cEG, 1, {{60}, {67}, {64}, {60}}},
        {7, cEG, 2, {{67}, {72}, {64}, {76}, {60}, {79}, {67}}},
        {8, cEG, 1, {{60}, {64}, {60}, {67}, {60}, {64}}},
        {8, {60}, 1, {{60}, {60}, {60}, {60}}}, // one note: never a note outside the pattern
        {9, cEG, 1, {{67}, {64}, {67}, {60}, {67}, {64}}},
        {9, {60}, 1, {{60}, {60}, {60}}},
        {10, cEG, 1, {{60}, {67}, {64}, {60}}},
        {10, cEG, 2, {{60}, {67}, {76}, {60}}},
        {11, cEG, 2, {{60}, {67}, {76}, {64}, {72}, {79}, {67}, {76}}},
        {12, cEG, 2, {{60}, {72}, {64}, {76}, {67}, {79}, {60}}},
        {12, cEG, 1, {{60}, {60}, {64}, {64}, {67}, {67}}},
        {13, cEG, 1, {{60}, {71}, {67}, {67}, {64}, {74}}},
        {14, {65, 60, 67, 62, 64}, 2, {{60, 62, 64, 65, 67, 72, 74, 76}, {60, 62, 64, 65, 67, 72, 74, 76}}},
        {14, cEG, 1, {{60, 64, 67}, {60, 64, 67}}},
        {15, fourKeys, 1, {{60}, {}, {}, {65}, {}, {}, {64}, {}, {60}, {}, {}, {65}, {}, {}, {64}, {}, {60}}},
        {16, fourKeys, 1, {{60}, {}, {64}, {}, {60}, {62}, {}, {65}, {60}, {}, {64}}},
        {18, cEG, 1, {{60}, {60}, {64}, {64}, {67}, {67}, {60}}},
        {20, cEG, 1, {{60}, {64}, {67}, {60}}},
        {1000, cEG, 1, {{60}, {64}, {67}}},
        {0, cEG, 9, {{60}, {64}, {67}, {72}, {76}, {79}, {84}, {88}, {91}, {96}, {100}, {103}, {60}}},
        {0, cEG, 0, {{60}, {64}, {67}, {60}}},
    };
    // Each case builds a fresh arpeggiator, so it starts from the first pattern note with no
    // earlier position carried over.
    for (const FigureCase& c : cases) {
        SCOPED_TRACE("figure " + std::to_string(c.figure) + ", " + std::to_string(c.keys.size()) + " keys, " +
                     std::to_string(c.octaves) + " octaves");
        Arpeggiator arp;
        pressAll(arp, c.keys);
        const auto steps = playSteps(arp, c.figure, c.octaves, static_cast<int>(c.expected.size()));
        EXPECT_EQ(describe(steps), describe(c.expected));
    }
}

// Figures 5, 17 and 19 draw from the arpeggiator's own generator: the same start gives the
// same sequence, and every note lies in the pattern.
TEST(Arpeggiator, RandomFiguresStayInThePatternAndRepeatFromTheSameStart) {
    const std::vector<unsigned> keys{60, 64, 67};
    // The three keys over two octaves: the only notes a random figure may play.
    const std::set<unsigned> pattern{60, 64, 67, 72, 76, 79};
    for (unsigned figure : {5u, 17u, 19u}) {
        SCOPED_TRACE("figure " + std::to_string(figure));
        // Two fresh arpeggiators start from the same generator state, so their 200 steps must
        // match.
        Arpeggiator a, b;
        pressAll(a, keys);
        pressAll(b, keys);
        const auto first = playSteps(a, figure, 2, 200);
        EXPECT_EQ(describe(first), describe(playSteps(b, figure, 2, 200)));
        std::set<unsigned> seen;
        for (const Notes& step : first) {
            // A random figure plays one note per step, never a chord or a rest.
            ASSERT_EQ(step.size(), 1u);
            ASSERT_TRUE(pattern.count(step[0])) << step[0];
            seen.insert(step[0]);
        }
        EXPECT_EQ(seen, pattern) << "200 random steps should reach every pattern note";
    }
}

TEST(Arpeggiator, RandomWalkMovesAtMostOneNote) {
    const std::vector<unsigned> pattern{60, 64, 67, 72, 76, 79};
    Arpeggiator arp;
    pressAll(arp, {60, 64, 67});
    const auto steps = playSteps(arp, 17, 2, 300);
    std::set<int> moves;
    for (std::size_t i = 1; i < steps.size(); ++i) {
        const auto from = std::find(pattern.begin(), pattern.end(), steps[i - 1][0]) - pattern.begin();
        const auto to = std::find(pattern.begin(), pattern.end(), steps[i][0]) - pattern.begin();
        // Adding 6 keeps the difference non-negative before the modulo: 1 is a step up, 5 a step
        // down, 0 staying. From 79 (index 5) to 60 (index 0) gives (0 - 5 + 6) % 6 = 1, so the
        // walk may wrap around the pattern's ends.
        const int move = static_cast<int>((to - from + 6) % 6);
        ASSERT_TRUE(move == 0 || move == 1 || move == 5) << "step " << i << ": " << from << " -> " << to;
        moves.insert(move);
    }
    EXPECT_EQ(moves.size(), 3u) << "down, stay and up should all occur";
}

TEST(Arpeggiator, NotesCarryTheirKeysVelocity) {
    Arpeggiator arp;
    arp.press(60, 0.3f, 0, false);
    arp.press(64, 0.5f, 0, false);
    arp.press(60, 0.9f, 0, false); // a second press updates the velocity
    // Figure 14 plays all keys as one chord in note order, so velocity[0] belongs to 60 and
    // velocity[1] to 64.
    Settings s;
    s.figure = 14;
    const Arpeggiator::Event e = tick(arp, s);
    ASSERT_EQ(e.count, 2u);
    EXPECT_FLOAT_EQ(e.velocity[0], 0.9f);
    EXPECT_FLOAT_EQ(e.velocity[1], 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Timing

// Sample indices of note starts and of releases that start nothing (gate ends).
struct Trace {
    std::vector<long> starts;
    std::vector<long> gateEnds;
};

// The loop index is the sample number. A tick that starts notes counts as a start even though it
// also releases; only a release that starts nothing counts as a gate end.
Trace run(Arpeggiator& arp, const Settings& s, long samples) {
    Trace t;
    for (long i = 0; i < samples; ++i) {
        const Arpeggiator::Event e = tick(arp, s);
        if (e.count > 0)
            t.starts.push_back(i);
        else if (e.release)
            t.gateEnds.push_back(i);
    }
    return t;
}

TEST(Arpeggiator, StepLengthFollowsGridAndTempo) {
    struct Case {
        unsigned grid;
        float tempo;
        float rate;
        double spacing;
    };
    // Spacings follow from a quarter of 48000 * 60 / 120 = 24000 samples: grid 6 is a quarter of
    // that (6000), the triplet two thirds of it (4000), the dotted one and a half times it (9000).
    // At 44100 Hz the quarter is 22050, so a 1/16 step is 5512.5.
    const Case cases[] = {
        {6, 120, 48000, 6000},  // 1/16
        {7, 120, 48000, 4000},  // 1/16 triplet
        {8, 120, 48000, 9000},  // dotted 1/16
        {0, 120, 48000, 24000}, // 1/4
        {3, 120, 48000, 12000}, // 1/8
        {12, 120, 48000, 1500}, // 1/64
        {14, 120, 48000, 2250}, // dotted 1/64
        {17, 120, 48000, 2250}, // past 14 the length stays at 1/64, dotted by 17 mod 3
        {6, 300, 48000, 3000},  // tempo held at 240
        {6, 10, 48000, 18000},  // tempo held at 40
        {6, 120, 44100, 5512.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("grid " + std::to_string(c.grid) + " tempo " + std::to_string(c.tempo) + " rate " +
                     std::to_string(c.rate));
        Arpeggiator arp;
        arp.press(60, 1, 0, false);
        Settings s;
        s.grid = c.grid;
        s.tempo = c.tempo;
        s.rate = c.rate;
        // Six spacings plus a few samples take in exactly the starts k = 0 to 6.
        const Trace t = run(arp, s, static_cast<long>(c.spacing * 6) + 10);
        ASSERT_EQ(t.starts.size(), 7u);
        for (std::size_t k = 0; k < t.starts.size(); ++k) {
            // A step starts on the first sample at or after k step lengths, so a fractional
            // length never accumulates rounding.
            EXPECT_GE(static_cast<double>(t.starts[k]), c.spacing * k) << k;
            // With a spacing of 5512.5, step 1 must land on sample 5513: the first whole sample at
            // or past 5512.5.
            EXPECT_LT(static_cast<double>(t.starts[k]), c.spacing * k + 1) << k;
        }
    }
}

TEST(Arpeggiator, FractionalStepsDoNotDrift) {
    Arpeggiator arp;
    arp.press(60, 1, 0, false);
    Settings s;
    s.tempo = 133; // 5413.53... samples per step
    // 48000 * 60 / 133 / 4 is about 5413.53 samples.
    const double spacing = 48000.0 * 60 / 133 / 4;
    const Trace t = run(arp, s, 48000 * 20);
    ASSERT_GT(t.starts.size(), 170u);
    // Step 133 falls exactly on sample 720000, where summed lengths could land a hair late.
    for (std::size_t k = 0; k < t.starts.size(); ++k) {
        // The small epsilon keeps an exact product such as 133 * spacing = 720000 from rounding up
        // to 720001 through floating-point error.
        ASSERT_EQ(t.starts[k], static_cast<long>(std::ceil(spacing * k - 1e-6))) << k;
    }
}

TEST(Arpeggiator, GateSetsNoteLengthWithinLimits) {
    struct Case {
        float gate;
        long length;
    };
    // Lengths are gate times 6000: 0.6 gives 3600 and 0.25 gives 1500. Gates 1 and 0.98 both give
    // 5880, so the gate is held at 0.98; 0.01 gives 300, which is 0.05 of the step.
    const Case cases[] = {{0.6f, 3600}, {1, 5880}, {0.98f, 5880}, {0.01f, 300}, {0.25f, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE("gate " + std::to_string(c.gate));
        Arpeggiator arp;
        arp.press(60, 1, 0, false);
        Settings s;
        s.gate = c.gate;
        // 12001 samples take in the third start at 12000 but not its gate end.
        const Trace t = run(arp, s, 12001);
        EXPECT_EQ(t.starts, (std::vector<long>{0, 6000, 12000}));
        EXPECT_EQ(t.gateEnds, (std::vector<long>{c.length, 6000 + c.length}));
    }
}

TEST(Arpeggiator, ReleasingAllKeysStopsAtOnceAndNextKeyStartsAtOnce) {
    Arpeggiator arp;
    Settings s;
    arp.press(60, 1, 0, false);
    arp.press(64, 1, 0, false);
    // The first note's gate end at 3600 is in gateEnds; only the starts are checked here.
    Trace t = run(arp, s, 7000); // steps at 0 and 6000, the second note still sounding
    EXPECT_EQ(t.starts, (std::vector<long>{0, 6000}));

    arp.release(60, 0, false);
    arp.release(64, 0, false);
    EXPECT_EQ(arp.size(), 0u);
    EXPECT_TRUE(tick(arp, s).release) << "the sounding note ends on the next sample";
    t = run(arp, s, 10000);
    EXPECT_TRUE(t.starts.empty());
    EXPECT_TRUE(t.gateEnds.empty());

    arp.press(67, 1, 0, false);
    const Arpeggiator::Event e = tick(arp, s);
    EXPECT_EQ(notesOf(e), Notes{67}) << "a new key starts without waiting for the old grid";
    t = run(arp, s, 6000);
    // After the tick that started 67, run counts from 0 again, so the next step, 6000 samples
    // after the new key, is reported at 5999.
    EXPECT_EQ(t.starts, (std::vector<long>{5999})) << "and sets up a new grid from there";
}

TEST(Arpeggiator, ReleaseAfterGateEndSendsNothingMore) {
    Arpeggiator arp;
    Settings s;
    arp.press(60, 1, 0, false);
    // With the default gate of 0.6, the note already ended at sample 3600.
    run(arp, s, 4000); // gate ended at 3600
    arp.release(60, 0, false);
    // The note ended with its gate, so releasing the key sends no second release.
    EXPECT_FALSE(tick(arp, s).release);
}

TEST(Arpeggiator, DisablingReleasesOnceAndEnablingRestartsThePattern) {
    Arpeggiator arp;
    Settings s;
    pressAll(arp, {60, 64, 67});
    run(arp, s, 7000); // 60, then 64
    // The first disabled tick ends the sounding 64; the second finds nothing to end.
    EXPECT_TRUE(arp.tick(false, 0, 6, 1, 0.6f, false, 120, 48000).release);
    EXPECT_FALSE(arp.tick(false, 0, 6, 1, 0.6f, false, 120, 48000).release);
    EXPECT_EQ(notesOf(tick(arp, s)), Notes{60}) << "the pattern starts again at its first note";
}

// ---------------------------------------------------------------------------------------------
// Key list and latch

TEST(Arpeggiator, LatchKeepsReleasedChordUntilANewChordStarts) {
    Arpeggiator arp;
    Settings s;
    s.latch = true;
    arp.press(60, 1, 0, true);
    arp.press(64, 1, 0, true);
    // Released with the last argument true, the keys leave held() false but stay in the list.
    arp.release(60, 0, true);
    arp.release(64, 0, true);
    EXPECT_FALSE(arp.held());
    EXPECT_EQ(arp.size(), 2u);
    Trace t = run(arp, s, 12001);
    EXPECT_EQ(t.starts.size(), 3u) << "the latched chord keeps playing";

    arp.press(67, 1, 0, true); // no key down: a new chord replaces the latched one
    arp.press(72, 1, 0, true); // 67 is down: added to the chord
    ASSERT_EQ(arp.size(), 2u);
    EXPECT_EQ(arp.key(0).note, 67u);
    EXPECT_EQ(arp.key(1).note, 72u);
}

TEST(Arpeggiator, SwitchingLatchOffDropsKeysNoLongerDown) {
    Arpeggiator arp;
    Settings s;
    s.latch = true;
    arp.press(60, 1, 0, true);
    arp.press(64, 1, 0, true);
    arp.press(67, 1, 0, true);
    arp.release(60, 0, true);
    arp.release(67, 0, true);
    // While latch is on, the released 60 and 67 stay in the list.
    tick(arp, s);
    EXPECT_EQ(arp.size(), 3u);
    s.latch = false;
    // The tick that sees latch off drops the released keys and keeps 64, which is still down.
    tick(arp, s);
    ASSERT_EQ(arp.size(), 1u);
    EXPECT_EQ(arp.key(0).note, 64u);
}

TEST(Arpeggiator, PedalHeldKeysLeaveOnPedalUp) {
    Arpeggiator arp;
    arp.press(60, 1, 2, false);
    arp.press(64, 1, 3, false);
    arp.press(67, 1, 2, false);
    // With the last argument true the release keeps the key in the list, as under a held pedal.
    arp.release(60, 2, true); // pedal down on channel 2
    arp.release(64, 3, true);
    EXPECT_EQ(arp.size(), 3u);
    // Drops only channel 2's keys released under the pedal: 60 goes, while 67, still down, stays.
    arp.releaseSustained(2);
    ASSERT_EQ(arp.size(), 2u);
    EXPECT_EQ(arp.key(0).note, 64u) << "keys keep their order";
    EXPECT_EQ(arp.key(1).note, 67u);
    // Drops every key of channel 3, so 64 goes though it was never released by the pedal.
    arp.clearChannel(3);
    ASSERT_EQ(arp.size(), 1u);
    EXPECT_EQ(arp.key(0).note, 67u);
}

// A key is a note on a channel: a second press of the same pair raises its count, and each release
// lowers it, removing the key only at zero.
TEST(Arpeggiator, KeyCountsAndChannels) {
    Arpeggiator arp;
    arp.press(60, 1, 0, false);
    arp.press(60, 1, 0, false);
    arp.press(60, 1, 1, false); // another channel: another key
    ASSERT_EQ(arp.size(), 2u);
    EXPECT_EQ(arp.key(0).count, 2u);
    arp.release(60, 0, false);
    EXPECT_EQ(arp.size(), 2u);
    EXPECT_TRUE(arp.held());
    arp.release(60, 0, false);
    ASSERT_EQ(arp.size(), 1u);
    EXPECT_EQ(arp.key(0).ch, 1u);
    arp.release(61, 1, false); // not in the list
    EXPECT_EQ(arp.size(), 1u);
}

TEST(Arpeggiator, KeyListHoldsSixtyFourKeys) {
    Arpeggiator arp;
    for (unsigned k = 0; k < 64; ++k) arp.press(k, 1, 0, false);
    // The list is full, so this 65th distinct key is not stored.
    arp.press(100, 1, 0, false);
    EXPECT_EQ(arp.size(), 64u);
    for (unsigned i = 0; i < arp.size(); ++i) EXPECT_NE(arp.key(i).note, 100u);
    arp.press(5, 1, 0, false); // a key already stored still counts
    EXPECT_EQ(arp.key(5).count, 2u);

    arp.press(128, 1, 1, false);
    arp.press(60, 1, 80, false);
    // With the list full, note 128 and channel 80 leave its size unchanged.
    EXPECT_EQ(arp.size(), 64u);
}

TEST(Arpeggiator, ResetEmptiesAndStopsButKeepsRandomState) {
    Arpeggiator fresh, used;
    fresh.rnd();
    const auto second = fresh.rnd();
    used.press(60, 1, 0, true);
    used.rnd();
    // reset empties the key list but leaves the generator where it was: used's next draw matches
    // fresh's second draw.
    used.reset();
    EXPECT_EQ(used.size(), 0u);
    EXPECT_EQ(used.rnd(), second);
    // Stopped: the first enabled tick with keys plays at once from the first pattern note.
    pressAll(used, {60, 64});
    // Settings{} ticks enabled with figure 0, so the first pattern note, 60, plays on this very
    // tick.
    EXPECT_EQ(notesOf(tick(used, Settings{})), Notes{60});
}

} // namespace
} // namespace vora
