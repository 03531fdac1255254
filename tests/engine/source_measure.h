// Measurements on rendered signals shared by the oscillator-source tests: pitch from zero
// crossings, the amplitude of one frequency, and band power from an averaged spectrum.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace vora::measure {

// Frequency from the rising zero crossings (interpolated between samples) of x.
inline double crossingHz(const std::vector<float>& x, double rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * rate / (last - first);
}

// Amplitude of the sinusoid at `hz` in x[start .. start + n), through a Hann window so that
// strong neighbours do not leak into a weak partial. A sine of amplitude A at an exact bin gives A.
inline double amplitudeAt(const std::vector<float>& x, std::size_t start, std::size_t n, double hz,
                          double rate) {
    std::complex<double> sum = 0;
    double weights = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w =
            0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        const double angle = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        sum += w * static_cast<double>(x[start + i]) * std::polar(1.0, -angle);
        weights += w;
    }
    return 2 * std::abs(sum) / weights;
}

// In-place radix-2 FFT; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const auto step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Mean power per Hz between lo and hi, averaged over Hann-windowed segments of `segment` samples.
inline double bandDensity(const std::vector<float>& x, std::size_t segment, double lo, double hi,
                          double rate) {
    double power = 0;
    int bins = 0;
    for (std::size_t start = 0; start + segment <= x.size(); start += segment) {
        std::vector<std::complex<double>> a(segment);
        for (std::size_t i = 0; i < segment; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                  static_cast<double>(segment));
            a[i] = w * static_cast<double>(x[start + i]);
        }
        fft(a);
        for (std::size_t k = 1; k < segment / 2; ++k) {
            const double f = static_cast<double>(k) * rate / static_cast<double>(segment);
            if (f < lo || f > hi) continue;
            power += std::norm(a[k]);
            ++bins;
        }
    }
    return bins == 0 ? 0 : power / bins;
}

} // namespace vora::measure
