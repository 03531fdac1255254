// Motion shapes, the 16-segment curve and the two smoothed LFOs built on them.
#include <vora/extra_lfo.h>

#include <vora/synth.h>

#include <algorithm>
#include <cmath>

namespace vora {
namespace {

// Fractional part in [0, 1). Rounding can turn a tiny negative phase into exactly 1, and a
// non-finite phase has no fraction: both read as 0 so that step indices stay in range.
float wrapPhase(float phase) {
    const float x = phase - std::floor(phase);
    return x >= 0 && x < 1 ? x : 0;
}

// One-pole coefficient of a 1 ms time constant; at rates below 1 kHz the LFO follows at once.
float smoothing(float rate) { return std::min(1000 / rate, 1.0f); }

// The stepped random pattern behind shapes 4 and 12.
constexpr std::array<float, 8> steppedPattern{-0.75f, 0.4f, -0.2f, 0.9f, 0.05f, -0.95f, 0.65f, -0.4f};

} // namespace

float motionWave(unsigned shape, float phase, float morph) {
    // NaN morph reads as 0 (max/min argument order), like any other value below range.
    const float m = std::min(1.0f, std::max(0.0f, morph));
    const float pivot = 0.1f + 0.8f * m;
    const float x = wrapPhase(phase);
    const float a = x < pivot ? x * 0.5f / pivot : 0.5f + 0.5f * (x - pivot) / (1 - pivot);
    const int eighth = static_cast<int>(std::floor(8 * a)); // 0..8 (8 only at a == 1)
    const int k = std::min(eighth, 7);
    switch (shape) {
    case 1:
        return 1 - 4 * std::fabs(a - 0.5f);
    case 2:
        return 2 * a - 1;
    case 3:
        return a < 0.5f ? 1.0f : -1.0f;
    case 4:
        return steppedPattern[k];
    case 5:
        return 2.0f * static_cast<float>(k) / 7 - 1;
    case 6:
        return 1 - 2.0f * static_cast<float>(k) / 7;
    case 7:
        return (2.0f * static_cast<float>(eighth) / 7 - 1) *
               (0.35f + 0.65f * std::fabs(std::sin(8 * pi * a)));
    case 8:
        return 2 * std::fabs(std::sin(4 * pi * a)) * (1 - 0.75f * a) - 1;
    case 9: {
        const float q = 4 * a;
        return q - std::floor(q) < 0.15f + 0.3f * a ? 1.0f : -1.0f;
    }
    case 10:
        return std::sin(2 * pi * a + 0.8f * std::sin(6 * pi * a));
    case 11: {
        if (a >= 0.75f) return 1 - 8 * (a - 0.75f);
        const float u = a / 0.75f;
        return 2 * u * u - 1;
    }
    case 12: {
        const float u = 8 * a - static_cast<float>(k);
        const float from = steppedPattern[k];
        const float to = steppedPattern[(k + 1) % 8];
        return from + (to - from) * u * u * (3 - 2 * u);
    }
    default:
        return std::sin(2 * pi * a);
    }
}

float curveWave(const std::array<float, 16>& points, const std::array<float, 16>& curves,
                const std::array<unsigned, 16>& steps, float phase) {
    const float x = wrapPhase(phase) * 16;
    const int i = std::min(static_cast<int>(x), 15);
    if (steps[i] != 0) return points[i];
    const float t = x - static_cast<float>(i);
    // Curvature beyond +-1 bends no further; both bends keep the segment's end points fixed
    // (s(0) = 0, s(1) = 1). Positive c starts slowly and ends steeply, negative c the reverse.
    // (Argument order: a NaN curvature reads as a full bend instead of reaching the output.)
    const float c = curves[i];
    const float m = 8 * std::min(1.0f, std::fabs(c));
    const float s = c >= 0 ? t / (1 + m * (1 - t)) : 1 - (1 - t) / (1 + m * t);
    const float from = points[i];
    const float to = points[(i + 1) % 16];
    return from + (to - from) * s;
}

float ExtraLfo::tick(unsigned shape, float hz, float morph, float rate) {
    value_ += smoothing(rate) * (motionWave(shape, phase_, morph) - value_);
    phase_ = wrapPhase(phase_ + hz / rate);
    return value_;
}

float CurveLfo::tick(const std::array<float, 16>& points, const std::array<float, 16>& curves,
                     const std::array<unsigned, 16>& steps, float hz, float rate) {
    const float target = curveWave(points, curves, steps, phase_);
    phase_ = wrapPhase(phase_ + hz / rate);
    value_ += smoothing(rate) * (target - value_);
    return value_;
}

} // namespace vora
