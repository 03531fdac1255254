// The grain generator: a generative phrase player per synth track that walks a scale at random
// with rests, a fixed step length and gate, playing on the engine's grain channel 18, where only
// granular oscillators answer. It remembers its last 16 steps, which can be edited, looped as a
// preview and copied into the piano roll. Plain values; the live generators are in grain_live.
#pragma once

#include <vora/synth.h>

#include <array>
#include <cstdint>
#include <utility>

struct PianoRoll;

constexpr int grainHistorySteps = 16;
constexpr std::array<const char*, 4> grainScaleNames = {"MINOR PENTATONIC", "MAJOR PENTATONIC", "MINOR",
                                                        "MAJOR"};
constexpr std::array<const char*, 4> grainDivisionNames = {"1/16", "1/8", "1/4", "1/2"};

struct GrainGenerator {
    static constexpr int channel = 18;

    struct Step {
        int note = -1;     // -1 for a rest
        int velocity = 0;  // 0 for a rest
        int ticks = 0;     // step length in sequencer ticks (48 per beat)
        int gateTicks = 0; // note length in ticks
        bool muted = false;
        bool operator==(const Step&) const = default;
    };

    int enabled = 0;
    int root = 60;    // 36..84
    int scale = 0;    // 0 minor pentatonic, 1 major pentatonic, 2 minor, 3 major
    int octaves = 2;  // 1..3
    int division = 1; // 0 = 1/16 .. 3 = 1/2
    int probability = 75;
    int gate = 70;  // percent of the step, 5..95
    int spread = 4; // largest step of the walk in degrees, 1..10
    int seed = 1;   // 1..9999
    int until = 0;  // samples until the next action
    int note = -1;  // sounding note
    bool releasePending = false;
    std::uint32_t random = 1;
    int degree = 0;
    std::array<Step, grainHistorySteps> history{};
    unsigned written = 0;
    int tail = 0; // samples of the step left after its note-off

    int stepTicks() const;
    std::uint32_t next();
    void remember(int note, int velocity);
    void clearHistory();
    // Ends a sounding note through play(note, 0) and starts the walk again from the seed.
    template <class Play> void reset(Play&& play) {
        if (note >= 0) play(note, 0);
        releasePending = false;
        until = 0;
        note = -1;
        random = seedState();
        degree = 0;
    }
    // One action: the note-off after the gate, or the next step (rest or note). play(note,
    // velocity 0..127, 0 = off). bpm is the master tempo, rate the sample rate.
    template <class Play> void tick(int bpm, int rate, Play&& play) {
        if (releasePending) {
            if (note >= 0) play(note, 0);
            note = -1;
            releasePending = false;
            until = tail > 1 ? tail : 1;
            return;
        }
        int velocity = 0;
        const int started = takeStep(bpm, rate, velocity);
        if (started >= 0) play(started, velocity);
    }
    template <class Play> void advance(int bpm, int rate, Play&& play) {
        tick(bpm, rate, std::forward<Play>(play));
    }

    // The walk's next step without the sound: moves the degree, remembers the step and sets
    // `until`, `tail`, `note` and `releasePending`. Returns the note to start (velocity in
    // `velocity`) or -1 for a rest, which fills the whole step.
    int takeStep(int bpm, int rate, int& velocity);
    // xorshift32 never leaves a zero state, so a zero seed starts from 1 instead.
    std::uint32_t seedState() const { return seed != 0 ? static_cast<std::uint32_t>(seed) : 1u; }

    // The remembered phrase, oldest first: min(written, 16) steps.
    int phraseLength() const;
    Step& phraseStep(int index);
    const Step& phraseStep(int index) const;
};

// The sound has a granular oscillator for the generator to play.
bool hasGranular(const vora::Preset& sound);

// A copied phrase looping on one track.
struct GrainPreview {
    std::array<GrainGenerator::Step, grainHistorySteps> steps{};
    int track = -1; // -1 = not playing
    int count = 0;
    int index = 0;
    int until = 0;
    int note = -1;
    int tail = 0;

    bool playing() const { return track >= 0; }
    // The action due when `until` reached 0: the note-off after the gate, or the next step.
    // play(note, velocity 0..127, 0 = off) on the preview's track, channel 18.
    template <class Play> void advance(int bpm, int rate, Play&& play);
};

// Samples of `ticks` sequencer ticks (48 per beat) at `bpm` and sample rate `rate`, rounded down
// and at least 1; a tempo below 1 counts as 1.
int grainTickSamples(int ticks, int bpm, int rate);

template <class Play> void GrainPreview::advance(int bpm, int rate, Play&& play) {
    if (note >= 0) {
        play(note, 0);
        note = -1;
        until = tail;
        if (tail > 0) return;
    }
    // An empty or out-of-range phrase still moves on (one sample per empty step) rather than
    // reading outside `steps`.
    const int size = count < 1 ? 1 : count > grainHistorySteps ? grainHistorySteps : count;
    if (index < 0 || index >= size) index = 0;
    const GrainGenerator::Step& step = steps[static_cast<std::size_t>(index)];
    index = (index + 1) % size;
    const int length = grainTickSamples(step.ticks, bpm, rate);
    until = length;
    tail = 0;
    if (step.velocity < 1 || step.muted || step.note < 0 || step.note > 127) return;
    const int gate = grainTickSamples(step.gateTicks, bpm, rate);
    note = step.note;
    until = gate < length ? gate : length;
    tail = length - until;
    play(note, step.velocity > 127 ? 127 : step.velocity);
}

// Copies the generator's phrase into `roll` from the bar holding tick `editTick`. Returns the
// start tick, or -1 when the phrase would run past the roll's 64 bars (nothing changes then).
int copyPhraseIntoRoll(const GrainGenerator& generator, PianoRoll& roll, int editTick);
