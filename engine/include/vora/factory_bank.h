// The factory sounds built in code, and the starting points they share.
#pragma once

#include <vora/synth.h>

#include <array>

namespace vora {

// Three default oscillators of which A plays an analog saw at full level: the value of
// `Preset().osc`, and where factory sounds and converted legacy presets start from.
std::array<HybridOscillator, 3> defaultHybridOscillators();

namespace qel {

// Indexes 0..87. Categories: 1 analog (0-55), 2 FM (56-63), 3 wavetable (64-71),
// 4 hybrid layers (72-79), 5 granular (80-87).
inline constexpr int factorySoundCount = 88;

// The finished factory sound, always in the hybrid form; a default preset outside 0..87.
Preset factoryPreset(int index);

// The sound's name; "Init" for any index outside 0..87.
const char* factoryName(int index);

// 1..5 as listed above: below 56 is 1, 80 and above is 5.
int factoryCategory(int index);

// The single-engine form of sounds 0..71 before their conversion to the hybrid voice; a default
// preset for any other index.
Preset legacyFactoryPreset(int index);

// The analog sounds 0..47, which hold only the values of a version-1 preset file; a default
// preset for any other index.
Preset baseFactoryPreset(int index);

} // namespace qel
} // namespace vora
