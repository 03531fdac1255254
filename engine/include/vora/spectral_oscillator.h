// Sixteen harmonic partials on rotating phasors, shared by the pluck source (a struck-string
// spectrum whose partials decay, the upper ones faster) and the additive source (a steady
// spectrum shaped by tilt, odd/even balance, stretch and drive).
#pragma once

#include <vora/dsp.h>
#include <vora/synth.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace vora {

// Plain record: each partial k (harmonic h = k + 1) is a unit phasor (sine, cosine) rotated every
// sample by (ds, dc). All trigonometry happens in `refresh`, once per 64 samples; in between a
// partial costs a few multiply-adds. The arrays are laid out per field so that the per-sample
// loop vectorizes.
struct SpectralOscillator {
    static constexpr unsigned partialCount = 16;
    static constexpr unsigned controlPeriod = 64; // samples between coefficient updates

    using Partials = std::array<float, partialCount>;

    Partials sine{};
    Partials cosine = filled(1);
    Partials ds{};           // sine of the per-sample rotation
    Partials dc = filled(1); // cosine of the per-sample rotation
    Partials gain{};         // amplitude, smoothed toward target
    Partials target{};
    Partials amplitude = filled(1); // pluck decay envelope
    Partials decay = filled(1);     // per-sample decay factor
    unsigned control = 0;           // samples since the last restart; coefficients refresh at multiples of 64
    bool started = false;           // set by resetPhase and by the first tick

    // Note start: every partial at phase h * phase, full decay envelope, gain rising from 0.
    void resetPhase(float phase);

    // One sample. `pluck` selects the decaying struck spectrum (duration = 60 dB decay time of the
    // fundamental in seconds, damping, pick position, brightness); otherwise the additive spectrum
    // from `partials`, tilt and odd/even balance. `stiffness` stretches the partials
    // inharmonically (0..0.01); `drive` saturates the output.
    float tick(float hz, float rate, bool pluck, float duration, float damping, float pick, float brightness,
               float stiffness, const Partials& partials, float tilt, float odd, float drive) {
        if (!started || control % controlPeriod == 0) {
            refresh(hz, rate, pluck, duration, damping, pick, brightness, stiffness, partials, tilt, odd);
            started = true;
        }
        ++control;
        // Two copies of the loop so that neither has a branch inside, which lets both vectorize.
        return shape(pluck ? partialSum<true>() : partialSum<false>(), drive);
    }

  private:
    static constexpr Partials filled(float v) {
        Partials p{};
        p.fill(v);
        return p;
    }

    static float flush(float x) { return std::fabs(x) < 1e-20f ? 0.0f : x; }

    // The partials are summed pairwise (16, 8, 4, 2, 1) rather than one after another: a chain of
    // sixteen dependent additions would cost more than everything else in the loop.
    template <bool pluck> float partialSum() {
        Partials y;
        for (unsigned k = 0; k < partialCount; ++k) {
            amplitude[k] = flush(amplitude[k] * decay[k]);
            gain[k] = flush(gain[k] + (target[k] - gain[k]) * (1.0f / 64));
            const float s = sine[k] * dc[k] + cosine[k] * ds[k];
            const float c = cosine[k] * dc[k] - sine[k] * ds[k];
            sine[k] = s;
            cosine[k] = c;
            y[k] = s * gain[k] * (pluck ? amplitude[k] : 1.0f);
        }
        // One loop per halving, each of a fixed length, so that the compiler turns the wide ones
        // into vector additions (a loop over the widths it leaves scalar).
        static_assert(partialCount == 16);
        for (unsigned k = 0; k < 8; ++k) y[k] += y[k + 8];
        for (unsigned k = 0; k < 4; ++k) y[k] += y[k + 4];
        y[0] += y[2];
        y[1] += y[3];
        return y[0] + y[1];
    }

    static float shape(float out, float drive) {
        if (drive > 0) {
            // Past 1e6 the curve is a hard clip scaled to nothing; the cap keeps an infinite drive
            // from making inf x 0. The fast tanh (error below 3e-7) spares a library call per sample.
            const float d = std::min(drive, 1e6f);
            out = fastTanh((1 + 6 * d) * out) / (1 + 2 * d);
        }
        return out;
    }

    void refresh(float hz, float rate, bool pluck, float duration, float damping, float pick,
                 float brightness, float stiffness, const Partials& partials, float tilt, float odd);
};

} // namespace vora
