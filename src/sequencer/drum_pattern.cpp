/*
 * Builds the six built-in drum beats and turns old sixteen-step masks into tick-level step sets.
 * Each factory beat is stored as one sixteen-character lane per part. laneMask turns a lane into a
 * 16-bit mask, and legacyDrumSteps spreads that mask onto ticks 12 apart. factoryDrums then puts
 * hits, downbeat accents, levels and pans together into a pattern. The part names shown to the
 * user are also defined here, in DrumPart order.
 */
#include "sequencer/drum_pattern.h"

#include <algorithm>
#include <cstddef>

const std::array<const char*, drumParts> drumNames = {"KICK", "SNARE", "CH",  "OH",
                                                      "CLAP", "RIM",   "TOM", "CYMB"};

namespace {

// A sixteenth of a bar in ticks: the step of the old masks and of the factory beats.
constexpr int legacyStepTicks = 12;
// 16 steps × 12 ticks is 192 ticks, one whole bar, so an old mask only ever fills the first bar.
constexpr int legacySteps = 16;

struct FactoryBeat {
    std::array<std::string_view, drumParts> lanes; // 'x' = a hit on that sixteenth
};

constexpr std::array<FactoryBeat, factoryDrumCount> factoryBeats = {{
    {{"x...x...x...x...", "....x.......x...", "x.x.x.x.x.x.x.x.", "..x...x...x...x.", "....x.......x...",
      "................", "...........x....", "................"}},
    {{"x..x....x.....x.", "....x.......x...", "x.x.x.x.x.x.x.x.", "......x.........", "....x...........",
      "...........x....", ".........x...x..", "...............x"}},
    {{"x.......x...x...", "....x.......x...", "x.xxx.xxx.xxx.xx", "......x.......x.", "............x...",
      ".........x......", "...x.......x....", "x..............."}},
    {{"x.....x.x.......", "............x...", "x..x..x.x..x..x.", "...........x....", "............x...",
      ".......x........", ".x...........x..", "................"}},
    {{"x..x....x...x...", "....x.......x...", "xxxxxxxxxxxxxxxx", ".......x.......x", "....x...........",
      "...............x", "...x.......x....", "x..............."}},
    {{"x.......x.x.....", "....x.......x...", "x.xxx.x.x.x.x.x.", ".........x......", "............x...",
      "..x.............", "......x.......x.", "................"}},
}};

// The downbeat of each quarter (steps 1, 5, 9 and 13) is accented wherever it has a hit.
constexpr std::uint16_t factoryAccentMask = 0x1111;

constexpr std::array<float, drumParts> factoryLevels = {0.9f,  0.72f, 0.38f, 0.38f,
                                                        0.38f, 0.38f, 0.38f, 0.38f};
constexpr std::array<float, drumParts> factoryPans = {0, 0, -0.24f, 0.24f, -0.24f, 0.24f, -0.24f, 0.24f};

// The character at position `step` decides bit `step`: only 'x' is a hit, and characters past the
// sixteenth are ignored. For example, "x...x..." gives bits 0 and 4, mask 0x11.
std::uint16_t laneMask(std::string_view lane) {
    std::uint16_t mask = 0;
    for (std::size_t step = 0; step < lane.size() && step < legacySteps; ++step)
        if (lane[step] == 'x') mask = static_cast<std::uint16_t>(mask | 1u << step);
    return mask;
}

} // namespace

// Bit k becomes tick k × 12, so mask 0x0011 sets ticks 0 and 48. The highest tick is 15 × 12 =
// 180, well inside maxDrumTicks, so `set` cannot go out of range.
DrumSteps legacyDrumSteps(std::uint16_t mask) {
    DrumSteps steps;
    for (int k = 0; k < legacySteps; ++k)
        if (mask >> k & 1u) steps.set(static_cast<std::size_t>(k * legacyStepTicks));
    return steps;
}

DrumPattern factoryDrums(int index) {
    // An out-of-range index picks the nearest beat: -3 gives beat 0 and 9 gives beat 5.
    index = std::clamp(index, 0, factoryDrumCount - 1);
    DrumPattern pattern;
    // Even beats use kit 0 and odd beats use kit 1.
    pattern.kit = index % 2;
    const FactoryBeat& beat = factoryBeats[static_cast<std::size_t>(index)];
    for (std::size_t part = 0; part < drumParts; ++part) {
        DrumTrack& track = pattern.tracks[part];
        const std::uint16_t hits = laneMask(beat.lanes[part]);
        track.hits = legacyDrumSteps(hits);
        // Accents are taken from the hits themselves, so they stay a subset of hits. The kick of
        // beat 0 hits steps 0, 4, 8 and 12, which all match the mask, so all four are accented.
        track.accents = legacyDrumSteps(hits & factoryAccentMask);
        track.level = factoryLevels[part];
        // Tune, decay and tone keep the DrumTrack defaults, and bars and resolution keep the
        // pattern defaults of one bar.
        track.pan = factoryPans[part];
    }
    return pattern;
}
