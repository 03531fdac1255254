// Drive, ping-pong delay and comb reverb of one engine.
#include <vora/effects.h>

#include <vora/dsp.h>

#include "voice_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vora {
namespace {

// Fixed comb lengths in samples (independent of the rate); each right comb is 23 samples
// longer than its left partner so that the two channels' reflections never line up.
constexpr std::array<std::array<unsigned, 4>, 2> combLengths{
    {{1557, 1617, 1783, 1999}, {1580, 1640, 1806, 2022}}};
static_assert(2022 <= Effects::combCapacity);

// About 2000 samples to cover 63 % of a delay-time change: echoes bend in pitch instead of
// clicking when the time moves.
constexpr double delayGlide = 0.0005;
constexpr float maxFeedback = 0.85f;
constexpr float maxWet = 0.7f;
constexpr float maxReverb = 0.65f;
constexpr float combInput = 0.2f;
// Keeps the comb loops out of denormal numbers once the reverb has died away.
constexpr float denormalGuard = 1e-20f;

// Argument order makes NaN read as the lower bound.
float clampLevel(float x, float high) { return std::min(high, std::max(0.0f, x)); }

using Combs = std::array<std::array<float, Effects::combCapacity>, 4>;

using CombPositions = std::array<std::array<unsigned, 4>, 2>;
// Where a run of frames starts in each comb of a channel: comb k's cell for frame j of the run is
// at[k][j]. A run ends before any comb would wrap (combRun), so no frame tests for the wrap and
// the positions stay out of memory.
using CombCursor = std::array<float*, 4>;

// One frame of the four combs of a channel fed with x, side by side in vector lanes: each lane
// performs the operations of one comb, and the outputs are summed in comb order, so the result
// is that of ticking the combs one after another. `damp` holds the combs' low-pass states.
[[gnu::always_inline]] inline float combFrame(const CombCursor& at, std::size_t j, lanes::F4& damp, float x,
                                              float decay, float damping) {
    lanes::F4 y;
    for (std::size_t k = 0; k < 4; ++k) y[k] = at[k][j];
    damp = damping * damp + (1 - damping) * y;
    const lanes::F4 in = combInput * x + decay * damp + denormalGuard;
    for (std::size_t k = 0; k < 4; ++k) at[k][j] = in[k];
    return (((0.0f + y[0]) + y[1]) + y[2]) + y[3];
}

// `n` frames of a channel's four combs from `at` on, in which no comb wraps, fed with x[2 f]; each
// frame's output into room[2 f] (x and room hold both channels, interleaved). Four frames at a
// time the cells move as whole vectors, one comb's four frames each, and are turned so that each
// vector holds one frame's combs: gathered and scattered lane by lane they cost more than the
// combs themselves. Every frame performs the operations of combFrame.
void combFrames(const CombCursor& at, std::size_t n, lanes::F4& damp, const float* x, float* room,
                float decay, float damping) {
    using lanes::F4;
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        std::array<F4, 4> cells; // cells[k]: comb k's four frames
        for (std::size_t k = 0; k < 4; ++k) std::memcpy(&cells[k], at[k] + j, sizeof(F4));
        // Lane i: frame j + i's sum of the combs, in comb order as combFrame adds them.
        const F4 sums = (((0.0f + cells[0]) + cells[1]) + cells[2]) + cells[3];
        const std::array<F4, 4> y = lanes::transpose(cells);
        std::array<F4, 4> in;
        for (std::size_t i = 0; i < 4; ++i) {
            damp = damping * damp + (1 - damping) * y[i];
            in[i] = combInput * x[2 * (j + i)] + decay * damp + denormalGuard;
        }
        cells = lanes::transpose(in);
        for (std::size_t k = 0; k < 4; ++k) std::memcpy(at[k] + j, &cells[k], sizeof(F4));
        for (std::size_t i = 0; i < 4; ++i) room[2 * (j + i)] = sums[i];
    }
    for (; j < n; ++j) room[2 * j] = combFrame(at, j, damp, x[2 * j], decay, damping);
}

// Frames (up to `most`) before the first comb position reaches its comb's end.
std::size_t combRun(const CombPositions& pos, std::size_t most) {
    for (std::size_t ch = 0; ch < 2; ++ch) {
        for (std::size_t k = 0; k < 4; ++k)
            most = std::min<std::size_t>(most, combLengths[ch][k] - pos[ch][k]);
    }
    return most;
}

CombCursor combCursor(Combs& combs, const std::array<unsigned, 4>& pos) {
    return {combs[0].data() + pos[0], combs[1].data() + pos[1], combs[2].data() + pos[2],
            combs[3].data() + pos[3]};
}

// The positions `frames` on, back to a comb's start where they reach its end.
void advanceCombs(CombPositions& pos, std::size_t frames) {
    for (std::size_t ch = 0; ch < 2; ++ch) {
        for (std::size_t k = 0; k < 4; ++k) {
            pos[ch][k] += static_cast<unsigned>(frames);
            if (pos[ch][k] == combLengths[ch][k]) pos[ch][k] = 0;
        }
    }
}

} // namespace

void Effects::tick(float& l, float& r, float drive, float time, float feedback, float wet, float reverb,
                   float rate, float decay, float damping, float driveBlend) {
    std::array<float, 2> frame{l, r};
    process(frame.data(), 1, drive, time, feedback, wet, reverb, rate, decay, damping, driveBlend);
    l = frame[0];
    r = frame[1];
}

// The two saturators depend on nothing but their own sample, so they run over a stretch of
// samples at a time in vector lanes, branch-free (lanes::tanh computes what fastTanh does); only
// the delay and the combs, whose state carries from frame to frame, go frame by frame.
void Effects::process(float* stereo, std::size_t frames, float drive, float time, float feedback, float wet,
                      float reverb, float rate, float decay, float damping, float driveBlend) {
    using lanes::F4;
    if (drive <= 0 && wet <= 0 && reverb <= 0) return;

    const float wanted = std::min(maxDelaySamples, std::max(1.0f, time * rate));
    const float g = 1 + 6 * clampLevel(drive, 1);
    const float norm = 1 / std::sqrt(g);
    const float fb = clampLevel(feedback, maxFeedback);
    const float wetLevel = clampLevel(wet, maxWet);
    const float reverbLevel = clampLevel(reverb, maxReverb);
    // Samples of a stretch, left and right interleaved, padded to whole vectors.
    constexpr std::size_t stretch = 64;
    alignas(16) std::array<float, 2 * stretch> c;
    // The delay's output plus the dry sample, and the combs' output, likewise.
    alignas(16) std::array<float, 2 * stretch> x, room;
    std::array<F4, 2> damp;
    std::memcpy(damp.data(), damp_.data(), sizeof damp);
    CombPositions pos = pos_;
    const auto saturate = [](float* x, std::size_t count, auto shape) {
        for (std::size_t i = 0; i < count; i += 4) {
            F4 v;
            std::memcpy(&v, x + i, sizeof v);
            v = shape(v);
            std::memcpy(x + i, &v, sizeof v);
        }
    };
    for (std::size_t done = 0; done < frames; done += stretch) {
        const std::size_t n = std::min(stretch, frames - done);
        float* io = stereo + 2 * done;
        std::copy_n(io, 2 * n, c.begin());
        // The last vector's padding (at most two samples) is computed and dropped.
        std::fill(c.data() + 2 * n, c.data() + (2 * n + 3) / 4 * 4, 0.0f);
        // The fast tanh (error below 3e-7) for both saturators: the library's cost as much as the
        // delay and reverb together.
        saturate(c.data(), 2 * n, [&](F4 in) { return in + (lanes::tanh(g * in) * norm - in) * driveBlend; });
        // The delay frame by frame; what each channel feeds the combs into x.
        if (settled(wanted)) {
            delayFrames<false>(c.data(), x.data(), n, wanted, fb, wetLevel);
        } else {
            delayFrames<true>(c.data(), x.data(), n, wanted, fb, wetLevel);
        }
        // The combs (which the delay does not hear), a run without a wrap at a time.
        for (std::size_t f = 0; f < n;) {
            const std::size_t run = combRun(pos, n - f);
            for (std::size_t ch = 0; ch < 2; ++ch) {
                combFrames(combCursor(comb_[ch], pos[ch]), run, damp[ch], x.data() + 2 * f + ch,
                           room.data() + 2 * f + ch, decay, damping);
            }
            advanceCombs(pos, run);
            f += run;
        }
        std::size_t i = 0;
        for (; i + 4 <= 2 * n; i += 4) {
            F4 dry, wet;
            std::memcpy(&dry, x.data() + i, sizeof dry);
            std::memcpy(&wet, room.data() + i, sizeof wet);
            const F4 sum = dry + wet * reverbLevel;
            std::memcpy(c.data() + i, &sum, sizeof sum);
        }
        for (; i < 2 * n; ++i) c[i] = x[i] + room[i] * reverbLevel;
        saturate(c.data(), 2 * n, [](F4 x) { return lanes::tanh(x); });
        std::copy_n(c.begin(), 2 * n, io);
    }
    std::memcpy(damp_.data(), damp.data(), sizeof damp);
    pos_ = pos;
}

// Whether the delay time's glide has come to rest: a step that moves it no more leaves it where
// it is for good while the time asked for holds.
bool Effects::settled(float wanted) const {
    return delaySamples_ + (wanted - delaySamples_) * delayGlide == delaySamples_;
}

// The delay over `n` frames of c (both channels interleaved), each channel's dry sample plus its
// echo into x. `gliding`: the delay time still moves toward `wanted`; at rest each frame's glide
// step would leave it as it is, and it is not taken.
template <bool gliding>
void Effects::delayFrames(const float* c, float* x, std::size_t n, float wanted, float fb, float wetLevel) {
    for (std::size_t f = 0; f < n; ++f) {
        if constexpr (gliding) delaySamples_ += (wanted - delaySamples_) * delayGlide;
        // Double precision: near the top of the line a float position would keep only 1/128 of a
        // sample, which would make slow delay-time glides step audibly.
        const double p = static_cast<double>(write_) + delayLength - delaySamples_;
        const auto whole = static_cast<unsigned>(p);
        const auto u = static_cast<float>(p - whole);
        // The delay time lies within the line, so `whole` is below two lengths.
        const unsigned i = whole >= delayLength ? whole - delayLength : whole;
        const unsigned j = i + 1 == delayLength ? 0 : i + 1;
        const std::array<float, 2> tap{delay_[0][i] + (delay_[0][j] - delay_[0][i]) * u,
                                       delay_[1][i] + (delay_[1][j] - delay_[1][i]) * u};

        // Each line is fed by its own channel plus the other line's echo: echoes alternate sides.
        delay_[0][write_] = c[2 * f] + tap[1] * fb;
        delay_[1][write_] = c[2 * f + 1] + tap[0] * fb;
        for (std::size_t ch = 0; ch < 2; ++ch) x[2 * f + ch] = c[2 * f + ch] + tap[ch] * wetLevel;
        write_ = write_ + 1 == delayLength ? 0 : write_ + 1;
    }
}

void Effects::reset() {
    for (auto& line : delay_) line.fill(0);
    for (auto& channel : comb_) {
        for (auto& comb : channel) comb.fill(0);
    }
    write_ = 0;
    for (auto& channel : pos_) channel.fill(0);
    for (auto& channel : damp_) channel.fill(0);
}

} // namespace vora
