// Four voices side by side: the envelope, oscillator and filter of dsp.h and the fast exp2 and
// tan, computed in four-lane vectors (GCC/Clang vector extensions: SSE on x86, NEON on ARM).
//
// Every function performs the same floating-point operations in the same order as its scalar
// counterpart, so a voice computed in a lane comes out bit for bit like one computed alone. Keep
// them in step when the scalar code changes.
#pragma once

#include <vora/dsp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace vora::lanes {

inline constexpr int laneCount = 4;

using F4 = float __attribute__((vector_size(4 * laneCount)));
using I4 = std::int32_t __attribute__((vector_size(4 * laneCount)));

[[gnu::always_inline]] inline F4 splat(float x) { return F4{} + x; }
[[gnu::always_inline]] inline I4 splat(std::int32_t x) { return I4{} + x; }
[[gnu::always_inline]] inline F4 asFloat(I4 x) { return std::bit_cast<F4>(x); }
[[gnu::always_inline]] inline I4 asInt(F4 x) { return std::bit_cast<I4>(x); }

// Four floats from memory and back, at any alignment.
[[gnu::always_inline]] inline F4 loadFour(const float* x) {
    F4 v;
    std::memcpy(&v, x, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void storeFour(float* x, F4 v) { std::memcpy(x, &v, sizeof v); }

// Lane-wise `mask ? a : b`; mask lanes are all ones or all zeros, as comparisons give them. With
// SSE4.1 the blend goes by each lane's sign bit alone: as `mask ? a : b` the compiler first
// compares every mask it cannot trace to a comparison (one carried from an earlier frame, say)
// with zero, twice.
[[gnu::always_inline]] inline F4 select(I4 mask, F4 a, F4 b) {
#if defined(__SSE4_1__)
    return __builtin_ia32_blendvps(b, a, asFloat(mask));
#else
    return mask ? a : b;
#endif
}
[[gnu::always_inline]] inline I4 select(I4 mask, I4 a, I4 b) {
#if defined(__SSE4_1__)
    return asInt(__builtin_ia32_blendvps(asFloat(b), asFloat(a), asFloat(mask)));
#else
    return mask ? a : b;
#endif
}
// `mask ? x : 0`
[[gnu::always_inline]] inline F4 keep(I4 mask, F4 x) { return asFloat(mask & asInt(x)); }

// std::max(lo, x) and std::min(hi, x), NaN handling included. SSE's max and min keep their
// second operand unless the first is greater (smaller), NaN and equal zeros included: exactly
// these; written as comparisons, they cost a compare and a blend.
[[gnu::always_inline]] inline F4 maxOf(F4 lo, F4 x) {
#if defined(__SSE__)
    return __builtin_ia32_maxps(x, lo);
#else
    return lo < x ? x : lo;
#endif
}
[[gnu::always_inline]] inline F4 minOf(F4 hi, F4 x) {
#if defined(__SSE__)
    return __builtin_ia32_minps(x, hi);
#else
    return x < hi ? x : hi;
#endif
}
[[gnu::always_inline]] inline F4 abs(F4 x) { return asFloat(asInt(x) & splat(0x7fffffff)); }

// std::floor of every lane.
[[gnu::always_inline]] inline F4 floor(F4 x) {
#if defined(__SSE4_1__)
    return __builtin_ia32_roundps(x, 0x9); // toward -infinity, without the inexact exception
#elif defined(__aarch64__)
    return std::bit_cast<F4>(vrndmq_f32(std::bit_cast<float32x4_t>(x)));
#else
    return F4{std::floor(x[0]), std::floor(x[1]), std::floor(x[2]), std::floor(x[3])};
#endif
}

// Whether any or every lane of a mask is set. The lanes' sign bits are gathered in a vector
// register where the instruction set has a way: taken apart through memory, the test costs a
// store and two loads in the hottest loops.
[[gnu::always_inline]] inline bool any(I4 mask) {
#if defined(__SSE__)
    return __builtin_ia32_movmskps(asFloat(mask)) != 0;
#elif defined(__aarch64__)
    return vmaxvq_u32(std::bit_cast<uint32x4_t>(mask)) != 0;
#else
    const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(mask);
    return (halves[0] | halves[1]) != 0;
#endif
}
[[gnu::always_inline]] inline bool all(I4 mask) {
#if defined(__SSE__)
    return __builtin_ia32_movmskps(asFloat(mask)) == 0xf;
#elif defined(__aarch64__)
    return vminvq_u32(std::bit_cast<uint32x4_t>(mask)) != 0;
#else
    const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(mask);
    return (halves[0] & halves[1]) == ~std::uint64_t{0};
#endif
}

// Rows become columns: lane j of result i is lane i of rows[j]. Four frames of four lanes become
// four vectors of one lane's frames, so sums across lanes are taken four frames at a time.
[[gnu::always_inline]] inline std::array<F4, 4> transpose(const std::array<F4, 4>& rows) {
    const F4 a = __builtin_shufflevector(rows[0], rows[1], 0, 4, 1, 5);
    const F4 b = __builtin_shufflevector(rows[2], rows[3], 0, 4, 1, 5);
    const F4 c = __builtin_shufflevector(rows[0], rows[1], 2, 6, 3, 7);
    const F4 d = __builtin_shufflevector(rows[2], rows[3], 2, 6, 3, 7);
    return {__builtin_shufflevector(a, b, 0, 1, 4, 5), __builtin_shufflevector(a, b, 2, 3, 6, 7),
            __builtin_shufflevector(c, d, 0, 1, 4, 5), __builtin_shufflevector(c, d, 2, 3, 6, 7)};
}

// Two four-frame vectors as four stereo frames: {a0, b0, a1, b1} and {a2, b2, a3, b3}.
[[gnu::always_inline]] inline std::array<F4, 2> interleave(F4 a, F4 b) {
    return {__builtin_shufflevector(a, b, 0, 4, 1, 5), __builtin_shufflevector(a, b, 2, 6, 3, 7)};
}
[[gnu::always_inline]] inline std::array<I4, 2> interleave(I4 a, I4 b) {
    return {__builtin_shufflevector(a, b, 0, 4, 1, 5), __builtin_shufflevector(a, b, 2, 6, 3, 7)};
}

// x[f] += a[f] * gain and y[f] += b[f] * gain over n frames in one pass, four at a time: each
// frame's operations are those of the plain loop (the arrays do not overlap).
inline void addScaledPair(float* x, const float* a, float* y, const float* b, float gain, std::size_t n) {
    std::size_t f = 0;
    for (; f + 4 <= n; f += 4) {
        F4 p, q, u, v;
        std::memcpy(&p, x + f, sizeof p);
        std::memcpy(&u, a + f, sizeof u);
        std::memcpy(&q, y + f, sizeof q);
        std::memcpy(&v, b + f, sizeof v);
        p += u * gain;
        q += v * gain;
        std::memcpy(x + f, &p, sizeof p);
        std::memcpy(y + f, &q, sizeof q);
    }
    for (; f < n; ++f) {
        x[f] += a[f] * gain;
        y[f] += b[f] * gain;
    }
}

// sum[f] += lane[4 f] over n frames, four at a time: one voice's frames out of its lane of
// four-voice vectors.
inline void addLane(float* sum, const float* lane, std::size_t n) {
    std::size_t f = 0;
    for (; f + 4 <= n; f += 4) {
        F4 a;
        std::memcpy(&a, sum + f, sizeof a);
        a += F4{lane[4 * f], lane[4 * f + 4], lane[4 * f + 8], lane[4 * f + 12]};
        std::memcpy(sum + f, &a, sizeof a);
    }
    for (; f < n; ++f) sum[f] += lane[4 * f];
}

// x[f] = y[f] * gain, four at a time (the arrays do not overlap).
inline void product(float* x, const float* y, float gain, std::size_t n) {
    std::size_t f = 0;
    for (; f + 4 <= n; f += 4) {
        F4 a;
        std::memcpy(&a, y + f, sizeof a);
        a *= gain;
        std::memcpy(x + f, &a, sizeof a);
    }
    for (; f < n; ++f) x[f] = y[f] * gain;
}

// x[f] = value over n frames, four at a time: std::fill_n with a value other than 0 stays a loop
// of single stores. (Built lane by lane, not by splat, so that -0 stays -0.)
inline void fill(float* x, float value, std::size_t n) {
    const F4 v{value, value, value, value};
    std::size_t f = 0;
    for (; f + 4 <= n; f += 4) std::memcpy(x + f, &v, sizeof v);
    for (; f < n; ++f) x[f] = value;
}

// x[f] *= gain, four at a time.
inline void scale(float* x, float gain, std::size_t n) {
    std::size_t f = 0;
    for (; f + 4 <= n; f += 4) {
        F4 a;
        std::memcpy(&a, x + f, sizeof a);
        a *= gain;
        std::memcpy(x + f, &a, sizeof a);
    }
    for (; f < n; ++f) x[f] *= gain;
}

// fastExp2 of dsp.h.
[[gnu::always_inline]] inline F4 exp2(F4 x) {
    x = minOf(splat(126.0f), maxOf(splat(-126.0f), x));
    const F4 shifter = splat(12582912.0f);
    const F4 shifted = x + shifter;
    const F4 whole = shifted - shifter;
    const F4 r = x - whole;
    const I4 n = asInt(shifted) - asInt(shifter);
    const F4 p =
        1.0f + r * (0.693147004f +
                    r * (0.240222424f + r * (0.0555073358f + r * (0.00967151299f + r * 0.00132647203f))));
    return p * asFloat((n + 127) << 23);
}

// fastTanh of dsp.h, both of its formulas computed and the right one kept, so that audio that
// keeps crossing 0.125 costs no mispredicted branches.
[[gnu::always_inline]] inline F4 tanh(F4 x) {
    const F4 a = abs(x);
    const F4 x2 = x * x;
    const F4 small = x * (1.0f + x2 * (-1.0f / 3 + x2 * (2.0f / 15 + x2 * (-17.0f / 315))));
    const F4 e = exp2(a * 2.88539008f);
    const I4 sign = asInt(x) & splat(std::int32_t{-0x7fffffff - 1});
    const F4 large = asFloat(asInt(1.0f - 2.0f / (e + 1.0f)) | sign); // the magnitude is positive
    const F4 one = asFloat(asInt(splat(1.0f)) | sign);
    return select(a < 0.125f, small, select(a < 9.0f, large, one));
}

// sinCycle of dsp.h.
[[gnu::always_inline]] inline F4 sinCycle(F4 phase) {
    F4 x = select(phase < 0.5f, phase, phase - 1);
    x = select(x > 0.25f, 0.5f - x, x);
    x = select(x < -0.25f, -0.5f - x, x);
    const F4 y = 2 * pi * x;
    const F4 y2 = y * y;
    return y *
           (1 + y2 * (-1.0f / 6 + y2 * (1.0f / 120 + y2 * (-1.0f / 5040 +
                                                           y2 * (1.0f / 362880 + y2 * (-1.0f / 39916800))))));
}

// sinTurn of dsp.h.
[[gnu::always_inline]] inline F4 sinTurn(F4 x) {
    const F4 shifter = splat(12582912.0f);
    const F4 shifted = 2.0f * x + shifter;
    const F4 r = x - 0.5f * (shifted - shifter);
    const I4 flip = asInt(shifted) << 31;
    const F4 r2 = r * r;
    const F4 y =
        r * (6.28318516f + r2 * (-41.3416550f + r2 * (81.6010041f + r2 * (-76.5497823f + r2 * 39.5367061f))));
    return asFloat(asInt(y) ^ flip);
}

// ---------------------------------------------------------------------------------------------
// Envelope::tick

// The per-sample steps of one ADSRSettings at one rate, as Envelope::tick computes them.
struct EnvelopeSteps {
    float attack, decay, sustain, releaseTime;

    EnvelopeSteps(const ADSRSettings& s, float rate)
        : attack(1.0f / std::max(rate * s.attack, 1.0f)),
          decay((1 - s.sustain) / std::max(rate * s.decay, 1.0f)), sustain(s.sustain),
          releaseTime(std::max(rate * s.release, 1.0f)) {}
};

struct EnvelopeLanes {
    F4 value{};
    F4 releaseStep{};
    I4 stage{};

    [[gnu::always_inline]] void load(int lane, const Envelope& e) {
        const Envelope::State s = e.state();
        value[lane] = s.value;
        releaseStep[lane] = s.releaseStep;
        stage[lane] = s.stage;
    }
    void store(int lane, Envelope& e) const { e.setState({value[lane], releaseStep[lane], stage[lane]}); }

    // One tick in the lanes of `active`; the others keep their state.
    [[gnu::always_inline]] F4 tick(const EnvelopeSteps& k, I4 active) {
        const F4 v = value;
        const I4 st = stage;
        if (!any(active & (st != 3))) {
            // Every sounding lane holds its sustain: the common case by far.
            value = select(active, splat(k.sustain), v);
            return value;
        }
        const I4 isAttack = st == 1, isDecay = st == 2, isSustain = st == 3, isRelease = st == 4;
        const F4 sustain = splat(k.sustain);

        const F4 attacked = v + k.attack;
        const I4 attackDone = attacked >= 1.0f;
        const F4 decayed = v - k.decay;
        const I4 decayDone = decayed <= sustain;
        F4 step = releaseStep;
        if (any(isRelease & (step < 0.0f))) step = select(step < 0.0f, v / k.releaseTime, step);
        const F4 released = v - step;
        const I4 releaseDone = released <= 1e-7f;

        const F4 next =
            select(isAttack, select(attackDone, splat(1.0f), attacked),
                   select(isDecay, select(decayDone, sustain, decayed),
                          select(isSustain, sustain,
                                 select(isRelease, select(releaseDone, splat(0.0f), released), v))));
        const I4 nextStage = select(isAttack, select(attackDone, splat(2), splat(1)),
                                    select(isDecay, select(decayDone, splat(3), splat(2)),
                                           select(isRelease, select(releaseDone, splat(0), splat(4)), st)));
        value = select(active, next, v);
        stage = select(active, nextStage, st);
        releaseStep = select(active & isRelease, step, releaseStep);
        return value;
    }
};

// ---------------------------------------------------------------------------------------------
// Oscillator::tickBlend with saw, pulse and triangle weights

// A moved phase less 1 where it reached 1, as advanceCycle wraps it. Chosen rather than taking
// 1 or 0 away (the same values), the next frame's phase waits for a subtraction and a blend, not a
// comparison, a mask and a subtraction: the phase is the chain every oscillator's frames queue on.
[[gnu::always_inline]] inline F4 wrapCycle(F4 next) { return select(next >= 1.0f, next - 1.0f, next); }

[[gnu::always_inline]] inline F4 blep(F4 p, F4 dt) {
    const F4 x1 = p / dt;
    const F4 start = 2.0f * x1 - x1 * x1 - 1.0f;
    const F4 x2 = (p - 1.0f) / dt;
    const F4 end = x2 * x2 + 2.0f * x2 + 1.0f;
    return select(p < dt, start, select(p > 1.0f - dt, end, splat(0.0f)));
}

// The waves of a tick, one bit each. A caller that knows for a whole block which weights are
// above 0 passes that set, and no frame tests them; `testedWaves` tests every weight every tick.
inline constexpr unsigned sawWave = 1, pulseWave = 2, triangleWave = 4, testedWaves = 8;

struct OscillatorLanes {
    F4 phase{};

    // `weights` of saw, pulse and triangle (a sine weight must be 0); `inverseRate` is 1 / rate.
    // Lanes outside `active` keep their phase, and their output is not meaningful. `waves`: the
    // waves whose weight is above 0, or testedWaves.
    template <unsigned waves = testedWaves>
    [[gnu::always_inline]] F4 tick(const std::array<float, 4>& weights, F4 hz, F4 width, float inverseRate,
                                   I4 active) {
        const F4 dt = step(hz, inverseRate);
        const F4 t = phase;
        // The correction is zero away from an edge, which is nearly always: it is computed only
        // when some active lane is within a step of one. An idle lane's phase rests at 0, always
        // "near" an edge, and its output is never read, so it must not decide.
        const F4 out = shape<waves>(weights, t, dt, width, active, any(active & nearEdge(t, dt)));
        advance(dt, active);
        return out;
    }

    // The phase step of a tick at `hz`.
    [[gnu::always_inline]] static F4 step(F4 hz, float inverseRate) {
        return minOf(splat(0.45f), maxOf(splat(1e-7f), hz * inverseRate));
    }

    // The lanes whose phase t lies within a step of the rising edge.
    [[gnu::always_inline]] static I4 nearEdge(F4 t, F4 dt) { return (t < dt) | (t > 1.0f - dt); }

    // The output of a tick at phase t; `edge`: some active lane may be near the rising edge
    // (nearEdge), else its correction is left out, being zero in every lane that counts.
    template <unsigned waves = testedWaves>
    [[gnu::always_inline]] static F4 shape(const std::array<float, 4>& weights, F4 t, F4 dt, F4 width,
                                           I4 active, bool edge) {
        const auto sounds = [&](unsigned wave, float weight) {
            return waves == testedWaves ? weight > 0 : (waves & wave) != 0;
        };
        F4 out = splat(0.0f);
        const F4 rising = edge ? blep(t, dt) : splat(0.0f);
        if (sounds(sawWave, weights[0])) {
            F4 saw = 2.0f * t - 1.0f;
            if (edge) saw -= rising; // subtracting the zero of no edge changes nothing
            out += weights[0] * saw;
        }
        if (sounds(pulseWave, weights[1])) {
            const F4 w = minOf(splat(0.95f), maxOf(splat(0.05f), width));
            F4 falling = t - w;
            falling = select(falling < 0.0f, falling + 1.0f, falling);
            const F4 fallingEdge =
                any(active & ((falling < dt) | (falling > 1.0f - dt))) ? blep(falling, dt) : splat(0.0f);
            const F4 pulse =
                select(t < w, splat(1.0f), splat(-1.0f)) + rising - fallingEdge - (2.0f * w - 1.0f);
            out += weights[1] * pulse;
        }
        if (sounds(triangleWave, weights[2])) out += weights[2] * (1.0f - 4.0f * abs(t - 0.5f));
        return out;
    }

    // The phase moves on by dt in the lanes of `active`.
    [[gnu::always_inline]] void advance(F4 dt, I4 active) {
        const F4 next = phase + dt;
        phase = select(active, wrapCycle(next), phase);
    }
};

// ---------------------------------------------------------------------------------------------
// Filter::coefficients and Filter::process (no drive, no mode fade)

struct FilterLanes {
    F4 s1{}, s2{}, s3{}, s4{};
    F4 g{}, a{}; // coefficients

    void load(int lane, const Filter& f) {
        const std::array<float, 4> s = f.states();
        s1[lane] = s[0];
        s2[lane] = s[1];
        s3[lane] = s[2];
        s4[lane] = s[3];
    }
    void store(int lane, Filter& f) const { f.setStates({s1[lane], s2[lane], s3[lane], s4[lane]}); }

    // Filter::coefficients for `cutoff`; `piOverRate` is pi / rate.
    [[gnu::always_inline]] void prepare(F4 cutoff, float k, float rate, float piOverRate) {
        const F4 f = select(cutoff < 20.0f, splat(20.0f), minOf(splat(0.4f * rate), cutoff));
        // Filter::fromAngle
        const F4 angle = f * piOverRate;
        const F4 x2 = angle * angle;
        const F4 n = angle * (945.0f - 105.0f * x2 + x2 * x2);
        const F4 d = 945.0f - 420.0f * x2 + 15.0f * x2 * x2;
        const F4 e = d * d + n * (n + k * d);
        const F4 r = 1.0f / (d * e);
        g = n * e * r;
        a = d * d * d * r;
    }

    // Filter::process with the prepared coefficients. Lanes outside `active` keep their state;
    // unless `held`, every lane's state moves on, for callers with no state to keep outside it.
    template <bool held = true>
    [[gnu::always_inline]] F4 tick(F4 x, float k, unsigned mode, I4 active) {
        const F4 bp = a * (s1 + g * (x - s2));
        const F4 lp = s2 + g * bp;
        const F4 n1 = 2.0f * bp - s1;
        const F4 n2 = 2.0f * lp - s2;
        const F4 hp = x - k * bp - lp;
        const F4 bp2 = a * (s3 + g * (lp - s4));
        const F4 lp2 = s4 + g * bp2;
        const F4 n3 = 2.0f * bp2 - s3;
        const F4 n4 = 2.0f * lp2 - s4;
        // The denormal guard: magnitudes below 1e-20 become 0.
        const auto settle = [&](F4 next, F4 old) {
            const F4 settled = keep(~(abs(next) < 1e-20f), next);
            return held ? select(active, settled, old) : settled;
        };
        s1 = settle(n1, s1);
        s2 = settle(n2, s2);
        s3 = settle(n3, s3);
        s4 = settle(n4, s4);
        switch (mode) {
        case 0:
            return lp;
        case 1:
            return lp2;
        case 2:
            return hp;
        default:
            return bp;
        }
    }
};

} // namespace vora::lanes
