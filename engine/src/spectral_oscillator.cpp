// The once-per-note and once-per-64-samples parts of the spectral oscillator: phase restart and
// the coefficient refresh where all of its trigonometry happens.
#include <vora/spectral_oscillator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace vora {

void SpectralOscillator::resetPhase(float phase) {
    for (unsigned k = 0; k < partialCount; ++k) {
        const float angle = 2 * pi * static_cast<float>(k + 1) * phase;
        sine[k] = std::sin(angle);
        cosine[k] = std::cos(angle);
    }
    amplitude.fill(1);
    gain.fill(0);
    control = 0;
    started = true;
}

namespace {

// log2 of the harmonic numbers, so that a power h^x costs one exp2.
const std::array<float, SpectralOscillator::partialCount>& harmonicLog2() {
    static const auto table = [] {
        std::array<float, SpectralOscillator::partialCount> t{};
        for (unsigned k = 0; k < t.size(); ++k) t[k] = std::log2(static_cast<float>(k + 1));
        return t;
    }();
    return table;
}

} // namespace

// The per-partial sines are taken from powers of one complex rotation (in double, 16 steps lose
// nothing audible) instead of 48 library calls: this runs every 64 samples for every pluck and
// additive oscillator of every voice.
void SpectralOscillator::refresh(float hz, float rate, bool pluck, float duration, float damping, float pick,
                                 float brightness, float stiffness, const Partials& partials, float tilt,
                                 float odd) {
    const float nyquistLimit = 0.45f * rate;
    const float exponent = 2.5f - 1.5f * brightness;
    // Samples for the fundamental to fall by 60 dB; ln(0.001) spread over them per sample.
    const float samples = rate * std::max(duration, 0.05f);
    const float logDecay = std::log(0.001f) / samples;
    // Argument orders send NaN inputs to the lower limit.
    const float stretch = std::min(0.01f, std::max(0.0f, stiffness));
    const float base = std::min(nyquistLimit, std::max(1.0f, hz));
    const double twoPi = 2 * std::numbers::pi;
    // Partials at the limit stop there: silent, but still rotating while their gain fades.
    const double limitAngle = twoPi * nyquistLimit / rate;
    const auto limitSine = static_cast<float>(std::sin(limitAngle));
    const auto limitCosine = static_cast<float>(std::cos(limitAngle));
    const std::complex<double> turn = std::polar(1.0, twoPi * base / rate);
    std::complex<double> rotation = turn; // turn^h
    const std::complex<double> pickTurn = std::polar(1.0, std::numbers::pi * pick);
    std::complex<double> pickRotation = pickTurn; // its imaginary part is sin(pi pick h)
    const auto& log2h = harmonicLog2();
    float total = 0;
    for (unsigned k = 0; k < partialCount; ++k) {
        const auto h = static_cast<float>(k + 1);
        const float frequency = stretch > 0 ? base * h * std::sqrt(1 + stretch * h * h) : base * h;
        if (frequency >= nyquistLimit) {
            ds[k] = limitSine;
            dc[k] = limitCosine;
        } else if (stretch > 0) {
            const float angle = 2 * pi * frequency / rate;
            ds[k] = std::sin(angle);
            dc[k] = std::cos(angle);
        } else {
            ds[k] = static_cast<float>(rotation.imag());
            dc[k] = static_cast<float>(rotation.real());
        }
        rotation *= turn;
        float t;
        if (pluck) {
            t = static_cast<float>(pickRotation.imag()) * std::exp2(-exponent * log2h[k]);
            const float w = (1 + 0.12f * damping * h * h) * logDecay;
            // Held at or below 1 (argument order also maps NaN to 1) so that out-of-range damping can
            // never make a partial grow.
            decay[k] = std::min(1.0f, std::exp(w));
        } else {
            const bool oddHarmonic = (k % 2) == 0;
            t = std::min(2 * (oddHarmonic ? 1 - odd : odd), 1.0f) * partials[k] *
                std::exp2(-1.5f * tilt * log2h[k]);
            decay[k] = 1;
        }
        pickRotation *= pickTurn;
        // Above the limit a partial would alias; a non-finite amplitude (from NaN shaping inputs)
        // would never leave the phasor.
        if (frequency >= nyquistLimit || !(std::fabs(t) <= 1e30f)) t = 0;
        target[k] = t;
        total += std::fabs(t);
    }
    if (total > 1) {
        for (float& t : target) t /= total;
    }
    // Rotation by multiplication drifts off the unit circle; one Newton step pulls it back.
    for (unsigned k = 0; k < partialCount; ++k) {
        const float correction = 1.5f - 0.5f * (sine[k] * sine[k] + cosine[k] * cosine[k]);
        sine[k] *= correction;
        cosine[k] *= correction;
    }
}

} // namespace vora
