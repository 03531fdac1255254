// One sample of one voice: envelopes, controllers, the modulation matrix, glide and pitch, the
// classic two-oscillator engines (analog with hard sync and sub, FM, wavetable), the noise
// source and the filter. The hybrid oscillators are in synth_hybrid.cpp.
//
// Everything here runs 8 to 16 times per output frame, so values that do not depend on the
// voice are prepared once per frame (prepareFrame), and the matrix, the noise and every engine
// whose weight is zero cost one comparison.
#include "synth_core.h"

#include <algorithm>
#include <cmath>

namespace vora {
namespace {

constexpr auto target(ModTarget t) { return static_cast<std::size_t>(t); }

// Held to lo..hi with a NaN reading as lo.
float limit(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

float phaseStep(float hz, float rate) { return limit(hz / rate, 1e-7f, 0.45f); }

float wrap(float phase) { return phase >= 1 ? phase - 1 : phase; }

} // namespace

float SynthCore::renderVoice(Voice& v, const FrameValues& fr) {
    const bool noiseSounding = noiseActive_ && v.noiseEnv.active();
    if (!v.amp.active() && !noiseSounding) {
        v.stereoSide = 0;
        return 0;
    }
    const Preset& c = current_;
    const float a = v.amp.tick(c.amp, rate_);
    const float e = v.env.tick(c.filter, rate_);
    const float ne = v.noiseEnv.tick(c.noiseEnvelope, rate_);
    // The controllers glide to their channel's values in about 5 ms.
    const float g = controlSmoothing_;
    v.wheel += g * (wheel_[v.channel] - v.wheel);
    v.pressure += g * (pressure_[v.channel] - v.pressure);
    // Without routes mod_ stays all zero, so the voice reads no modulation at no cost.
    const float* mod = matrixActive_ ? modulation(v, fr, a, e, ne) : mod_.data();
    if (monoMode() && v.frequency != v.targetFrequency) glide(v);
    v.bend += g * (bend_[v.channel] - v.bend);
    // 2^(mod + (vibrato + bend) / 12) as the frame's vibrato factor times the voice's own, which
    // stays put while the bend and the pitch routes rest.
    const float pitch = mod[target(ModTarget::Pitch)] + v.bend * c.bendRange / 12;
    if (pitch != v.pitchExponent) {
        v.pitchExponent = pitch;
        v.pitchRatio = fastExp2(pitch);
    }
    const float hz = v.frequency * fr.vibratoRatio * v.pitchRatio;
    v.stereoSide = 0;
    float side = 0;
    float x = preset_.hybrid ? hybridVoice(v, fr, mod, hz, e, side) : classicVoice(v, fr, mod, hz, e);
    x *= synthMix_;
    side *= synthMix_;
    float amp = a;
    if (noiseActive_ && v.channel != grainChannel) {
        // The noise has its own envelope, so the amplitude envelope goes on the oscillators alone.
        x = x * a + noiseSample(v, mod, ne);
        side *= a;
        amp = 1;
    }
    const float level = v.velocity * limit(1 + mod[target(ModTarget::Level)], 0, 2) * amp;
    return filterVoice(v, x, side, level, e, mod);
}

// Portamento toward the target pitch, snapping within a millionth of it. It runs in double: in
// float the step (the distance times a coefficient as small as 1e-5) falls below the pitch's
// resolution long before the snap distance, which would leave the note up to several cents flat
// or sharp for good.
void SynthCore::glide(Voice& v) const {
    double f = static_cast<float>(v.glidePosition) == v.frequency ? v.glidePosition : v.frequency;
    const double target = v.targetFrequency;
    f += (target - f) * glideCoefficient_;
    if (std::fabs(f - target) < target * 1e-6) f = target;
    v.glidePosition = f;
    v.frequency = static_cast<float>(f);
}

// Sums every listed matrix cell into the voice's modulation vector: source value x depth.
const float* SynthCore::modulation(const Voice& v, const FrameValues& fr, float a, float e, float ne) {
    const std::array<float, matrixSources> sources{fr.lfo,     a,         e,         v.velocity, v.wheel,
                                                   v.pressure, fr.extra2, fr.extra3, ne,         fr.extra4};
    const unsigned count = matrixIndexCount_;
    for (unsigned i = 0; i < count; ++i) mod_[matrixIndices_[i] % modTargetCount] = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned cell = matrixIndices_[i];
        mod_[cell % modTargetCount] += sources[cell / modTargetCount] * matrixCurrent_[cell];
    }
    return mod_.data();
}

float SynthCore::classicVoice(Voice& v, const FrameValues& fr, const float* mod, float hz, float e) {
    const auto& w = engineWeights_;
    float x = 0;
    if (w[0] > 0) {
        const float pw = limit(fr.pulseWidth + 0.45f * mod[target(ModTarget::PulseWidth)], 0.05f, 0.95f);
        x = w[0] * classicAnalog(v, hz, pw);
    }
    if (w[1] > 0) {
        const float index = current_.fmDepth + 12 * mod[target(ModTarget::FmDepth)] + fr.movementLfo;
        x += w[1] * classicFm(v, hz, index, e);
    }
    if (w[2] > 0) {
        const float position = limit(fr.wtPosition + mod[target(ModTarget::WtPosition)], 0, 1);
        x += w[2] * classicWavetable(v, fr, hz, position);
    }
    return x;
}

// Two blended oscillators, the second optionally hard-synced to the first. The synced copy runs
// at twice the rate and is reset at the sub-sample position of the master's wrap, so sync
// sweeps do not alias into clicks; `syncMix_` cross-fades it in and out over the preset ramp.
float SynthCore::classicAnalog(Voice& v, float hz, float pw) {
    const Preset& c = current_;
    const float p0 = v.a.phase();
    const float master = v.a.tickBlend(wave1_, hz, pw, rate_);
    const float hz2 = hz * block_.osc2Ratio;
    float second = v.b.tickBlend(wave2_, hz2, pw, rate_);
    if (syncMix_ > 0) {
        const float h = phaseStep(hz, rate_) / 2;
        const float step2 = phaseStep(hz2, 2 * rate_);
        const float s1 = v.synced.tickBlend(wave2_, hz2, pw, 2 * rate_);
        float q = p0 + h;
        if (q >= 1) {
            v.synced.resetPhase((1 - (1 - p0) / h) * step2);
            q -= 1;
        }
        const float s2 = v.synced.tickBlend(wave2_, hz2, pw, 2 * rate_);
        if (q + h >= 1) v.synced.resetPhase((1 - (1 - q) / h) * step2);
        second += ((s1 + s2) / 2 - second) * syncMix_;
    }
    const float x = master * (1 - c.oscMix) + second * c.oscMix;
    if (c.subLevel <= 0) return x;
    const float sub = v.sub.tick(Wave::Pulse, hz / 2, 0.5f, rate_);
    return (x + c.subLevel * sub) / (c.subLevel + 1);
}

float SynthCore::classicFm(Voice& v, float hz, float index, float e) {
    const Preset& c = current_;
    const float m = std::sin(2 * pi * v.fmModulator + 4 * c.fmFeedback * v.fmLast);
    v.fmLast = m;
    const float y = std::sin(2 * pi * v.fmCarrier + m * (0.15f + 0.85f * e) * limit(index, 0, 16));
    v.fmCarrier = wrap(v.fmCarrier + phaseStep(hz, rate_));
    v.fmModulator = wrap(v.fmModulator + phaseStep(hz * c.fmRatio, rate_));
    return y;
}

float SynthCore::classicWavetable(Voice& v, const FrameValues& fr, float hz, float position) {
    float y = sampleWavetable(*wavetable_, v.wtPhase, position, hz, rate_);
    if (fr.bankBlend < 1) {
        y = sampleWavetable(*previousWavetable_, v.wtPhase, position, hz, rate_) * (1 - fr.bankBlend) +
            y * fr.bankBlend;
    }
    v.wtPhase = wrap(v.wtPhase + phaseStep(hz, rate_));
    return y;
}

// The noise of this sample, already scaled by its level, envelope and mixer gain.
float SynthCore::noiseSample(Voice& v, const float* mod, float ne) {
    const Preset& c = current_;
    if (!v.noise.initialized) v.noise.reset(noiseSeed(v.age, v.note));
    const float level = limit(c.noiseLevel + mod[target(ModTarget::NoiseLevel)], 0, 1);
    if (!(ne > 0 && level > 0)) return 0;
    const unsigned slot = preset_.noiseBank;
    const GrainSample pcm = granularBank_ != nullptr ? granularBank_->sample(slot) : GrainSample{};
    const float tone = c.noiseTone * fastExp2(4 * mod[target(ModTarget::NoiseTone)]);
    const float start = noiseStart(c.noisePosition, c.noiseRandom, v.age);
    const float speed = c.noiseSpeed * fastExp2(c.noiseKeytrack * static_cast<float>(v.note - 60) / 12);
    const float n = v.noise.tick(preset_.noiseColor, tone, pcm, slot, start, speed, rate_);
    return noiseMix_ * ne * level * n;
}

// Mono content goes through the left filter alone; stereo content is filtered as left and right
// and leaves its side in `stereoSide`. Both filters share one set of coefficients.
float SynthCore::filterVoice(Voice& v, float x, float side, float level, float e, const float* mod) {
    const float exponent = current_.filterEnv * e + 4 * mod[target(ModTarget::Cutoff)];
    if (exponent != v.cutoffExponent || block_.cutoff != v.cutoffBase ||
        block_.resonance != v.cutoffResonance) {
        v.cutoffExponent = exponent;
        v.cutoffBase = block_.cutoff;
        v.cutoffResonance = block_.resonance;
        v.coefficients = Filter::coefficients(block_.cutoff * fastExp2(exponent), block_.resonance, rate_);
    }
    const Filter::Coefficients& k = v.coefficients;
    const unsigned mode = preset_.filterType;
    const float drive = current_.filterDrive;
    if (side == 0) {
        const float y = v.filter.process(x, k, mode, drive, rate_);
        // Kept warm so that stereo content, when it starts, meets a settled filter.
        if (preset_.hybrid && block_.anyStereo) v.filterRight.process(x, k, mode, drive, rate_);
        return level * y;
    }
    const float l = v.filter.process(x - side, k, mode, drive, rate_);
    const float r = v.filterRight.process(x + side, k, mode, drive, rate_);
    v.stereoSide = level * (r - l) / 2;
    return level * ((l + r) / 2);
}

} // namespace vora
