#include "sequencer/grain_tools.h"

#include "sequencer/piano_roll.h"

#include <algorithm>
#include <climits>

namespace {

struct GrainScale {
    int degrees; // per octave
    std::array<int, 7> semitones;
};

// Semitones above the root, in the order of grainScaleNames.
constexpr std::array<GrainScale, 4> grainScales = {{
    {5, {0, 3, 5, 7, 10}},
    {5, {0, 2, 4, 7, 9}},
    {7, {0, 2, 3, 5, 7, 8, 10}},
    {7, {0, 2, 4, 5, 7, 9, 11}},
}};
static_assert(grainScales.size() == grainScaleNames.size());

// A beat lasts 60 / bpm seconds and the steps 1/16 .. 1/2 are 1/4 .. 2 beats, so a step is
// d * rate / bpm samples with these d.
constexpr std::array<long long, 4> divisionSeconds = {15, 30, 60, 120};

// The settings come from the page and from project files; the ones that index tables or bound
// the walk are held to their ranges here so that a stray value cannot read past a table.
int clampedDivision(int division) { return std::clamp(division, 0, 3); }

int toInt(long long value) { return static_cast<int>(std::clamp<long long>(value, 0, INT_MAX)); }

// Unsigned arithmetic keeps any index inside the ring.
std::size_t phraseSlot(unsigned written, int length, int index) {
    return (written - static_cast<unsigned>(length) + static_cast<unsigned>(index)) % grainHistorySteps;
}

} // namespace

int GrainGenerator::stepTicks() const { return 12 << clampedDivision(division); }

std::uint32_t GrainGenerator::next() {
    std::uint32_t x = random;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random = x;
    return x;
}

void GrainGenerator::remember(int stepNote, int velocity) {
    const int ticks = stepTicks();
    const int gateTicks = std::max(ticks * std::clamp(gate, 0, 100) / 100, 1);
    history[written % grainHistorySteps] = {stepNote, velocity, ticks, gateTicks, false};
    ++written;
}

void GrainGenerator::clearHistory() {
    history.fill(Step{});
    written = 0;
}

int GrainGenerator::takeStep(int bpm, int rate, int& velocity) {
    const GrainScale& table = grainScales[static_cast<std::size_t>(std::clamp(scale, 0, 3))];
    const int length = table.degrees;
    const int top = length * std::clamp(octaves, 1, 3) - 1;
    const int reach = std::clamp(spread, 1, 10);
    const int move = static_cast<int>(next() % static_cast<std::uint32_t>(2 * reach + 1)) - reach;
    degree = std::clamp(degree + move, 0, top);

    // 64-bit: d * rate alone passes the int range for rates above about 17.9 MHz, and S * gate
    // does at tempo 1 and 192 kHz (23,040,000 x 95). A step is at least one sample so that a
    // tiny rate never asks for an action every zero samples.
    const long long step = std::max(
        divisionSeconds[static_cast<std::size_t>(clampedDivision(division))] * rate / std::max(bpm, 1), 1LL);
    until = toInt(step);

    if (next() % 100 >= static_cast<std::uint32_t>(std::clamp(probability, 0, 100))) {
        remember(-1, 0);
        velocity = 0;
        return -1;
    }
    const std::uint32_t r3 = next();
    note = std::clamp(
        root + table.semitones[static_cast<std::size_t>(degree % length)] + 12 * (degree / length), 0, 127);
    velocity = 65 + static_cast<int>(r3 % 51);
    remember(note, velocity);
    const long long gated = std::max(step * std::clamp(gate, 0, 100) / 100, 1LL);
    until = toInt(gated);
    tail = toInt(step - gated);
    releasePending = true;
    return note;
}

int GrainGenerator::phraseLength() const { return static_cast<int>(std::min(written, 16u)); }

GrainGenerator::Step& GrainGenerator::phraseStep(int index) {
    return history[phraseSlot(written, phraseLength(), index)];
}

const GrainGenerator::Step& GrainGenerator::phraseStep(int index) const {
    return history[phraseSlot(written, phraseLength(), index)];
}

bool hasGranular(const vora::Preset& sound) {
    return sound.hybrid &&
           std::any_of(sound.osc.begin(), sound.osc.end(), [](const vora::HybridOscillator& osc) {
               return osc.source == vora::OscSource::Granular;
           });
}

int grainTickSamples(int ticks, int bpm, int rate) {
    // ticks * rate * 60 reaches 1.1e9 for a half note at 192 kHz: kept in 64-bit.
    const long long divisor = static_cast<long long>(std::max(bpm, 1)) * 48;
    return std::max(toInt(static_cast<long long>(ticks) * rate * 60 / divisor), 1);
}

int copyPhraseIntoRoll(const GrainGenerator& generator, PianoRoll& roll, int editTick) {
    const int steps = PianoRoll::steps;
    const int start = std::clamp(editTick, 0, std::max(roll.ticks() - 1, 0)) / steps * steps;
    const int count = generator.phraseLength();
    long long end = start;
    for (int i = 0; i < count; ++i) end += std::max(generator.phraseStep(i).ticks, 0);
    if (end > static_cast<long long>(PianoRoll::maxBars) * steps) return -1;
    if (roll.ticks() < end) roll.resizeBars(std::max(static_cast<int>((end + steps - 1) / steps), 1));

    int t = start;
    for (int i = 0; i < count; ++i) {
        const GrainGenerator::Step& step = generator.phraseStep(i);
        if (step.velocity > 0 && !step.muted && step.note >= 0 && step.note < PianoRoll::pitches &&
            t < roll.ticks()) {
            PianoRoll::Note& cell =
                roll.notes[static_cast<std::size_t>(t)][static_cast<std::size_t>(step.note)];
            if (cell.velocity == 0) {
                cell.velocity = static_cast<std::uint8_t>(std::min(step.velocity, 127));
                cell.length = static_cast<std::uint16_t>(std::clamp(step.gateTicks, 1, 65535));
            }
        }
        t += std::max(step.ticks, 0);
    }
    return start;
}
