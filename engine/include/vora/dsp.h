// The building blocks of every voice: linear ADSR envelope, band-limited blendable oscillator,
// two-stage state-variable filter with cross-faded responses, and the stereo chorus delay.
//
// Each is ticked once per sample from the audio thread, holds only its own state, never
// allocates and takes the sample rate as an argument. The per-sample functions are inline here
// because they run in the innermost loops.
#pragma once

#include <vora/synth.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vora {

// ---------------------------------------------------------------------------------------------
// Fast transcendentals for the per-sample paths of the voices, where the library functions
// would take most of the CPU budget of the target.

// 2^x with a relative error below 2e-7; x is held to -126..126 (NaN reads as -126), so the
// result is always a finite normal number. fastExp2(0) is exactly 1.
inline float fastExp2(float x) {
    x = std::min(126.0f, std::max(-126.0f, x));
    // Adding 1.5 * 2^23 rounds x to the nearest integer, which lands in the low mantissa bits.
    constexpr float shifter = 12582912.0f;
    const float shifted = x + shifter;
    const float whole = shifted - shifter;
    const float r = x - whole; // -0.5 .. 0.5
    const std::int32_t n = std::bit_cast<std::int32_t>(shifted) - std::bit_cast<std::int32_t>(shifter);
    // Weighted least-squares fit of 2^r on -0.5..0.5 with the constant term pinned to 1.
    const float p =
        1.0f + r * (0.693147004f +
                    r * (0.240222424f + r * (0.0555073358f + r * (0.00967151299f + r * 0.00132647203f))));
    return p * std::bit_cast<float>((n + 127) << 23);
}

// tanh(x) with an absolute error below 3e-7 (relative below 2e-6); exactly 0 at 0, odd, and
// never beyond -1..1.
inline float fastTanh(float x) {
    const float a = std::fabs(x);
    if (a < 0.125f) {
        // Taylor series to x^7: the next term is below 2e-10 here.
        const float x2 = x * x;
        return x * (1 + x2 * (-1.0f / 3 + x2 * (2.0f / 15 + x2 * (-17.0f / 315))));
    }
    // Past 9 tanh is 1 to float precision (a NaN reads as 1 too, so none reaches the output).
    if (!(a < 9)) return std::copysign(1.0f, x);
    // (e^2a - 1) / (e^2a + 1)
    const float e = fastExp2(a * 2.88539008f);
    return std::copysign(1 - 2 / (e + 1), x);
}

// sin(2 pi phase) for a phase in [0, 1), with an error below 3e-7.
inline float sinCycle(float phase) {
    float x = phase < 0.5f ? phase : phase - 1; // -0.5 .. 0.5
    if (x > 0.25f) x = 0.5f - x;                // sin(pi - y) = sin(y)
    if (x < -0.25f) x = -0.5f - x;
    const float y = 2 * pi * x; // -pi/2 .. pi/2: Taylor series to y^11, next term below 6e-8
    const float y2 = y * y;
    return y *
           (1 + y2 * (-1.0f / 6 + y2 * (1.0f / 120 + y2 * (-1.0f / 5040 +
                                                           y2 * (1.0f / 362880 + y2 * (-1.0f / 39916800))))));
}

// sin(2 pi x) for any x of magnitude below 2^22 (beyond that every float is a whole number of
// half cycles and reads 0), with an absolute error below 2.5e-7; exactly 0 at whole and half
// cycles. Free of library calls, range tests and branches, so that the FM operators, whose
// arguments carry the modulation and can lie many cycles away from 0..1, pay for nothing but
// arithmetic. The nearest whole number n of half cycles is found by the 1.5 * 2^23 rounding of
// fastExp2; what is left (-0.25..0.25 cycles, exact in float) goes through an odd degree-9 minimax
// polynomial (error 3.4e-9 in exact arithmetic), and an odd n flips the sign: sin(y + n pi) =
// (-1)^n sin(y).
inline float sinTurn(float x) {
    constexpr float shifter = 12582912.0f;
    const float shifted = 2 * x + shifter;
    const float r = x - 0.5f * (shifted - shifter);
    const std::uint32_t flip = std::bit_cast<std::uint32_t>(shifted) << 31; // n's parity as a sign
    const float r2 = r * r;
    const float y =
        r * (6.28318516f + r2 * (-41.3416550f + r2 * (81.6010041f + r2 * (-76.5497823f + r2 * 39.5367061f))));
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(y) ^ flip);
}

// ---------------------------------------------------------------------------------------------

// Linear ADSR. Stages: 0 idle, 1 attack, 2 decay, 3 sustain, 4 release.
class Envelope {
  public:
    // Gate on restarts the attack from the current level (no click on retrigger). Gate off is
    // ignored when idle or already releasing, so a repeated note-off keeps the release slope.
    void gate(bool on) {
        if (on) {
            stage_ = attackStage;
        } else if (stage_ != idleStage && stage_ != releaseStage) {
            stage_ = releaseStage;
            releaseStep_ = -1;
        }
    }

    // Advances one sample. A segment time of 0 still takes one sample.
    float tick(const ADSRSettings& s, float rate) {
        switch (stage_) {
        case attackStage:
            value_ += 1.0f / std::max(rate * s.attack, 1.0f);
            if (value_ >= 1) {
                value_ = 1;
                stage_ = decayStage;
            }
            break;
        case decayStage:
            value_ -= (1 - s.sustain) / std::max(rate * s.decay, 1.0f);
            if (value_ <= s.sustain) {
                value_ = s.sustain;
                stage_ = sustainStage;
            }
            break;
        case sustainStage:
            value_ = s.sustain;
            break;
        case releaseStage:
            // The slope is fixed from the level at the first release sample, so a release time
            // that ramps while the note dies away cannot stretch or cut the tail.
            if (releaseStep_ < 0) releaseStep_ = value_ / std::max(rate * s.release, 1.0f);
            value_ -= releaseStep_;
            if (value_ <= 1e-7f) {
                value_ = 0;
                stage_ = idleStage;
            }
            break;
        default:
            break;
        }
        return value_;
    }

    // `frames` ticks into `out`, the same values as ticking one at a time: each segment's step is
    // the one tick computes, taken once.
    void tickBlock(const ADSRSettings& s, float rate, float* out, std::size_t frames) {
        const float attack = 1.0f / std::max(rate * s.attack, 1.0f);
        const float decay = (1 - s.sustain) / std::max(rate * s.decay, 1.0f);
        const float sustain = s.sustain;
        const float releaseTime = std::max(rate * s.release, 1.0f);
        float value = value_;
        float releaseStep = releaseStep_;
        int stage = stage_;
        for (std::size_t f = 0; f < frames; ++f) {
            switch (stage) {
            case attackStage:
                value += attack;
                if (value >= 1) {
                    value = 1;
                    stage = decayStage;
                }
                break;
            case decayStage:
                value -= decay;
                if (value <= sustain) {
                    value = sustain;
                    stage = sustainStage;
                }
                break;
            case sustainStage:
                value = sustain;
                break;
            case releaseStage:
                if (releaseStep < 0) releaseStep = value / releaseTime;
                value -= releaseStep;
                if (value <= 1e-7f) {
                    value = 0;
                    stage = idleStage;
                }
                break;
            default:
                break;
            }
            out[f] = value;
        }
        value_ = value;
        releaseStep_ = releaseStep;
        stage_ = stage;
    }

    void reset();
    float value() const { return value_; }
    int stage() const { return stage_; }
    bool releasing() const { return stage_ == releaseStage; }
    bool active() const { return stage_ != idleStage; }
    // Holding the sustain level: every tick until the next gate returns the sustain setting.
    bool sustaining() const { return stage_ == sustainStage; }

    // The whole state, for engines that tick several envelopes side by side in vector lanes.
    struct State {
        float value;
        float releaseStep;
        int stage;
    };
    State state() const { return {value_, releaseStep_, stage_}; }
    void setState(const State& s) {
        value_ = s.value;
        releaseStep_ = s.releaseStep;
        stage_ = s.stage;
    }

  private:
    static constexpr int idleStage = 0;
    static constexpr int attackStage = 1;
    static constexpr int decayStage = 2;
    static constexpr int sustainStage = 3;
    static constexpr int releaseStage = 4;

    float value_ = 0;
    float releaseStep_ = -1;
    int stage_ = idleStage;
};

// ---------------------------------------------------------------------------------------------

// Analog-style oscillator: saw, pulse, triangle and sine from one phase, with polyBLEP
// correction on the saw and pulse edges. Blending by weights that sum to 1 lets the engine
// cross-fade a waveform change without a level jump.
class Oscillator {
  public:
    // A wave value outside 0..3 plays a saw.
    float tick(Wave wave, float hz, float width, float rate) {
        const auto index = static_cast<unsigned>(wave);
        std::array<float, 4> weights{};
        weights[index < 4 ? index : 0] = 1;
        return tickBlend(weights, hz, width, rate);
    }

    // Weights of saw, pulse, triangle, sine; waveforms with weight <= 0 are not computed.
    float tickBlend(const std::array<float, 4>& weights, float hz, float width, float rate) {
        // Argument order makes a NaN frequency fall to the minimum step instead of
        // poisoning the phase for good.
        const float dt = std::min(0.45f, std::max(1e-7f, hz * (1 / rate)));
        const float t = phase_;
        float out = 0;
        if (weights[0] > 0) out += weights[0] * ((2 * t - 1) - blep(t, dt));
        if (weights[1] > 0) {
            const float w = std::min(0.95f, std::max(0.05f, width));
            float falling = t - w;
            if (falling < 0) falling += 1;
            // The last term removes the DC offset of an asymmetric pulse.
            const float pulse = (t < w ? 1.0f : -1.0f) + blep(t, dt) - blep(falling, dt) - (2 * w - 1);
            out += weights[1] * pulse;
        }
        if (weights[2] > 0) out += weights[2] * (1 - 4 * std::fabs(t - 0.5f));
        if (weights[3] > 0) out += weights[3] * std::sin(2 * pi * t);
        phase_ += dt;
        if (phase_ >= 1) phase_ -= 1;
        return out;
    }

    // Saw, pulse, triangle; no sine.
    float tickBlend(const std::array<float, 3>& weights, float hz, float width, float rate) {
        return tickBlend(std::array<float, 4>{weights[0], weights[1], weights[2], 0}, hz, width, rate);
    }

    void reset();
    float phase() const { return phase_; }
    // Wrapped into 0..1 (see dsp.cpp).
    void resetPhase(float p);

  private:
    // Polynomial band-limited step residual around a discontinuity at phase 0.
    static float blep(float p, float dt) {
        if (p < dt) {
            const float x = p / dt;
            return 2 * x - x * x - 1;
        }
        if (p > 1 - dt) {
            const float x = (p - 1) / dt;
            return x * x + 2 * x + 1;
        }
        return 0;
    }

    float phase_ = 0;
};

// ---------------------------------------------------------------------------------------------

// Two trapezoidal state-variable stages in series. Modes: 0 low-pass 12 dB (first stage),
// 1 low-pass 24 dB (second stage), 2 high-pass 12 dB, 3 band-pass. All four responses are
// always computed so that a mode change can cross-fade over 5 ms instead of clicking.
class Filter {
  public:
    static constexpr unsigned modeCount = 4;

    // What cutoff and resonance turn into; computed once when two filters share them.
    struct Coefficients {
        float g = 0;
        float k = 2;
        float a = 1;
    };

    static Coefficients coefficients(float cutoff, float resonance, float rate) {
        // 0.4 * rate keeps tan() well away from its pole at Nyquist.
        const float f = cutoff < 20 ? 20 : std::min(0.4f * rate, cutoff);
        // Resonance 1 leaves k = 0.1: loud but never self-oscillating without bound.
        const float k = resonance < 0 ? 2 : 2 - 1.9f * std::min(resonance, 1.0f);
        return fromAngle(f * (pi / rate), k);
    }

    // g = tan(x) for 0 <= x <= 0.4 pi by the [5/4] Pade approximant n/d (relative error below
    // 5e-6), and a = 1 / (1 + g (g + k)) = d^2 / (d^2 + n (n + k d)): both from one division,
    // since this runs for every voice and sample.
    static Coefficients fromAngle(float x, float k) {
        const float x2 = x * x;
        const float n = x * (945 - 105 * x2 + x2 * x2);
        const float d = 945 - 420 * x2 + 15 * x2 * x2;
        const float e = d * d + n * (n + k * d);
        const float r = 1 / (d * e);
        return {n * e * r, k, d * d * d * r};
    }

    // A mode of 4 or more is ignored: the filter keeps its current mode.
    float tick(float x, float cutoff, float resonance, float rate, unsigned mode, float drive) {
        return process(x, coefficients(cutoff, resonance, rate), mode, drive, rate);
    }

    float process(float x, const Coefficients& c, unsigned mode, float drive, float rate) {
        if (drive > 0) x = fastTanh(x * (1 + 6 * drive)) / (1 + 2 * drive);
        const float g = c.g;
        const float k = c.k;
        const float a = c.a;

        const float bp = a * (s1_ + g * (x - s2_));
        const float lp = s2_ + g * bp;
        s1_ = 2 * bp - s1_;
        s2_ = 2 * lp - s2_;
        const float hp = x - k * bp - lp;

        const float bp2 = a * (s3_ + g * (lp - s4_));
        const float lp2 = s4_ + g * bp2;
        s3_ = 2 * bp2 - s3_;
        s4_ = 2 * lp2 - s4_;

        flushDenormal(s1_);
        flushDenormal(s2_);
        flushDenormal(s3_);
        flushDenormal(s4_);

        const std::array<float, modeCount> responses{lp, lp2, hp, bp};
        unsigned n = remaining_;
        if (mode != mode_ && mode < modeCount) {
            mode_ = mode;
            const float fade = 0.005f * rate;
            n = fade >= 2 ? static_cast<unsigned>(fade) : 1;
        }
        if (n == 0) return responses[mode_];
        // Each weight covers 1/n of what is left, which makes the whole fade linear; a second
        // change during a fade starts again from the current weights.
        float out = 0;
        for (unsigned i = 0; i < modeCount; ++i) {
            const float target = i == mode_ ? 1.0f : 0.0f;
            mix_[i] = n == 1 ? target : mix_[i] + (target - mix_[i]) / static_cast<float>(n);
            out += mix_[i] * responses[i];
        }
        remaining_ = n - 1;
        return out;
    }

    void reset();

    // The integrator states (first stage, then second), for engines that run several filters
    // side by side in vector lanes.
    std::array<float, 4> states() const { return {s1_, s2_, s3_, s4_}; }
    void setStates(const std::array<float, 4>& s) {
        s1_ = s[0];
        s2_ = s[1];
        s3_ = s[2];
        s4_ = s[3];
    }
    // The next tick in `mode` will output that mode's response alone: no fade runs or starts.
    bool settledOn(unsigned mode) const { return mode_ == mode && remaining_ == 0; }

  private:
    static void flushDenormal(float& s) {
        if (std::fabs(s) < 1e-20f) s = 0;
    }

    float s1_ = 0, s2_ = 0;
    float s3_ = 0, s4_ = 0;
    std::array<float, modeCount> mix_{1, 0, 0, 0};
    unsigned mode_ = 0;
    unsigned remaining_ = 0;
};

// ---------------------------------------------------------------------------------------------

// Stereo chorus: one delay ring read at 14 ms +/- depth by a sine LFO, the right channel's LFO
// offset by `width` cycles.
class Chorus {
  public:
    // A power of two, so the ring wraps with a mask; at 48 kHz it holds 170 ms.
    static constexpr std::size_t ringSize = 8192;

    void tick(float x, float mix, float rate, float& left, float& right, float speed, float depth,
              float width) {
        quietFrames_ = 0;
        step(x, mix, rate, left, right, speed, depth, width);
    }

    // `frames` ticks of the mono input `x` into interleaved stereo `out` (not overlapping `x`),
    // the same as ticking them one after another.
    void process(const float* x, float* out, std::size_t frames, float mix, float rate, float speed,
                 float depth, float width);

    // What `frames` ticks with silent input give, into interleaved stereo `out`. Once the whole
    // ring is silence the delayed copies are too, and only the ring position and the sweep move.
    void silence(float* out, std::size_t frames, float mix, float rate, float speed, float depth,
                 float width);

    // The ring content `delay` samples behind the write position, linearly interpolated. The
    // delay is held inside the ring (0..ringSize-1) so that any depth or rate reads valid
    // samples; a NaN delay reads the newest sample.
    float read(float delay) const {
        delay = std::min(static_cast<float>(ringSize - 1), std::max(0.0f, delay));
        float p = static_cast<float>(write_) - delay;
        if (p < 0) p += static_cast<float>(ringSize);
        const auto i = static_cast<std::size_t>(p);
        const float frac = p - static_cast<float>(i);
        const float a = buffer_[i & mask];
        const float b = buffer_[(i + 1) & mask];
        return a + (b - a) * frac;
    }

    void reset();

  private:
    static constexpr std::size_t mask = ringSize - 1;
    static constexpr float baseDelay = 0.014f; // seconds

    bool stepFour(const float* x, float* out, float mix, float rate, float advance, float depth, float width);

    void step(float x, float mix, float rate, float& left, float& right, float speed, float depth,
              float width) {
        buffer_[write_] = x;
        if (mix == 0) {
            // The delayed copies would be weighted by 0: skip their two sines.
            left = x;
            right = x;
        } else {
            const float delayLeft = rate * (baseDelay + depth * sinTurn(phase_));
            const float delayRight = rate * (baseDelay + depth * sinTurn(phase_ + width));
            left = x * (1 - 0.5f * mix) + mix * 0.5f * read(delayLeft);
            right = x * (1 - 0.5f * mix) + mix * 0.5f * read(delayRight);
        }
        write_ = (write_ + 1) & mask;
        phase_ += speed / rate;
        if (phase_ >= 1) phase_ -= 1;
    }

    std::array<float, ringSize> buffer_{};
    std::size_t write_ = 0;
    float phase_ = 0;
    std::size_t quietFrames_ = ringSize; // silent frames written last, up to ringSize (all of the ring)
};

} // namespace vora
