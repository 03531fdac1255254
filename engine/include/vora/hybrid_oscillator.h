// The sources of one hybrid oscillator (A, B or C) of a voice: the per-voice state record and
// the per-sample functions the Synth calls for each source whose cross-fade weight is non-zero.
//
// Inputs that modulation changes (frequency, width, depth, position, warp, grain size and
// density, pluck and additive shaping) are computed by the Synth and passed in. Every function
// that reads the oscillator's settings takes two records: `target` (the installed preset,
// where switch-like fields are read: unison count, warp mode, FM algorithm, six operators,
// fixed operator frequencies, grain reverse and shape, region, partials) and `ramped` (the
// smoothed copy, where continuous fields are read). Passing the same record twice is allowed.
#pragma once

#include <vora/dsp.h>
#include <vora/granular.h>
#include <vora/spectral_oscillator.h>
#include <vora/synth.h>
#include <vora/wavetable.h>

#include <array>
#include <cstdint>

namespace vora {

struct HybridOscState {
    SpectralOscillator pluck;
    SpectralOscillator additive;
    GranularState grain;
    Oscillator analog;
    std::array<Oscillator, 2> unison{};
    std::array<float, 6> phase{};         // operator phases of the fixed-ratio FM mode
    std::array<float, 6> operatorPhase{}; // operator phases of the per-operator FM mode
    std::array<Envelope, 6> operatorEnvelope{};
    float driftPhase = 0;
    float last = 0;             // this sample's output: the ring-modulation source
    float previous = 0;         // last top-operator output, fixed-ratio feedback
    float operatorPrevious = 0; // the same for per-operator FM
    float wt = 0;               // wavetable phase
    bool initialized = false;   // start phases set
};

// Reads a switch stored as a float (unison, warpMode, grainShape) as an unsigned integer, held
// to 0..highest; NaN and negative values read as 0.
inline unsigned switchValue(float v, unsigned highest) {
    if (!(v >= 0)) return 0;
    return v >= static_cast<float>(highest) ? highest : static_cast<unsigned>(v);
}

// ---------------------------------------------------------------------------------------------
// Note start

struct HybridStart {
    float phase;        // start phase 0..1
    std::uint32_t seed; // granular random seed, never 0
};

// The start phase of oscillator n (0..2) of a note: `phaseDegrees` (the target `phase`) plus a
// per-note spread of up to `random` cycles from a hash of the voice's age and note.
HybridStart hybridStart(std::uint64_t age, int note, unsigned oscillator, float phaseDegrees, float random);

// Sets every phase of the state to `phase` (the unison voices a fixed 0.17 and 0.34 cycle later
// so that they never start in step), restarts pluck and additive, gives the granular source its
// scan position and seed, and marks the state initialized.
void startPhases(HybridOscState& s, float phase, std::uint32_t seed);

// Gates the six per-operator FM envelopes with the voice (note-on and note-off).
void gateOperators(HybridOscState& s, bool on);

// ---------------------------------------------------------------------------------------------
// Analog

struct HybridAnalogOut {
    float out = 0;
    float side = 0;         // unison stereo spread, added unweighted by the Synth
    bool wrapped = false;   // the main oscillator's phase wrapped this sample
    float wrapFraction = 0; // new phase / phase increment: where in the sample the wrap fell
};

// The analog source: the main oscillator plus up to two unison voices (target `unison`),
// detuned by `unisonDetune` cents and spread by `stereo`. `weights` are the waveform weights
// (saw, pulse, triangle, sine), f the frequency, pw the clamped width. A `syncFraction` >= 0
// (oscillator A's `wrapFraction` of this sample, when this oscillator is synced to A) resets all
// three phases to that fraction of this oscillator's own increment before they are ticked, so
// the reset lands between samples.
HybridAnalogOut hybridAnalog(HybridOscState& s, const HybridOscillator& target,
                             const HybridOscillator& ramped, const std::array<float, 4>& weights, float f,
                             float pw, float rate, float syncFraction = -1);

// ---------------------------------------------------------------------------------------------
// FM

// Bit j of input[i]: operator j modulates operator i. carriers: operators summed to the output.
struct FmGraph {
    std::array<unsigned, 6> input{};
    unsigned carriers = 0;
};

// The graph of `algorithm` (mod 8) with 4 operators, or 6 when count >= 6.
FmGraph fmGraph(unsigned algorithm, unsigned count);

// Fixed-ratio FM: operators at the note times ratio 1, r, 1.5r, 2r (3r, 4r with six), all at
// full amplitude; `depth` is the index already scaled by the filter envelope.
float fmFourOperator(HybridOscState& s, const HybridOscillator& target, const HybridOscillator& ramped,
                     float hz, float depth, float rate);
inline float fmFourOperator(HybridOscState& s, const HybridOscillator& osc, float hz, float depth,
                            float rate) {
    return fmFourOperator(s, osc, osc, hz, depth, rate);
}

// Fixed-ratio FM (with `legacyDepth`) and per-operator FM (with `depth`, each operator's ratio or
// fixed frequency, level, velocity sensitivity and envelope) cross-faded by `fmMode`; each side
// is computed only when its share is non-zero. `velocity` is the note's velocity 0..1.
float fmHybridOperator(HybridOscState& s, const HybridOscillator& target, const HybridOscillator& ramped,
                       float hz, float legacyDepth, float depth, float velocity, float rate);
inline float fmHybridOperator(HybridOscState& s, const HybridOscillator& osc, float hz, float legacyDepth,
                              float depth, float velocity, float rate) {
    return fmHybridOperator(s, osc, osc, hz, legacyDepth, depth, velocity, rate);
}

// ---------------------------------------------------------------------------------------------
// Wavetable

// One sample of `table` at frame `position`, with the phase bent by `wtBend` and warped by the
// target `warpMode` with amount `warp` (>= 0), then advances the phase. The level is chosen for
// the frequency raised by the bend and warp, since both add harmonics. While `previous` is not
// null and `fade` < 1 (a bank change), the result cross-fades from `previous` to `table`.
float hybridWavetable(HybridOscState& s, const HybridOscillator& target, const HybridOscillator& ramped,
                      const Wavetable& table, const Wavetable* previous, float fade, float warp,
                      float position, float f, float rate);

// ---------------------------------------------------------------------------------------------
// Granular, pluck, additive

// The granular source reading `whole` (the bank slot of the target `bank`, or
// `builtinGrainSource()` without a bank) within the target region. The pan-weighted side is left
// in s.grain.side.
inline float hybridGranular(HybridOscState& s, const HybridOscillator& target, const HybridOscillator& ramped,
                            GrainSample whole, float f, float position, float size, float density,
                            float rate) {
    return s.grain.tick(grainRegion(whole, target.grainStart, target.grainEnd), f, position, size, density,
                        ramped.grainSpray, ramped.scan, target.grainReverse >= 0.5f, rate,
                        switchValue(target.grainShape, 3), ramped.grainPitch, ramped.stereo);
}

// The pluck: its frequency lowered so that the stretched fundamental stays in tune.
inline float hybridPluck(HybridOscState& s, const HybridOscillator& target, const HybridOscillator& ramped,
                         float f, float decay, float damping, float pick, float rate) {
    const float stiffness = std::min(0.01f, std::max(0.0f, ramped.pluckStiffness));
    return s.pluck.tick(f / std::sqrt(1 + stiffness), rate, true, decay, damping, pick,
                        ramped.pluckBrightness, stiffness, target.partials, 0, 0.5f, 0);
}

inline float hybridAdditive(HybridOscState& s, const HybridOscillator& target, const HybridOscillator& ramped,
                            float f, float tilt, float odd, float stretch, float rate) {
    return s.additive.tick(f / std::sqrt(1 + stretch), rate, false, 1, 0, 0.5f, 1, stretch, target.partials,
                           tilt, odd, ramped.additiveDrive);
}

} // namespace vora
