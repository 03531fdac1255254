// The sound library's preset functions: cleaning a sound into its legal ranges and converting
// classic single-engine sounds to the hybrid voice.
#pragma once

#include <vora/synth.h>

namespace vora {

// A copy of `p` with every field in its legal range: a NaN or infinite float becomes that
// field's fallback, a finite one is limited to its range, an enumeration past its last value
// becomes its first value and an unsigned field past its limit becomes the limit. Never fails;
// idempotent; allocation-free and safe on any thread (the engine calls it in `setPreset`).
Preset sanitize(const Preset& p);

// The three-oscillator hybrid equivalent of a classic preset (`hybrid` false): the analog pair
// with sub oscillator, the FM or the wavetable engine becomes oscillators A, B, C. A preset
// that is already hybrid is returned as it is. Does not sanitize.
Preset hybridFromLegacy(const Preset& p);

} // namespace vora
