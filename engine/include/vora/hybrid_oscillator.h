// The sources of one hybrid oscillator (A, B or C) of a voice: the per-voice state record and
// the per-sample functions the Synth calls for each source whose cross-fade weight is non-zero.
//
// Inputs that modulation changes (frequency, width, depth, position, warp, grain size and
// density, pluck and additive shaping) are computed by the Synth and passed in. Every function
// that reads the oscillator's settings takes two records: `target` (the installed preset,
// where switch-like fields are read: unison count, warp mode, FM algorithm, six operators,
// fixed operator frequencies, grain reverse and shape, region, partials) and `ramped` (the
// smoothed copy, where continuous fields are read). Passing the same record twice is allowed.
// The analog, FM, granular and pluck sources also take a plan made from the two records once
// per block (see "Per-block plans" below).
#pragma once

#include <vora/dsp.h>
#include <vora/granular.h>
#include <vora/spectral_oscillator.h>
#include <vora/synth.h>
#include <vora/wavetable.h>

#include <array>
#include <cstddef>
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
    std::uint32_t driftFrames = 0; // frames rendered: the clock of the drift LFO
    float last = 0;                // this sample's output: the ring-modulation source
    float previous = 0;            // last top-operator output, fixed-ratio feedback
    float operatorPrevious = 0;    // the same for per-operator FM
    float wt = 0;                  // wavetable phase
    bool initialized = false;      // start phases set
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
// Per-block plans
//
// Each source reads its settings every sample, but they only change between the Synth's blocks
// (it cuts a block wherever the sound ramps). A plan holds what a source derives from them
// (switches read as integers, exponentials, graph tables, reciprocals), computed once per block;
// the per-sample functions take the plan. The overloads that take the two settings records build
// a plan on every call and serve callers that tick a source alone.

// Phase increment per sample, held where the oscillators are defined: above 0 so that a phase
// always moves, below 0.45 so that no partial passes Nyquist by much. NaN becomes the minimum.
inline float sourceIncrement(float hz, float rate) { return std::min(0.45f, std::max(1e-7f, hz / rate)); }

inline void advanceCycle(float& phase, float increment) {
    phase += increment;
    if (phase >= 1) phase -= 1;
}

// ---------------------------------------------------------------------------------------------
// Analog

struct HybridAnalogOut {
    float out = 0;
    float side = 0;         // unison stereo spread, added unweighted by the Synth
    bool wrapped = false;   // the main oscillator's phase wrapped this sample
    float wrapFraction = 0; // new phase / phase increment: where in the sample the wrap fell (when it did)
};

struct AnalogPlan {
    unsigned voices = 1;  // target `unison`, 1..3
    float detuneUp = 1;   // 2^(unisonDetune / 1200) with two or three voices
    float detuneDown = 1; // its inverse
    float stereo = 0;
    float stereoThird = 0; // stereo / 3, the side gain of three voices
};

inline AnalogPlan analogPlan(const HybridOscillator& target, const HybridOscillator& ramped) {
    AnalogPlan p;
    p.voices = std::max(switchValue(target.unison, 3), 1u);
    if (p.voices >= 2) {
        p.detuneUp = fastExp2(ramped.unisonDetune / 1200);
        p.detuneDown = 1 / p.detuneUp;
    }
    p.stereo = ramped.stereo;
    p.stereoThird = ramped.stereo / 3;
    return p;
}

// The analog source: the main oscillator plus up to two unison voices (target `unison`),
// detuned by `unisonDetune` cents and spread by `stereo`. `weights` are the waveform weights
// (saw, pulse, triangle, sine), f the frequency, pw the clamped width. A `syncFraction` >= 0
// (oscillator A's `wrapFraction` of this sample, when this oscillator is synced to A) resets all
// three phases to that fraction of this oscillator's own increment before they are ticked, so
// the reset lands between samples.
inline HybridAnalogOut hybridAnalog(HybridOscState& s, const AnalogPlan& plan,
                                    const std::array<float, 4>& weights, float f, float pw, float rate,
                                    float syncFraction = -1) {
    if (syncFraction >= 0) {
        const float reset = syncFraction * sourceIncrement(f, rate);
        s.analog.resetPhase(reset);
        s.unison[0].resetPhase(reset);
        s.unison[1].resetPhase(reset);
    }
    HybridAnalogOut o;
    const float detuneUp = plan.detuneUp;
    const float mainHz = plan.voices == 2 ? f * detuneUp : f;
    const float before = s.analog.phase();
    const float main = s.analog.tickBlend(weights, mainHz, pw, rate);
    const float after = s.analog.phase();
    o.wrapped = after < before;
    o.wrapFraction = o.wrapped ? after / sourceIncrement(mainHz, rate) : 0;
    if (plan.voices == 1) {
        o.out = main;
        return o;
    }
    const float down = s.unison[0].tickBlend(weights, f * plan.detuneDown, pw, rate);
    if (plan.voices == 2) {
        o.out = (main + down) / 2;
        o.side = (down - main) * plan.stereo / 2;
        return o;
    }
    const float up = s.unison[1].tickBlend(weights, f * detuneUp, pw, rate);
    o.out = (main + down + up) * (1.0f / 3);
    o.side = (up - down) * plan.stereoThird;
    return o;
}

inline HybridAnalogOut hybridAnalog(HybridOscState& s, const HybridOscillator& target,
                                    const HybridOscillator& ramped, const std::array<float, 4>& weights,
                                    float f, float pw, float rate, float syncFraction = -1) {
    return hybridAnalog(s, analogPlan(target, ramped), weights, f, pw, rate, syncFraction);
}

// ---------------------------------------------------------------------------------------------
// FM

// Bit j of input[i]: operator j modulates operator i. carriers: operators summed to the output.
struct FmGraph {
    std::array<unsigned, 6> input{};
    unsigned carriers = 0;
};

// The graph of `algorithm` (mod 8) with 4 operators, or 6 when count >= 6.
FmGraph fmGraph(unsigned algorithm, unsigned count);

struct FmPlan;

// One sample of the operators at `phase`, scaled by `amp`, modulating each other by `depth` (the
// index, held to 0..16) along the plan's graph; `previous` is the top operator's last output.
using FmEvaluate = float (*)(const FmPlan& plan, const std::array<float, 6>& phase,
                             const std::array<float, 6>& amp, float depth, float& previous);

// The same for whole groups of four consecutive samples without feedback, one sample per vector
// lane, with the phases advanced in between (hybrid_oscillator.cpp): one loop per graph, so that
// the graph's operators are inlined into it.
struct FmFrameJob;
using FmEvaluateFrames = void (*)(FmFrameJob& job);

struct FmPlan {
    unsigned count = 4;            // operators: 4, or 6 in six-operator mode
    FmEvaluate evaluate = nullptr; // the algorithm's graph (or closed formula), unrolled for its operators
    FmEvaluateFrames evaluateFrames = nullptr; // without feedback only
    float mix = 0;                             // the per-operator mode's share: `fmMode` held to 0..1
    float feedback = 0; // the top operator's self-modulation per unit of its last output, in cycles
    std::array<float, 6> fixedRatioStep{}; // fixed-ratio mode: increment per Hz of the note
    // Per-operator mode.
    std::array<float, 6> operatorRatio{}; // increment per Hz of the note
    std::array<float, 6> operatorStep{};  // a fixed operator's increment (held like any other), else 0
    std::array<float, 6> level{};
    std::array<float, 6> velocity{};
    std::array<ADSRSettings, 6> envelope{};
    float rate = 48000;
};

// The plan of the FM source: switches (six operators, algorithm, fixed operators) from `target`,
// the rest from `ramped`.
FmPlan fmPlan(const HybridOscillator& target, const HybridOscillator& ramped, float rate);

// Fixed-ratio FM: operators at the note times ratio 1, r, 1.5r, 2r (3r, 4r with six), all at
// full amplitude; `depth` is the index already scaled by the filter envelope.
float fmFourOperator(HybridOscState& s, const FmPlan& p, float hz, float depth);

// Fixed-ratio FM (with `legacyDepth`) and per-operator FM (with `depth`, each operator's ratio or
// fixed frequency, level, velocity sensitivity and envelope) cross-faded by `fmMode`; each side
// is computed only when its share is non-zero. `velocity` is the note's velocity 0..1.
float fmHybridOperator(HybridOscState& s, const FmPlan& p, float hz, float legacyDepth, float depth,
                       float velocity);

// fmHybridOperator for `frames` samples at once (the per-sample inputs in arrays), adding
// weight x each sample to out.
void fmHybridBlock(HybridOscState& s, const FmPlan& p, const float* hz, const float* legacyDepth,
                   const float* depth, float velocity, float weight, std::size_t frames, float* out);

inline float fmFourOperator(HybridOscState& s, const HybridOscillator& target, const HybridOscillator& ramped,
                            float hz, float depth, float rate) {
    return fmFourOperator(s, fmPlan(target, ramped, rate), hz, depth);
}
inline float fmFourOperator(HybridOscState& s, const HybridOscillator& osc, float hz, float depth,
                            float rate) {
    return fmFourOperator(s, osc, osc, hz, depth, rate);
}
inline float fmHybridOperator(HybridOscState& s, const HybridOscillator& target,
                              const HybridOscillator& ramped, float hz, float legacyDepth, float depth,
                              float velocity, float rate) {
    return fmHybridOperator(s, fmPlan(target, ramped, rate), hz, legacyDepth, depth, velocity);
}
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

struct GrainPlan {
    GrainSample region{}; // the sample restricted to the target region
    float spray = 0;
    float scan = 0;
    float pitch = 0;
    float stereo = 0;
    bool reverse = false;
    unsigned shape = 0;
};

// `whole` is the bank slot of the target `bank`, or `builtinGrainSource()` without a bank.
inline GrainPlan grainPlan(const HybridOscillator& target, const HybridOscillator& ramped,
                           GrainSample whole) {
    return {grainRegion(whole, target.grainStart, target.grainEnd),
            ramped.grainSpray,
            ramped.scan,
            ramped.grainPitch,
            ramped.stereo,
            target.grainReverse >= 0.5f,
            switchValue(target.grainShape, 3)};
}

// The pluck: its frequency lowered so that the stretched fundamental stays in tune.
struct PluckPlan {
    float stiffness = 0; // held to 0..0.01
    float tuning = 1;    // sqrt(1 + stiffness), the frequency's divisor
    float brightness = 0;
    const SpectralOscillator::Partials* partials = nullptr;
};

inline PluckPlan pluckPlan(const HybridOscillator& target, const HybridOscillator& ramped) {
    const float stiffness = std::min(0.01f, std::max(0.0f, ramped.pluckStiffness));
    return {stiffness, std::sqrt(1 + stiffness), ramped.pluckBrightness, &target.partials};
}

inline float hybridPluck(HybridOscState& s, const PluckPlan& p, float f, float decay, float damping,
                         float pick, float rate) {
    return s.pluck.tick(f / p.tuning, rate, true, decay, damping, pick, p.brightness, p.stiffness,
                        *p.partials, 0, 0.5f, 0);
}

inline float hybridPluck(HybridOscState& s, const HybridOscillator& target, const HybridOscillator& ramped,
                         float f, float decay, float damping, float pick, float rate) {
    return hybridPluck(s, pluckPlan(target, ramped), f, decay, damping, pick, rate);
}

inline float hybridAdditive(HybridOscState& s, const HybridOscillator& target, const HybridOscillator& ramped,
                            float f, float tilt, float odd, float stretch, float rate) {
    return s.additive.tick(f / std::sqrt(1 + stretch), rate, false, 1, 0, 0.5f, 1, stretch, target.partials,
                           tilt, odd, ramped.additiveDrive);
}

} // namespace vora
