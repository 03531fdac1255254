// The factory sounds built in code, and the starting points they share.
#pragma once

#include <vora/synth.h>

#include <array>

namespace vora {

// Three default oscillators of which A plays an analog saw at full level: the value of
// `Preset().osc`, and where factory sounds and converted legacy presets start from.
std::array<HybridOscillator, 3> defaultHybridOscillators();

} // namespace vora
