// The granular source: up to four overlapping windowed grains read from a sample, started at a
// density, spread in position, pitch and pan, with a slowly scanning read position.
#pragma once

#include <vora/granular_bank.h>
#include <vora/synth.h>
#include <vora/wavetable.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vora {

// A sample is played at its recorded pitch for middle C.
inline constexpr float grainReferenceHz = 261.62558f;

struct Grain {
    float cursor = 0;    // read position in frames
    float step = 1;      // frames per output sample; negative plays backwards
    float phase = 0;     // window position 0..1
    float phaseStep = 1; // window advance per sample
    unsigned played = 0; // samples played so far
    GrainSample sample{};
    float pan = 0;      // -1..1, scaled by the stereo amount
    unsigned shape = 0; // window: 0 parabola, 1 Hann, 2 triangle, 3 trapezoid
    bool active = false;
};

// Hann window 0.5 - 0.5 cos(2 pi h) = cos^2(pi (h - 0.5)), with cos from its Taylor series to
// x^10 on |x| <= pi/2 (error below 5e-7): up to four grains per oscillator need it every sample,
// which is too many library cosines for the target CPU.
inline float hannWindow(float h) {
    const float x = pi * (h - 0.5f);
    const float x2 = x * x;
    const float c =
        1 + x2 * (-1.0f / 2 + x2 * (1.0f / 24 + x2 * (-1.0f / 720 + x2 * (1.0f / 40320 - x2 / 3628800))));
    return c * c;
}

inline float grainWindow(unsigned shape, float h) {
    switch (shape) {
    case 0:
        return 4 * h * (1 - h);
    case 1:
        return hannWindow(h);
    case 2:
        return 1 - std::fabs(2 * h - 1);
    default:
        return std::min(12 * std::min(h, 1 - h), 1.0f); // short fades, flat top
    }
}

struct GranularState {
    std::array<Grain, 4> grains{};
    float until = 0;                 // samples until the next grain may start
    float scan = 0;                  // scan offset 0..1
    float side = 0;                  // the last sample's pan-weighted output
    std::uint32_t seed = 0x6d2b79f5; // per note set from the voice hash

    // xorshift32; a value in 0..1.
    float random() {
        std::uint32_t x = seed;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        seed = x;
        return static_cast<float>(x & 0xFFFFFF) / 16777216.0f;
    }

    // What the grain size, density and scan speed amount to per sample. They move only with
    // modulation, so a caller that ticks a block with steady inputs computes them once.
    struct Timing {
        float grainLength = 0; // samples
        float interval = 0;    // samples from one grain start to the next
        float gain = 1;        // keeps overlapping grains at the level of one
        float scanStep = 0;    // scan advance per sample
    };

    static Timing timing(float size, float density, float speed, float rate) {
        Timing t;
        // Argument order makes NaN inputs fall to the nearest limit.
        t.grainLength = std::min(0.25f, std::max(0.01f, size)) * rate;
        t.interval = std::max(rate / std::min(40.0f, std::max(1.0f, density)), t.grainLength / 4);
        t.gain = 1 / std::max(t.grainLength / t.interval * 0.67f, 1.0f);
        t.scanStep = speed / rate;
        return t;
    }

    // One sample of the grain cloud (mono); `side` receives its pan-weighted part. `source` is
    // already restricted to the oscillator's region (`grainRegion`). A source of fewer than two
    // frames is silent.
    float tick(GrainSample source, float hz, float position, float size, float density, float spray,
               float speed, bool reverse, float rate, unsigned shape, float pitchSpread, float stereo) {
        return tick(source, timing(size, density, speed, rate), hz, position, spray, reverse, rate, shape,
                    pitchSpread, stereo);
    }

    float tick(GrainSample source, const Timing& t, float hz, float position, float spray, bool reverse,
               float rate, unsigned shape, float pitchSpread, float stereo) {
        side = 0;
        if (source.data == nullptr || source.frames < 2) return 0;
        // Summed in locals: stores to the member inside the loop could alias the caller's output
        // arrays and would keep the compiler from holding the sums in registers.
        float sideSum = 0;
        const float grainLength = t.grainLength;
        const float interval = t.interval;

        if (until <= 0) {
            startGrain(source, hz, position, spray, reverse, rate, shape, pitchSpread, stereo, grainLength);
            until += interval;
        }
        until -= 1;
        scan += t.scanStep;
        if (!(scan >= 0 && scan < 1)) {
            scan -= std::floor(scan);
            if (!(scan >= 0 && scan < 1)) scan = 0;
        }

        float sum = 0;
        for (Grain& g : grains) {
            if (!g.active) continue;
            const auto frames = static_cast<float>(g.sample.frames);
            const auto i = static_cast<unsigned>(g.cursor);
            const unsigned j = i + 1 < g.sample.frames ? i + 1 : 0;
            const float a = g.sample.data[i];
            const float v = a + (g.sample.data[j] - a) * (g.cursor - static_cast<float>(i));
            const float out = v * grainWindow(g.shape, g.phase);
            // The window position is the count of samples played times the step, not a running
            // sum: summing 1/S twelve thousand times in float drifts by several samples, which
            // would keep a grain alive past the start of the grain due to replace it. The grain
            // ends after the sample in which the position reaches 1 (a few ulps of tolerance).
            ++g.played;
            g.phase = static_cast<float>(g.played) * g.phaseStep;
            if (g.phase >= 1 - 1e-6f) g.active = false;
            sideSum += out * g.pan;
            float c = g.cursor + g.step;
            if (!(c >= 0 && c < frames)) {
                c -= frames * std::floor(c / frames);
                if (!(c >= 0 && c < frames)) c = 0; // non-finite, or rounded up to `frames`
            }
            g.cursor = c;
            sum += out;
        }
        side = sideSum * t.gain;
        return sum * t.gain;
    }

    // `frames` ticks with the same timing and source: out[f] += weight x the sample and side[f] +=
    // its side x weight, the values `tick` gives frame after frame (the four grains are computed
    // side by side, see granular.cpp). `hz` and `position` hold each frame's value.
    void tickBlock(GrainSample source, const Timing& t, const float* hz, const float* position, float spray,
                   bool reverse, float rate, unsigned shape, float pitchSpread, float stereo, float weight,
                   std::size_t frames, float* out, float* sideOut);

  private:
    // A due grain takes the first free slot; with all four busy it is skipped, not queued.
    void startGrain(GrainSample source, float hz, float position, float spray, bool reverse, float rate,
                    unsigned shape, float pitchSpread, float stereo, float grainLength) {
        Grain* g = nullptr;
        for (Grain& candidate : grains) {
            if (!candidate.active) {
                g = &candidate;
                break;
            }
        }
        if (g == nullptr) return;
        const float r1 = random();
        float start = (r1 - 0.5f) * spray + std::min(position, 0.99999f) + scan;
        start -= std::floor(start);
        float cursor = start * static_cast<float>(source.frames - 1);
        if (!(cursor >= 0 && cursor < static_cast<float>(source.frames))) cursor = 0;
        float step = std::min(64.0f, std::max(0.001f, hz / grainReferenceHz * source.rate / rate));
        if (reverse) step = -step;
        if (pitchSpread > 0) step *= std::exp2(pitchSpread * (2 * random() - 1) / 12);
        g->sample = source;
        g->cursor = cursor;
        g->step = step;
        // The spread is an amount 0..1; holding it there keeps an infinite one out of the side.
        g->pan = stereo > 0 ? std::min(stereo, 1.0f) * (2 * random() - 1) : 0;
        g->shape = shape;
        g->phase = 0;
        g->played = 0;
        g->phaseStep = 1 / grainLength;
        g->active = true;
    }
};

// Frame 0 of the built-in table (a sine cycle) recorded as if at 512 x middle C, so grains read
// from it play a sine at the note's pitch. The source when no bank is installed.
inline GrainSample builtinGrainSource() {
    return {builtinWavetable()->data.data(), Wavetable::size, 133952.3f};
}

// The part of `whole` between the fractions `start` and `end` (grainStart, grainEnd), at least
// two frames long. A sample of fewer than two frames is returned as is (and plays silence).
inline GrainSample grainRegion(GrainSample whole, float start, float end) {
    if (whole.frames < 2) return whole;
    const auto frames = static_cast<float>(whole.frames);
    // Fractions are held in 0..1 before they become frame numbers (NaN start reads as 0, NaN end
    // as 1), so a bad value cannot turn into a huge unsigned index.
    const float s = std::min(1.0f, std::max(0.0f, start));
    const float e = std::max(0.0f, std::min(1.0f, end));
    const unsigned first = std::min(whole.frames - 2, static_cast<unsigned>(s * frames));
    const unsigned last = std::clamp(static_cast<unsigned>(e * frames), first + 2, whole.frames);
    return {whole.data + first, last - first, whole.rate};
}

} // namespace vora
