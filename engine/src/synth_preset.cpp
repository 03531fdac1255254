// Installing a sound: the 15 ms parameter ramp, the cross-fade weights of every discrete choice,
// the modulation matrix cells and the voice-mode change.
//
// setPreset only computes targets and per-sample steps (it runs on every knob movement);
// smooth() applies one step per output sample and lands exactly on the target at the ramp's
// last sample, so rounding never accumulates across ramps.
#include "synth_core.h"

#include <vora/preset.h>

#include <algorithm>
#include <cmath>

namespace vora {
namespace {

// The continuous fields of the sound that ramp linearly (cutoff ramps exponentially apart).
constexpr std::array<float Preset::*, 46> rampedFields{
    &Preset::detune,        &Preset::pulseWidth,    &Preset::pwm,           &Preset::resonance,
    &Preset::filterEnv,     &Preset::lfoRate,       &Preset::vibrato,       &Preset::chorus,
    &Preset::gain,          &Preset::glide,         &Preset::osc2Semitones, &Preset::subLevel,
    &Preset::bendRange,     &Preset::oscMix,        &Preset::fmRatio,       &Preset::fmDepth,
    &Preset::fmFeedback,    &Preset::wtPosition,    &Preset::wtLfo,         &Preset::drive,
    &Preset::delayTime,     &Preset::delayFeedback, &Preset::delayMix,      &Preset::reverbMix,
    &Preset::arpGate,       &Preset::brightness,    &Preset::movement,      &Preset::bite,
    &Preset::space,         &Preset::lfo2Rate,      &Preset::lfo3Rate,      &Preset::lfo3Morph,
    &Preset::noiseLevel,    &Preset::noiseTone,     &Preset::noiseSpeed,    &Preset::noisePosition,
    &Preset::filterDrive,   &Preset::noiseKeytrack, &Preset::noiseRandom,   &Preset::lfo4Rate,
    &Preset::chorusRate,    &Preset::chorusDepth,   &Preset::chorusWidth,   &Preset::reverbDecay,
    &Preset::reverbDamping, &Preset::driveBlend,
};

// The three envelopes whose four fields ramp like `rampedFields`; setPreset and stepRamp walk
// every pair of this array and `envelopeFields`, so twelve envelope floats step each sample.
constexpr std::array<ADSRSettings Preset::*, 3> rampedEnvelopes{&Preset::amp, &Preset::filter,
                                                                &Preset::noiseEnvelope};
// Applied through a pair of member pointers: `step_.*envelope.*field` reaches, for example,
// `step_.amp.attack`.
constexpr std::array<float ADSRSettings::*, 4> envelopeFields{&ADSRSettings::attack, &ADSRSettings::decay,
                                                              &ADSRSettings::sustain, &ADSRSettings::release};

// The ramped fields of a hybrid oscillator; `partials`, `grainStart` and `grainEnd` switch at once.
constexpr std::array<float HybridOscillator::*, 39> hybridFields{
    &HybridOscillator::level,          &HybridOscillator::tune,
    &HybridOscillator::phase,          &HybridOscillator::random,
    &HybridOscillator::width,          &HybridOscillator::pwm,
    &HybridOscillator::position,       &HybridOscillator::scan,
    &HybridOscillator::ratio,          &HybridOscillator::depth,
    &HybridOscillator::feedback,       &HybridOscillator::fine,
    &HybridOscillator::grainSize,      &HybridOscillator::grainDensity,
    &HybridOscillator::grainSpray,     &HybridOscillator::grainReverse,
    &HybridOscillator::fmMode,         &HybridOscillator::unison,
    &HybridOscillator::unisonDetune,   &HybridOscillator::stereo,
    &HybridOscillator::drift,          &HybridOscillator::sync,
    &HybridOscillator::ring,           &HybridOscillator::warpMode,
    &HybridOscillator::warp,           &HybridOscillator::grainShape,
    &HybridOscillator::grainPitch,     &HybridOscillator::wtBend,
    &HybridOscillator::trim,           &HybridOscillator::fmSix,
    &HybridOscillator::pluckDecay,     &HybridOscillator::pluckDamping,
    &HybridOscillator::pluckPick,      &HybridOscillator::pluckBrightness,
    &HybridOscillator::pluckStiffness, &HybridOscillator::additiveTilt,
    &HybridOscillator::additiveOdd,    &HybridOscillator::additiveStretch,
    &HybridOscillator::additiveDrive,
};

// The ramped fields of each FM operator; setHybridTargets and stepRamp apply them to every entry
// of each hybrid oscillator's `operators`.
constexpr std::array<float FmOperator::*, 9> operatorFields{
    &FmOperator::ratio,   &FmOperator::level, &FmOperator::velocity,
    &FmOperator::attack,  &FmOperator::decay, &FmOperator::sustain,
    &FmOperator::release, &FmOperator::fixed, &FmOperator::frequency,
};

// Steps that take `weights` to the one-hot vector of `index` in `length` samples.
template <std::size_t N>
void stepToward(std::array<float, N>& steps, const std::array<float, N>& weights, unsigned index,
                float length) {
    // Example: weights {0.25, 0.75, 0, 0}, index 0 and length 4 give steps {0.1875, -0.1875, 0,
    // 0}. stepRamp adds them on every ramp sample but the last, where snapRamp takes over instead.
    for (std::size_t i = 0; i < N; ++i) steps[i] = ((i == index ? 1.0f : 0.0f) - weights[i]) / length;
}

// One sample of a weight cross-fade, element by element.
template <std::size_t N> void addSteps(std::array<float, N>& weights, const std::array<float, N>& steps) {
    for (std::size_t i = 0; i < N; ++i) weights[i] += steps[i];
}

} // namespace

// Every step is taken from `current_`, the sound as it is heard now, so a preset that arrives
// mid-ramp continues from wherever the last ramp had got to rather than jumping.
void SynthCore::setPreset(const Preset& input) {
    const Preset p = sanitize(input);
    // The ramp length in samples; every per-sample step below divides by it.
    const auto length = static_cast<float>(rampLength_);
    // Toggling the arpeggiator drops all voices, the mono note memory and the arpeggiator's state
    // at once; clearVoices also empties the transitions, so nothing fades out.
    if (p.arpEnabled != preset_.arpEnabled) {
        clearVoices();
        mono_.clear();
        arp_.reset();
    }
    // A different table starts a fade from the previous one: the render loop raises `bankBlend_`
    // from 0 by 1/rampLength_ per frame.
    if (bankCount_ > 0) {
        const Wavetable* table = bankTable(p.wtBank);
        if (table != wavetable_) {
            previousWavetable_ = wavetable_;
            wavetable_ = table;
            bankBlend_ = 0;
        }
    }
    // changeMode must see the outgoing mode, so it runs before `preset_` is replaced.
    if (p.voiceMode != preset_.voiceMode) changeMode();
    preset_ = p;
    // The ramp restarts on every call, even when no value changed.
    rampRemaining_ = rampLength_;
    setHybridTargets(p, length);
    // A one-pole coefficient: glide 0 gives 1, a jump at once. Example: glide 0.01 s at 48000 Hz
    // gives 1 - exp(-1/480), about 0.00208 per sample.
    glideCoefficient_ = p.glide <= 0 ? 1.0f : 1 - std::exp(-1 / (p.glide * rate_));
    stepToward(engineSteps_, engineWeights_, static_cast<unsigned>(p.type), length);
    // The hard-sync mix moves toward 1 or 0 over the ramp.
    syncStep_ = ((p.hardSync ? 1.0f : 0.0f) - syncMix_) / length;
    stepToward(lfoSteps_, lfoWeights_, static_cast<unsigned>(p.lfoShape), length);
    // The noise stays audible while its level ramps down from a non-zero value.
    noiseActive_ = noiseWanted(p, std::max(p.noiseLevel, current_.noiseLevel));
    setMatrixTargets(p, length);
    // Every linear field steps from its current value toward the new one.
    for (const auto field : rampedFields) step_.*field = (p.*field - current_.*field) / length;
    for (const auto envelope : rampedEnvelopes) {
        for (const auto field : envelopeFields) {
            step_.*envelope.*field = (p.*envelope.*field - current_.*envelope.*field) / length;
        }
    }
    // The cutoff ramps geometrically, so that the multiplier raised to the ramp length equals the
    // ratio. Example: 500 Hz to 2000 Hz over 4 samples gives a multiplier of sqrt 2, about 1.414.
    cutoffMultiplier_ = std::pow(p.cutoff / current_.cutoff, 1 / length);
    stepToward(waveStep1_, wave1_, static_cast<unsigned>(p.wave1), length);
    stepToward(waveStep2_, wave2_, static_cast<unsigned>(p.wave2), length);
}

// Runs for each of the three hybrid oscillators, with the same bank switch and steps as the main
// sound.
void SynthCore::setHybridTargets(const Preset& p, float length) {
    for (unsigned n = 0; n < 3; ++n) {
        const HybridOscillator& target = p.osc[n];
        const HybridOscillator& now = current_.osc[n];
        if (bankCount_ > 0) {
            const Wavetable* table = bankTable(target.bank);
            if (table != hybridBanks_[n]) {
                hybridPreviousBanks_[n] = hybridBanks_[n];
                hybridBanks_[n] = table;
                hybridBankFade_[n] = 0;
            }
        }
        HybridOscillator& step = hybridStep_[n];
        // `partials`, `grainStart` and `grainEnd` are not in `hybridFields`; they take effect
        // through `preset_` at once.
        for (const auto field : hybridFields) step.*field = (target.*field - now.*field) / length;
        for (std::size_t k = 0; k < target.operators.size(); ++k) {
            for (const auto field : operatorFields) {
                step.operators[k].*field = (target.operators[k].*field - now.operators[k].*field) / length;
            }
        }
        // The source and wave choices cross-fade like the engine type does.
        stepToward(hybridSourceStep_[n], hybridSource_[n], static_cast<unsigned>(target.source), length);
        stepToward(hybridWaveStep_[n], hybridWaves_[n], static_cast<unsigned>(target.wave), length);
    }
}

// Routes with the same source and target add their depths into one cell. The cell index counts
// sources from the one after Off: a source of value 2 with target 3 lands in cell modTargetCount +
// 3.
void SynthCore::setMatrixTargets(const Preset& p, float length) {
    matrixTarget_.fill(0);
    for (const ModRoute& route : p.matrix) {
        if (route.source == ModSource::Off) continue;
        const auto source = static_cast<unsigned>(route.source) - 1;
        matrixTarget_[source * modTargetCount + static_cast<unsigned>(route.target)] += route.depth;
    }
    for (unsigned c = 0; c < matrixCells; ++c)
        matrixStep_[c] = (matrixTarget_[c] - matrixCurrent_[c]) / length;
    // The list includes the targets, so a cell that is ramping up from 0 is processed from the
    // ramp's first sample.
    listMatrixCells(true);
}

// The cells the voices must process: those with a depth now (and, while a ramp starts, those
// that are about to get one), in ascending order.
void SynthCore::listMatrixCells(bool includeTargets) {
    // Cells are listed in ascending order, and the count doubles as the switch for the matrix
    // path.
    matrixIndexCount_ = 0;
    for (unsigned c = 0; c < matrixCells; ++c) {
        if (matrixCurrent_[c] != 0 || (includeTargets && matrixTarget_[c] != 0)) {
            matrixIndices_[matrixIndexCount_++] = static_cast<std::uint16_t>(c);
        }
    }
    matrixActive_ = matrixIndexCount_ > 0;
    // Targets that leave the list must read 0 again: the voices clear only listed targets.
    mod_.fill(0);
    modBlock_.fill(0);
    // Which of LFOs 2 to 4 some listed cell reads. catchUpLfos compares this with `lfoHeard_` and
    // rebuilds each LFO that has newly become heard.
    std::array<bool, 3> heard{};
    for (unsigned i = 0; i < matrixIndexCount_; ++i) {
        const unsigned source = matrixIndices_[i] / modTargetCount + 1;
        if (source == static_cast<unsigned>(ModSource::Lfo2)) heard[0] = true;
        if (source == static_cast<unsigned>(ModSource::Lfo3)) heard[1] = true;
        if (source == static_cast<unsigned>(ModSource::Lfo4)) heard[2] = true;
    }
    catchUpLfos(heard);
}

// A route to NoiseLevel can raise the level from 0, so the noise stays active while such a route
// has any depth.
bool SynthCore::noiseWanted(const Preset& p, float level) const {
    if (level > 0) return true;
    return std::any_of(p.matrix.begin(), p.matrix.end(), [](const ModRoute& r) {
        return r.source != ModSource::Off && r.target == ModTarget::NoiseLevel && r.depth != 0;
    });
}

// Called once per output sample; it does nothing outside a ramp.
void SynthCore::smooth() {
    if (rampRemaining_ == 0) return;
    --rampRemaining_;
    // The last sample of the ramp snaps instead of stepping, so rounding in the added steps never
    // carries over into the next ramp.
    if (rampRemaining_ == 0) {
        snapRamp();
    } else {
        stepRamp();
    }
}

// The matrix is listed again without targets, so cells that ramped to 0 drop out of the list and
// their outputs are cleared. The noise is then judged by the target level alone.
void SynthCore::snapRamp() {
    matrixCurrent_ = matrixTarget_;
    listMatrixCells(false);
    settleWeights();
    noiseActive_ = noiseWanted(preset_, preset_.noiseLevel);
    // The sound lands exactly on the preset, bit for bit.
    current_ = preset_;
}

void SynthCore::stepRamp() {
    addSteps(engineWeights_, engineSteps_);
    addSteps(lfoWeights_, lfoSteps_);
    addSteps(wave1_, waveStep1_);
    addSteps(wave2_, waveStep2_);
    syncMix_ += syncStep_;
    for (unsigned n = 0; n < 3; ++n) {
        addSteps(hybridSource_[n], hybridSourceStep_[n]);
        addSteps(hybridWaves_[n], hybridWaveStep_[n]);
        HybridOscillator& osc = current_.osc[n];
        const HybridOscillator& step = hybridStep_[n];
        for (const auto field : hybridFields) osc.*field += step.*field;
        for (std::size_t k = 0; k < osc.operators.size(); ++k) {
            for (const auto field : operatorFields) osc.operators[k].*field += step.operators[k].*field;
        }
    }
    // Only listed cells are stepped. Every unlisted cell has 0 as both current value and target,
    // so its step is 0 anyway.
    if (matrixActive_) {
        for (unsigned i = 0; i < matrixIndexCount_; ++i) {
            const unsigned c = matrixIndices_[i];
            matrixCurrent_[c] += matrixStep_[c];
        }
    }
    for (const auto field : rampedFields) current_.*field += step_.*field;
    for (const auto envelope : rampedEnvelopes) {
        for (const auto field : envelopeFields) current_.*envelope.*field += step_.*envelope.*field;
    }
    // The cutoff multiplies each sample instead of adding a step.
    current_.cutoff *= cutoffMultiplier_;
}

// Sounding notes fade out over the transition instead of being cut; held keys must be pressed
// again, since the note memory of the old mode means nothing to the new one.
void SynthCore::changeMode() {
    // beginTransition copies each sounding voice into its slot's tail before the fill below wipes
    // it. The tail keeps rendering and fades out.
    for (int s = 0; s < voiceCount; ++s) {
        if (active(voices_[s])) beginTransition(s);
    }
    voices_.fill(Voice{});
    mono_.clear();
    pedal_.fill(false);
}

} // namespace vora
