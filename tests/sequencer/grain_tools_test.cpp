// The grain generator's walk and timing, its remembered phrase, the phrase preview and the copy
// of a phrase into the piano roll.
#include "sequencer/grain_tools.h"
#include "sequencer/piano_roll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// One call of the advance callback. A velocity of 0 is a note-off, as the gate tests below show.
struct Event {
    int note;
    int velocity;
    bool operator==(const Event&) const = default;
};

// One generator action, what it played and how long it waits afterwards.
struct Action {
    std::vector<Event> events;
    int until;
    bool operator==(const Action&) const = default;
};

// Calls advance once per action and records the events of that call and the `until` left
// afterwards. This works for both GrainGenerator and GrainPreview, since each has advance(bpm,
// rate, callback) and an `until` member.
template <class Player>
std::vector<Action> run(Player& player, int actions, int bpm = 120, int rate = 48000) {
    std::vector<Action> out;
    for (int i = 0; i < actions; ++i) {
        Action action{{}, 0};
        player.advance(bpm, rate, [&](int note, int velocity) { action.events.push_back({note, velocity}); });
        action.until = player.until;
        out.push_back(action);
    }
    return out;
}

// Reads the remembered phrase through phraseStep, from index 0 up to phraseLength() - 1.
std::vector<GrainGenerator::Step> phrase(const GrainGenerator& generator) {
    std::vector<GrainGenerator::Step> steps;
    for (int i = 0; i < generator.phraseLength(); ++i) steps.push_back(generator.phraseStep(i));
    return steps;
}

// Scales 0 and 1 have five degrees per octave and the others seven, which matches the pitch-class
// sets in NotesFollowTheScaleUpward.
int degreesPerOctave(int scale) { return scale < 2 ? 5 : 7; }

} // namespace

TEST(GrainGenerator, TheSameSeedReplaysTheSamePhraseAfterAReset) {
    GrainGenerator generator;
    generator.reset([](int, int) {});
    // The 60 actions cover both note and note-off actions, so the comparison also covers each gate
    // and wait.
    const std::vector<Action> first = run(generator, 60);
    const std::vector<GrainGenerator::Step> firstPhrase = phrase(generator);
    generator.reset([](int, int) {});
    generator.clearHistory();
    EXPECT_EQ(run(generator, 60), first);
    EXPECT_EQ(phrase(generator), firstPhrase);

    // Only the seed changes, and a different seed must give a different run.
    generator.seed = 2;
    generator.reset([](int, int) {});
    generator.clearHistory();
    EXPECT_NE(run(generator, 60), first);
}

TEST(GrainGenerator, ProbabilityZeroOnlyRestsAndHundredNeverRests) {
    for (const int probability : {0, 100}) {
        SCOPED_TRACE("probability " + std::to_string(probability));
        GrainGenerator generator;
        generator.probability = probability;
        generator.reset([](int, int) {});
        int rests = 0;
        int notes = 0;
        for (int i = 0; i < 200; ++i) {
            // The flag is read before the call: an action that begins with a release pending is
            // the note-off half of a step and is skipped, so only step starts are counted.
            const bool release = generator.releasePending;
            Action action{{}, 0};
            generator.advance(120, 48000, [&](int note, int velocity) {
                action.events.push_back({note, velocity});
            });
            if (release) continue;
            if (action.events.empty()) {
                ++rests;
                // At the default eighth note, 120 BPM and 48000 Hz, one step is 48000 × 60 / 120 /
                // 2 = 12000 samples.
                EXPECT_EQ(generator.until, 12000); // the whole step is silence
                EXPECT_FALSE(generator.releasePending);
            } else {
                ++notes;
            }
        }
        EXPECT_EQ(probability == 0 ? notes : rests, 0);
        EXPECT_GT(probability == 0 ? rests : notes, 0);
        // Rests are remembered with velocity 0, so the phrase holds only rests at probability 0
        // and none at 100.
        for (const GrainGenerator::Step& step : phrase(generator))
            EXPECT_EQ(step.velocity == 0, probability == 0);
    }
}

TEST(GrainGenerator, TheWalkStaysInRangeAndMovesAtMostBySpread) {
    for (int scale = 0; scale < 4; ++scale)
        for (int octaves = 1; octaves <= 3; ++octaves)
            for (const int spread : {1, 4, 10}) {
                SCOPED_TRACE("scale " + std::to_string(scale) + " octaves " + std::to_string(octaves) +
                             " spread " + std::to_string(spread));
                GrainGenerator generator;
                generator.scale = scale;
                generator.octaves = octaves;
                generator.spread = spread;
                generator.probability = 100;
                generator.reset([](int, int) {});
                // The highest degree, for example 7 × 3 − 1 = 20 for scale 2 over three octaves.
                const int top = degreesPerOctave(scale) * octaves - 1;
                std::set<int> visited;
                int previous = 0;
                for (int step = 0; step < 3000; ++step) {
                    generator.advance(120, 48000, [](int, int) {});
                    // A release pending right after advance means a note has just started, so
                    // `degree` is the degree that was played. It is compared with the previously
                    // played degree, starting from 0 after reset.
                    if (generator.releasePending) {
                        ASSERT_LE(std::abs(generator.degree - previous), spread);
                        ASSERT_GE(generator.degree, 0);
                        ASSERT_LE(generator.degree, top);
                        visited.insert(generator.degree);
                        previous = generator.degree;
                    }
                }
                // The walk reaches both ends of its range, and every degree in between.
                EXPECT_EQ(static_cast<int>(visited.size()), top + 1);
            }
}

TEST(GrainGenerator, NotesFollowTheScaleUpward) {
    struct Case {
        int scale;
        std::set<int> pitchClasses;
        int highest; // two octaves from root 60
    };
    const std::array<Case, 4> cases = {{
        {0, {0, 3, 5, 7, 10}, 82},
        {1, {0, 2, 4, 7, 9}, 81},
        {2, {0, 2, 3, 5, 7, 8, 10}, 82},
        {3, {0, 2, 4, 5, 7, 9, 11}, 83},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        GrainGenerator generator;
        generator.scale = c.scale;
        generator.probability = 100;
        generator.reset([](int, int) {});
        std::set<int> notes;
        for (int i = 0; i < 3000; ++i) {
            generator.advance(120, 48000, [&](int note, int velocity) {
                // The velocity filter leaves note-offs out.
                if (velocity > 0) notes.insert(note);
            });
        }
        // Each degree is one distinct note: two octaves of the scale, from the root up.
        EXPECT_EQ(static_cast<int>(notes.size()), 2 * degreesPerOctave(c.scale));
        EXPECT_EQ(*notes.begin(), 60);
        // The top note is the last scale degree of the second octave, for example 60 + 12 + 11 =
        // 83 for scale 3.
        EXPECT_EQ(*notes.rbegin(), c.highest);
        // Every collected note is at least 60, so the remainder is never negative.
        for (const int note : notes) EXPECT_TRUE(c.pitchClasses.count((note - 60) % 12)) << note;
    }
}

TEST(GrainGenerator, NotesStopAtTheTopOfTheMidiRange) {
    GrainGenerator generator;
    // With three octaves the walk would reach 120 + 36 without the cap at 127.
    generator.root = 120;
    generator.octaves = 3;
    generator.probability = 100;
    generator.reset([](int, int) {});
    for (const Action& action : run(generator, 400))
        for (const Event& event : action.events) EXPECT_LE(event.note, 127);
}

TEST(GrainGenerator, DefaultSettingsAt120BpmPlayEighthNotesWithTheirGate) {
    GrainGenerator generator;
    generator.reset([](int, int) {});
    int noteSteps = 0;
    int lowest = 128, highest = -1, softest = 128, loudest = -1;
    // Each iteration covers one whole step: a rest, or a note and its note-off taken together.
    for (int i = 0; i < 4000; ++i) {
        std::vector<Event> events;
        generator.advance(120, 48000, [&](int note, int velocity) { events.push_back({note, velocity}); });
        if (events.empty()) {
            ASSERT_EQ(generator.until, 12000);
            continue;
        }
        ASSERT_EQ(events.size(), 1u);
        const Event on = events[0];
        ASSERT_GT(on.velocity, 0);
        // The gate is 70 % of the 12000-sample step: 8400 samples held and 3600 left for the tail.
        ASSERT_EQ(generator.until, 8400);
        ASSERT_EQ(generator.tail, 3600);
        ++noteSteps;
        lowest = std::min(lowest, on.note);
        highest = std::max(highest, on.note);
        softest = std::min(softest, on.velocity);
        loudest = std::max(loudest, on.velocity);
        events.clear();
        generator.advance(120, 48000, [&](int note, int velocity) { events.push_back({note, velocity}); });
        ASSERT_EQ(events, (std::vector<Event>{{on.note, 0}}));
        ASSERT_EQ(generator.until, 3600);
        // The note-off waits out the rest of the step and clears the sounding note.
        ASSERT_EQ(generator.note, -1);
    }
    // 4000 steps at 75 % would give about 3000, and the threshold of 2400 leaves room for chance.
    EXPECT_GT(noteSteps, 2400); // 75 % of the steps play
    EXPECT_EQ(lowest, 60);
    EXPECT_EQ(highest, 82);
    EXPECT_EQ(softest, 65);
    EXPECT_EQ(loudest, 115);
}

TEST(GrainGenerator, StepLengthsFollowDivisionTempoAndRate) {
    struct Case {
        int division, gate, bpm, rate;
        int stepTicks, gateTicks, step, gated;
    };
    // The figures fit step = ticks × rate × 60 / (bpm × 48), truncated, with gated = step × gate /
    // 100 and gateTicks = ticks × gate / 100. For example, 24 × 44100 × 60 / (97 × 48) gives
    // 13639, then 13639 × 5 / 100 gives 681 and 24 × 5 / 100 gives 1.
    const std::array<Case, 9> cases = {{
        {0, 70, 120, 48000, 12, 8, 6000, 4200},
        {1, 70, 120, 48000, 24, 16, 12000, 8400},
        {2, 70, 120, 48000, 48, 33, 24000, 16800},
        {3, 70, 120, 48000, 96, 67, 48000, 33600},
        {1, 5, 97, 44100, 24, 1, 13639, 681},
        {3, 95, 240, 48000, 96, 91, 24000, 22800},
        // S * gate passes the int range at tempo 1: 23,040,000 x 95.
        {3, 95, 1, 192000, 96, 91, 23040000, 21888000},
        // A tempo below 1 counts as 1 rather than dividing by zero.
        {0, 50, 0, 48000, 12, 6, 720000, 360000},
        {0, 50, -5, 48000, 12, 6, 720000, 360000},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE("division " + std::to_string(c.division) + " bpm " + std::to_string(c.bpm));
        GrainGenerator generator;
        generator.division = c.division;
        generator.gate = c.gate;
        generator.probability = 100;
        generator.reset([](int, int) {});
        EXPECT_EQ(generator.stepTicks(), c.stepTicks);
        generator.advance(c.bpm, c.rate, [](int, int) {});
        EXPECT_EQ(generator.until, c.gated);
        EXPECT_EQ(generator.tail, c.step - c.gated);
        EXPECT_EQ(generator.phraseStep(0).ticks, c.stepTicks);
        EXPECT_EQ(generator.phraseStep(0).gateTicks, c.gateTicks);
        // Probability 0 makes the action after the note-off a rest, and a rest waits the whole
        // step.
        generator.probability = 0;
        generator.advance(c.bpm, c.rate, [](int, int) {}); // the note-off
        generator.advance(c.bpm, c.rate, [](int, int) {}); // a rest: the whole step
        EXPECT_EQ(generator.until, c.step);
    }
}

TEST(GrainGenerator, AStepIsNeverShorterThanOneSample) {
    GrainGenerator generator;
    generator.division = 0;
    generator.reset([](int, int) {});
    // At 240 BPM and 10 Hz a 12-tick step is 12 × 10 × 60 / (240 × 48) = 0.625 samples. That
    // truncates to 0, so a floor of one sample must hold.
    for (const Action& action : run(generator, 50, 240, 10)) EXPECT_GE(action.until, 1);
}

TEST(GrainGenerator, OutOfRangeSettingsStayInsideTheTables) {
    struct Case {
        int scale, octaves, division, spread;
    };
    // Values below and above each table, including negative ones, for scale, octaves, division and
    // spread.
    for (const Case c : {Case{-1, 0, -1, 0}, Case{9, 7, 9, 40}, Case{4, -2, 4, -3}}) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        GrainGenerator generator;
        generator.scale = c.scale;
        generator.octaves = c.octaves;
        generator.division = c.division;
        generator.spread = c.spread;
        generator.reset([](int, int) {});
        for (const Action& action : run(generator, 200)) {
            EXPECT_GE(action.until, 1);
            for (const Event& event : action.events) {
                EXPECT_GE(event.note, 0);
                EXPECT_LE(event.note, 127);
            }
        }
        // The division is held to the table, so a step is never shorter than 12 ticks nor longer
        // than 96.
        EXPECT_GE(generator.stepTicks(), 12);
        EXPECT_LE(generator.stepTicks(), 96);
    }
}

TEST(GrainGenerator, ResetReleasesTheSoundingNoteOnceAndRewindsTheWalk) {
    GrainGenerator generator;
    generator.seed = 77;
    generator.probability = 100;
    generator.reset([](int, int) {});
    // With probability 100 the five actions are note, off, note, off, note, so the last one leaves
    // a note sounding.
    const std::vector<Action> first = run(generator, 5); // ends on a sounding note
    ASSERT_GE(generator.note, 0);
    const int sounding = generator.note;

    std::vector<Event> released;
    const auto record = [&](int note, int velocity) { released.push_back({note, velocity}); };
    generator.reset(record);
    // The second reset finds no note left, so exactly one note-off is recorded across both calls.
    generator.reset(record);
    EXPECT_EQ(released, (std::vector<Event>{{sounding, 0}}));
    // Reset puts the random state back to the seed.
    EXPECT_EQ(generator.random, 77u);
    EXPECT_EQ(generator.degree, 0);
    EXPECT_EQ(generator.until, 0);
    EXPECT_EQ(generator.note, -1);
    EXPECT_FALSE(generator.releasePending);
    EXPECT_EQ(run(generator, 5), first); // the next action is a new step, not a stale note-off

    // xorshift would stay at zero forever.
    generator.seed = 0;
    generator.reset([](int, int) {});
    EXPECT_NE(generator.random, 0u);
}

TEST(GrainGenerator, ThePhraseIsTheLastSixteenStepsOldestFirst) {
    for (const int written : {0, 5, 16, 20, 35}) {
        SCOPED_TRACE("written " + std::to_string(written));
        GrainGenerator generator;
        // Velocity 1 + i tells each remembered step apart from its note.
        for (int i = 0; i < written; ++i) generator.remember(i, 1 + i);
        const int length = std::min(written, 16);
        ASSERT_EQ(generator.phraseLength(), length);
        for (int i = 0; i < length; ++i) {
            // With 20 written, for example, the phrase holds notes 4 to 19.
            EXPECT_EQ(generator.phraseStep(i).note, written - length + i);
            EXPECT_EQ(generator.phraseStep(i).velocity, written - length + i + 1);
        }
    }
    GrainGenerator generator;
    for (int i = 0; i < 20; ++i) generator.remember(i, 1);
    generator.clearHistory();
    EXPECT_EQ(generator.written, 0u);
    // Clearing also blanks every ring slot, not just the count.
    for (const GrainGenerator::Step& step : generator.history) EXPECT_EQ(step, GrainGenerator::Step{});
}

TEST(GrainGenerator, RunsOnlyOnHybridSoundsWithAGranularOscillator) {
    struct Case {
        bool hybrid;
        int granularSlot; // -1 = none
        bool expected;
    };
    for (const Case c : {Case{false, -1, false}, Case{false, 0, false}, Case{true, -1, false},
                         Case{true, 0, true}, Case{true, 2, true}}) {
        SCOPED_TRACE("hybrid " + std::to_string(c.hybrid) + " slot " + std::to_string(c.granularSlot));
        vora::Preset sound;
        sound.hybrid = c.hybrid;
        // Oscillator B is analog in every case, so an analog oscillator alone never counts as
        // granular.
        sound.osc[1].source = vora::OscSource::Analog;
        if (c.granularSlot >= 0)
            sound.osc[static_cast<std::size_t>(c.granularSlot)].source = vora::OscSource::Granular;
        EXPECT_EQ(hasGranular(sound), c.expected);
    }
}

namespace {

// Writes each full step straight into the ring at written % grainHistorySteps. This sets ticks,
// gate ticks and the muted flag directly instead of leaving them to the generator's settings.
GrainGenerator phraseOf(const std::vector<GrainGenerator::Step>& steps) {
    GrainGenerator generator;
    for (const GrainGenerator::Step& step : steps) {
        generator.history[generator.written % grainHistorySteps] = step;
        ++generator.written;
    }
    return generator;
}

// Counts every cell with a nonzero velocity; notes are indexed by tick first, then by pitch.
int notesIn(const PianoRoll& roll) {
    int count = 0;
    for (const PianoRoll::Row& row : roll.notes)
        for (const PianoRoll::Note& note : row) count += note.velocity != 0;
    return count;
}

} // namespace

TEST(GrainPhraseCopy, APhrasePastSixtyFourBarsChangesNothing) {
    struct Case {
        int steps;
        int editTick;
        int expected;
    };
    // Half notes (96 ticks) from bar 61: 8 end exactly at the limit (12288), 9 and 16 pass it.
    for (const Case c : {Case{16, 11520, -1}, Case{9, 11520, -1}, Case{9, 11600, -1}, Case{8, 11520, 11520},
                         Case{8, 11700, 11520}}) {
        SCOPED_TRACE(std::to_string(c.steps) + " steps at " + std::to_string(c.editTick));
        GrainGenerator generator = phraseOf(
            std::vector<GrainGenerator::Step>(static_cast<std::size_t>(c.steps), {64, 100, 96, 48, false}));
        PianoRoll roll;
        roll.resizeBars(62);
        roll.notes[11520][64] = {90, 12};
        const PianoRoll before = roll;
        EXPECT_EQ(copyPhraseIntoRoll(generator, roll, c.editTick), c.expected);
        if (c.expected < 0) {
            EXPECT_EQ(roll.notes, before.notes);
        } else {
            // A successful copy grows the roll from 62 bars to the 64 that the phrase needs.
            EXPECT_EQ(roll.bars(), 64);
            EXPECT_EQ(notesIn(roll), c.steps); // the one already at 11520 is kept, not doubled
            EXPECT_EQ(roll.notes[11520][64], (PianoRoll::Note{90, 12}));
        }
    }
}

TEST(GrainPhraseCopy, WritesPlayedStepsFromTheEditedBarAndGrowsTheRoll) {
    using Step = GrainGenerator::Step;
    const std::vector<Step> steps = {
        {60, 100, 24, 16, false}, {-1, 0, 24, 16, false},  {62, 90, 24, 16, true},  {63, 70, 48, 33, false},
        {65, 110, 12, 8, false},  {67, 80, 96, 67, false}, {67, 81, 96, 67, false}, {70, 66, 24, 16, false},
    };
    struct Case {
        int bars;
        int editTick;
        int start;
        int barsAfter;
    };
    // The phrase is 348 ticks long.
    for (const Case c :
         {Case{2, 300, 192, 3}, Case{1, 5000, 0, 2}, Case{1, -40, 0, 2}, Case{8, 1000, 960, 8}}) {
        SCOPED_TRACE("bars " + std::to_string(c.bars) + " edit " + std::to_string(c.editTick));
        PianoRoll roll;
        roll.resizeBars(c.bars);
        // Already there: the same note at the first step's tick keeps its velocity and length.
        roll.notes[static_cast<std::size_t>(c.start)][60] = {40, 5};
        const GrainGenerator generator = phraseOf(steps);
        ASSERT_EQ(copyPhraseIntoRoll(generator, roll, c.editTick), c.start);
        EXPECT_EQ(roll.bars(), c.barsAfter);
        struct Expected {
            int offset, note, velocity, length;
        };
        // The offsets add up the ticks of every earlier step, and the rest and the muted step
        // advance time without writing. The lengths are the gate ticks, and the two 67 notes land
        // in different cells because their ticks differ.
        const std::array<Expected, 6> expected = {{
            {0, 60, 40, 5},
            {72, 63, 70, 33},
            {120, 65, 110, 8},
            {132, 67, 80, 67},
            {228, 67, 81, 67},
            {324, 70, 66, 16},
        }};
        for (const Expected& e : expected) {
            const PianoRoll::Note& note =
                roll.notes[static_cast<std::size_t>(c.start + e.offset)][static_cast<std::size_t>(e.note)];
            EXPECT_EQ(note.velocity, e.velocity) << "offset " << e.offset;
            EXPECT_EQ(note.length, e.length) << "offset " << e.offset;
        }
        EXPECT_EQ(notesIn(roll), static_cast<int>(expected.size())); // no rest, no muted step
    }
}

TEST(GrainPhraseCopy, AFullHistoryCopiesOnlyItsLastSixteenSteps) {
    GrainGenerator generator;
    generator.division = 0; // 12 ticks a step
    // With 20 steps remembered, notes 40 to 59, only 44 to 59 remain, at 12 ticks apart.
    for (int i = 0; i < 20; ++i) generator.remember(40 + i, 100);
    PianoRoll roll;
    ASSERT_EQ(copyPhraseIntoRoll(generator, roll, 0), 0);
    EXPECT_EQ(notesIn(roll), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(roll.notes[static_cast<std::size_t>(12 * i)][44 + i].velocity, 100);
}

TEST(GrainPreview, LoopsThePhraseWithItsGateAndSkipsRestsAndMutedSteps) {
    GrainPreview preview;
    preview.track = 0;
    preview.count = 4;
    // The preview's gate comes from its gate ticks: 16 ticks at 120 BPM is 8000 samples.
    preview.steps[0] = {60, 100, 24, 16, false}; // 12000 samples at 120 BPM, gate 8000
    preview.steps[1] = {-1, 0, 24, 16, false};
    preview.steps[2] = {62, 90, 12, 8, true};
    preview.steps[3] = {64, 70, 12, 12, false}; // gate = step: the note-off starts the next step
    preview.steps[4] = {99, 99, 24, 16, false}; // beyond count: never played
    // After the first step, a loop is five actions; its last one ends the gate-long note and
    // starts the first step again.
    const std::vector<Action> cycle = {
        {{{60, 100}}, 8000}, {{{60, 0}}, 4000},  {{}, 12000},
        {{}, 6000},          {{{64, 70}}, 6000}, {{{64, 0}, {60, 100}}, 8000},
    };
    // One first action and then two full loops of five.
    const std::vector<Action> actions = run(preview, 11);
    ASSERT_EQ(actions.size(), 11u);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE("action " + std::to_string(i));
        // Action 0 matches cycle[0], and every later action i matches cycle[(i − 1) % 5 + 1],
        // which repeats entries 1 to 5.
        EXPECT_EQ(actions[i], cycle[i == 0 ? 0 : (i - 1) % 5 + 1]);
    }
}

TEST(GrainPreview, StepLengthsFollowTempoAndRate) {
    struct Case {
        int bpm, rate, ticks, gateTicks;
        int gate, tail;
    };
    // The same tick formula as the generator's, but applied to the gate ticks separately. For
    // example, 33 × 48000 × 60 / (90 × 48) = 22000, and 48 ticks give 32000, which leaves a tail
    // of 10000.
    const std::array<Case, 5> cases = {{
        {120, 48000, 24, 16, 8000, 4000},
        {90, 48000, 48, 33, 22000, 10000},
        {120, 44100, 24, 16, 7350, 3675},
        {1, 192000, 96, 91, 21840000, 1200000}, // ticks * rate * 60 passes the int range
        {0, 48000, 12, 6, 360000, 360000},      // tempo 0 counts as 1
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE("bpm " + std::to_string(c.bpm) + " rate " + std::to_string(c.rate));
        GrainPreview preview;
        preview.track = 1;
        preview.count = 1;
        preview.steps[0] = {72, 100, c.ticks, c.gateTicks, false};
        preview.advance(c.bpm, c.rate, [](int, int) {});
        EXPECT_EQ(preview.until, c.gate);
        EXPECT_EQ(preview.tail, c.tail);
    }
}

TEST(GrainPreview, AnEmptyPreviewNeitherDividesByZeroNorStalls) {
    GrainPreview preview;
    preview.track = 0;
    // No steps are set, so every action plays nothing yet still waits at least one sample, and a
    // caller looping on `until` keeps moving.
    for (const Action& action : run(preview, 3)) {
        EXPECT_TRUE(action.events.empty());
        EXPECT_GE(action.until, 1);
    }
}
