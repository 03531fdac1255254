// One sample of one voice: envelopes, controllers, the modulation matrix, glide and pitch, the
// classic two-oscillator engines (analog with hard sync and sub, FM, wavetable), the noise
// source and the filter. The hybrid voice (synth_hybrid.cpp) renders a block at a time but
// shares the controls, the noise and the filter with the classic one.
//
// Everything here runs 8 to 16 times per output frame, so values that do not depend on the
// voice are prepared once per frame (prepareFrameValues), and the matrix, the noise and every engine
// whose weight is zero cost one comparison.
#include "synth_core.h"
#include "voice_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vora {
namespace {

constexpr auto target(ModTarget t) { return static_cast<std::size_t>(t); }

// Held to lo..hi with a NaN reading as lo.
float limit(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

float phaseStep(float hz, float rate) { return limit(hz / rate, 1e-7f, 0.45f); }

float wrap(float phase) { return phase >= 1 ? phase - 1 : phase; }

} // namespace

float SynthCore::renderVoice(Voice& v, const FrameValues& fr) {
    if (!active(v)) {
        v.stereoSide = 0;
        return 0;
    }
    const VoiceControls k = voiceControls(v, fr, mod_.data());
    const float* mod = mod_.data();
    v.stereoSide = 0;
    return voiceOutput(v, classicVoice(v, fr, mod, k.hz, k.env), 0, k, mod);
}

// The voice's envelopes, controllers, matrix routes (written to `row` while the matrix is active),
// glide and pitch for one sample.
SynthCore::VoiceControls SynthCore::voiceControls(Voice& v, const FrameValues& fr, float* row) {
    const Preset& c = current_;
    VoiceControls k;
    k.amp = v.amp.tick(c.amp, rate_);
    k.env = v.env.tick(c.filter, rate_);
    k.noiseEnv = v.noiseEnv.tick(c.noiseEnvelope, rate_);
    // The controllers glide to their channel's values in about 5 ms.
    const float g = controlSmoothing_;
    v.wheel += g * (wheel_[v.channel] - v.wheel);
    v.pressure += g * (pressure_[v.channel] - v.pressure);
    // Without routes the row stays all zero, so the voice reads no modulation at no cost.
    if (matrixActive_) modulation(row, v, fr, k.amp, k.env, k.noiseEnv);
    if (monoMode() && v.frequency != v.targetFrequency) glide(v);
    v.bend += g * (bend_[v.channel] - v.bend);
    // 2^(mod + (vibrato + bend) / 12) as the frame's vibrato factor times the voice's own, which
    // stays put while the bend and the pitch routes rest.
    // (A resting bend skips its division; 0 x range / 12 is 0 all the same.)
    const float pitch = row[target(ModTarget::Pitch)] + (v.bend != 0 ? v.bend * c.bendRange / 12 : 0.0f);
    if (pitch != v.pitchExponent) {
        v.pitchExponent = pitch;
        v.pitchRatio = fastExp2(pitch);
    }
    k.hz = v.frequency * fr.vibratoRatio * v.pitchRatio;
    return k;
}

// Whether voiceControls would give the same envelope levels and pitch factor every frame of the
// block and change nothing but the envelope levels on its first call: the envelopes hold their
// sustain (or the noise envelope is idle), no route or glide moves, and each controller already
// sits on its channel's value, where its glide step adds exactly 0. (Not from -0, which adding 0
// turns into +0; nor from an infinity, which the step turns into NaN.)
bool SynthCore::restingControls(const Voice& v) const {
    const auto rests = [](float value, float target) {
        return value == target && std::isfinite(value) && !(value == 0 && std::signbit(value));
    };
    return !matrixActive_ && v.amp.sustaining() && v.env.sustaining() &&
           (v.noiseEnv.sustaining() || !v.noiseEnv.active()) &&
           !(monoMode() && v.frequency != v.targetFrequency) && rests(v.wheel, wheel_[v.channel]) &&
           rests(v.pressure, pressure_[v.channel]) && rests(v.bend, bend_[v.channel]);
}

// The oscillators' sample `x` (and its stereo `side`) through the mixer, the noise, the level and
// the filter; leaves the voice's side in v.stereoSide.
float SynthCore::voiceOutput(Voice& v, float x, float side, const VoiceControls& k, const float* mod) {
    x *= synthMix_;
    side *= synthMix_;
    float amp = k.amp;
    if (noiseActive_ && v.channel != grainChannel) {
        // The noise has its own envelope, so the amplitude envelope goes on the oscillators alone.
        x = x * k.amp + noiseSample(v, mod, k.noiseEnv);
        side *= k.amp;
        amp = 1;
    }
    const float level = v.velocity * limit(1 + mod[target(ModTarget::Level)], 0, 2) * amp;
    return filterVoice(v, x, side, level, k.env, mod);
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

// Sums every listed matrix cell into the modulation vector `row`: source value x depth.
void SynthCore::modulation(float* row, const Voice& v, const FrameValues& fr, float a, float e,
                           float ne) const {
    const std::array<float, matrixSources> sources{fr.lfo,     a,         e,         v.velocity, v.wheel,
                                                   v.pressure, fr.extra2, fr.extra3, ne,         fr.extra4};
    const unsigned count = matrixIndexCount_;
    for (unsigned i = 0; i < count; ++i) row[matrixIndices_[i] % modTargetCount] = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned cell = matrixIndices_[i];
        row[cell % modTargetCount] += sources[cell / modTargetCount] * matrixCurrent_[cell];
    }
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

// noiseSample of every frame of a hybrid block into hybridScratch_.noise; what depends only on
// the sound and the note is taken once, and the noise state stays in registers.
void SynthCore::noiseBlock(Voice& v, std::size_t frames) {
    HybridScratch& k = hybridScratch_;
    const ModRows mods = modRows();
    const Preset& c = current_;
    if (!v.noise.initialized) v.noise.reset(noiseSeed(v.age, v.note));
    const unsigned slot = preset_.noiseBank;
    const unsigned color = preset_.noiseColor;
    const GrainSample pcm = granularBank_ != nullptr ? granularBank_->sample(slot) : GrainSample{};
    const float start = noiseStart(c.noisePosition, c.noiseRandom, v.age);
    const float speed = c.noiseSpeed * fastExp2(c.noiseKeytrack * static_cast<float>(v.note - 60) / 12);
    const float noiseLevel = c.noiseLevel;
    const float noiseTone = c.noiseTone;
    const float mix = noiseMix_;
    const float rate = rate_;
    NoiseState state = v.noise;
    if (mods.stride == 0) {
        // Level and tone hold over the block, and so do the filters' coefficients.
        const float level = limit(noiseLevel + mods[0][target(ModTarget::NoiseLevel)], 0, 1);
        const float tone = noiseTone * fastExp2(4 * mods[0][target(ModTarget::NoiseTone)]);
        const NoiseState::Coefficients q = NoiseState::coefficients(tone, rate);
        const auto frame = [&](std::size_t f) {
            const float ne = k.noiseEnv[f];
            k.noise[f] = ne > 0 && level > 0
                             ? mix * ne * level * state.tick(color, q, pcm, slot, start, speed, rate)
                             : 0.0f;
        };
        // The noise envelope of a held note has mostly decayed to 0 (its sustain often is 0), and
        // a silent frame leaves the noise state as it is: four silent frames are written at once.
        std::size_t f = 0;
        for (; f + 4 <= frames; f += 4) {
            lanes::F4 ne;
            std::memcpy(&ne, k.noiseEnv.data() + f, sizeof ne);
            if (level > 0 && lanes::any(ne > 0.0f)) {
                for (std::size_t j = f; j < f + 4; ++j) frame(j);
            } else {
                const lanes::F4 silence = lanes::splat(0.0f);
                std::memcpy(k.noise.data() + f, &silence, sizeof silence);
            }
        }
        for (; f < frames; ++f) frame(f);
        v.noise = state;
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        const float* mod = mods[f];
        const float ne = k.noiseEnv[f];
        const float level = limit(noiseLevel + mod[target(ModTarget::NoiseLevel)], 0, 1);
        if (!(ne > 0 && level > 0)) {
            k.noise[f] = 0;
            continue;
        }
        const float tone = noiseTone * fastExp2(4 * mod[target(ModTarget::NoiseTone)]);
        k.noise[f] = mix * ne * level * state.tick(color, tone, pcm, slot, start, speed, rate);
    }
    v.noise = state;
}

// Mono content goes through the left filter alone; stereo content is filtered as left and right
// and leaves its side in `stereoSide`. Both filters share one set of coefficients.
float SynthCore::filterVoice(Voice& v, float x, float side, float level, float e, const float* mod) {
    const Filter::Coefficients& k = filterCoefficients(v, e, mod);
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

// The voice's filter coefficients for filter envelope e and the cutoff route, recomputed only
// when one of their inputs moved.
const Filter::Coefficients& SynthCore::filterCoefficients(Voice& v, float e, const float* mod) {
    const float exponent = current_.filterEnv * e + 4 * mod[target(ModTarget::Cutoff)];
    if (exponent != v.cutoffExponent || block_.cutoff != v.cutoffBase ||
        block_.resonance != v.cutoffResonance) {
        v.cutoffExponent = exponent;
        v.cutoffBase = block_.cutoff;
        v.cutoffResonance = block_.resonance;
        v.coefficients = Filter::coefficients(block_.cutoff * fastExp2(exponent), block_.resonance, rate_);
    }
    return v.coefficients;
}

} // namespace vora
