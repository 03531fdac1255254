// The grain cloud over a block, its four grains side by side in vector lanes.
//
// A grain's sample read, window, advance and wrap are a short piece of arithmetic, but done
// grain by grain they cost four times the instructions and the loop branches on every grain's
// state. Each lane computes exactly what GranularState::tick computes for its grain, silent lanes
// add +0 to the sums (which start at +0 and so never hold -0), and the sums are taken in grain
// order, so the result is the same to the bit.
#include <vora/granular.h>

#include "voice_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vora {
namespace {

using lanes::F4;
using lanes::I4;

// grainWindow for every lane.
[[gnu::always_inline]] inline F4 windows(unsigned shape, F4 h) {
    using namespace lanes;
    switch (shape) {
    case 0:
        return 4.0f * h * (1.0f - h);
    case 1: {
        const F4 x = pi * (h - 0.5f);
        const F4 x2 = x * x;
        const F4 c =
            1.0f +
            x2 * (-1.0f / 2 + x2 * (1.0f / 24 + x2 * (-1.0f / 720 + x2 * (1.0f / 40320 - x2 / 3628800.0f))));
        return c * c;
    }
    case 2:
        return 1.0f - abs(2.0f * h - 1.0f);
    default: {
        const F4 rest = 1.0f - h;
        const F4 nearer = select(rest < h, rest, h); // std::min(h, 1 - h)
        const F4 ramp = 12.0f * nearer;
        return select(splat(1.0f) < ramp, splat(1.0f), ramp); // std::min(ramp, 1)
    }
    }
}

// The four grains' state in lanes. Lanes of silent grains (whose sample may be gone) read from a
// silent stand-in, so that every lane may load without a test.
struct GrainLanes {
    F4 cursor, step, phase, phaseStep, pan, length;
    I4 played, frames, active;
    std::array<const float*, 4> data;
    std::array<unsigned, 4> shape;

    void load(const std::array<Grain, 4>& grains) {
        static constexpr std::array<float, 2> silence{};
        for (int l = 0; l < 4; ++l) {
            const Grain& g = grains[static_cast<std::size_t>(l)];
            const bool sounding = g.active && g.sample.data != nullptr;
            cursor[l] = sounding ? g.cursor : 0.0f;
            step[l] = g.step;
            phase[l] = g.phase;
            phaseStep[l] = g.phaseStep;
            pan[l] = g.pan;
            length[l] = sounding ? static_cast<float>(g.sample.frames) : 0.0f;
            played[l] = static_cast<std::int32_t>(g.played);
            frames[l] = sounding ? static_cast<std::int32_t>(g.sample.frames) : 2; // the stand-in's
            active[l] = sounding ? -1 : 0;
            data[static_cast<std::size_t>(l)] = sounding ? g.sample.data : silence.data();
            shape[static_cast<std::size_t>(l)] = g.shape;
        }
    }

    // Only grains that sounded at load can have moved.
    void store(std::array<Grain, 4>& grains) const {
        for (int l = 0; l < 4; ++l) {
            Grain& g = grains[static_cast<std::size_t>(l)];
            if (!g.active || g.sample.data == nullptr) continue;
            g.cursor = cursor[l];
            g.phase = phase[l];
            g.played = static_cast<unsigned>(played[l]);
            g.active = active[l] != 0;
        }
    }

    // Every sounding grain has the window `s`.
    bool uniform(unsigned s) const {
        for (int l = 0; l < 4; ++l) {
            if (active[l] != 0 && shape[static_cast<std::size_t>(l)] != s) return false;
        }
        return true;
    }
};

// Each frame's grain outputs and pan-weighted outputs, summed four frames at a time into the
// caller's arrays.
struct FrameSums {
    float* out;
    float* side;
    float weight, gain;
    std::array<F4, 4> outs, pans;
    std::size_t first = 0; // the frame of outs[0]

    [[gnu::always_inline]] void push(std::size_t f, F4 y, F4 pan) {
        const std::size_t j = f - first;
        outs[j] = y;
        pans[j] = pan;
        if (j == 3) {
            flush(4);
            first = f + 1;
        }
    }

    void flush(std::size_t n) {
        if (n == 4) {
            // Transposed to one vector per grain (lane j: frame j), the sum of each frame takes
            // the grains in the same order as tick.
            const auto sum = [](const std::array<F4, 4>& y) {
                const std::array<F4, 4> grain = lanes::transpose(y);
                return (((0.0f + grain[0]) + grain[1]) + grain[2]) + grain[3];
            };
            F4 o, p;
            std::memcpy(&o, out + first, sizeof o);
            std::memcpy(&p, side + first, sizeof p);
            o += weight * (sum(outs) * gain);
            p += (sum(pans) * gain) * weight;
            std::memcpy(out + first, &o, sizeof o);
            std::memcpy(side + first, &p, sizeof p);
            return;
        }
        for (std::size_t j = 0; j < n; ++j) {
            const F4 y = outs[j], q = pans[j];
            out[first + j] += weight * (((((0.0f + y[0]) + y[1]) + y[2]) + y[3]) * gain);
            side[first + j] += (((((0.0f + q[0]) + q[1]) + q[2]) + q[3]) * gain) * weight;
        }
    }
};

using F2 = float __attribute__((vector_size(8)));

// Frames i and i + 1 of `data` in one load. Written out lane by lane at the call: as a loop the
// four loads went through memory.
[[gnu::always_inline]] inline F2 pairAt(const float* data, std::int32_t i) {
    F2 pair;
    std::memcpy(&pair, data + i, sizeof pair);
    return pair;
}

// Frames [from, to) of the grain lanes, in which no grain starts. `kind` is the window every
// sounding grain has, or 4 where they differ; as a template argument it leaves the loop without
// a choice per frame.
template <unsigned kind> void grainFrames(GrainLanes& g, std::size_t from, std::size_t to, FrameSums& sums) {
    using namespace lanes;
    for (std::size_t f = from; f < to; ++f) {
        const I4 live = g.active;
        const I4 i = __builtin_convertvector(g.cursor, I4);
        const I4 next = i + 1;
        F4 a, b;
        if (all(next < g.frames)) {
            // No lane wraps to frame 0: each lane's two neighbouring frames in one load.
            const F4 low =
                __builtin_shufflevector(pairAt(g.data[0], i[0]), pairAt(g.data[1], i[1]), 0, 1, 2, 3);
            const F4 high =
                __builtin_shufflevector(pairAt(g.data[2], i[2]), pairAt(g.data[3], i[3]), 0, 1, 2, 3);
            a = __builtin_shufflevector(low, high, 0, 2, 4, 6);
            b = __builtin_shufflevector(low, high, 1, 3, 5, 7);
        } else {
            const I4 j = select(next < g.frames, next, splat(0));
            for (int l = 0; l < 4; ++l) {
                const float* data = g.data[static_cast<std::size_t>(l)];
                a[l] = data[i[l]];
                b[l] = data[j[l]];
            }
        }
        const F4 v = a + (b - a) * (g.cursor - __builtin_convertvector(i, F4));
        F4 w;
        if constexpr (kind < 4) {
            w = windows(kind, g.phase);
        } else {
            for (int l = 0; l < 4; ++l) w[l] = grainWindow(g.shape[static_cast<std::size_t>(l)], g.phase[l]);
        }
        const F4 y = keep(live, v * w);
        g.played = select(live, g.played + 1, g.played);
        g.phase = select(live, __builtin_convertvector(g.played, F4) * g.phaseStep, g.phase);
        g.active = live & ~(g.phase >= 1.0f - 1e-6f);
        F4 c = g.cursor + g.step;
        const I4 outside = live & ~((c >= 0.0f) & (c < g.length));
        if (any(outside)) {
            for (int l = 0; l < 4; ++l) {
                if (outside[l] == 0) continue;
                const float length = g.length[l];
                float wrapped = c[l] - length * std::floor(c[l] / length);
                if (!(wrapped >= 0 && wrapped < length)) wrapped = 0;
                c[l] = wrapped;
            }
        }
        g.cursor = select(live, c, g.cursor);
        sums.push(f, y, keep(live, y * g.pan));
    }
}

} // namespace

void GranularState::tickBlock(GrainSample source, const Timing& t, const float* hz, const float* position,
                              float spray, bool reverse, float rate, unsigned shape, float pitchSpread,
                              float stereo, float weight, std::size_t frames, float* out, float* sideOut) {
    if (source.data == nullptr || source.frames < 2) {
        for (std::size_t f = 0; f < frames; ++f) {
            out[f] += weight *
                      tick(source, t, hz[f], position[f], spray, reverse, rate, shape, pitchSpread, stereo);
            sideOut[f] += side * weight;
        }
        return;
    }
    GrainLanes g;
    g.load(grains);
    FrameSums sums{out, sideOut, weight, t.gain, {}, {}};
    // The countdown and the scan in locals: as members they might alias `out`, which would make
    // every frame store and reload them.
    float wait = until;
    float scanned = scan;
    // Stretches of frames in which no grain starts: a grain starts only at a stretch's first frame.
    for (std::size_t f = 0; f < frames;) {
        if (wait <= 0) {
            g.store(grains);
            scan = scanned;
            startGrain(source, hz[f], position[f], spray, reverse, rate, shape, pitchSpread, stereo,
                       t.grainLength);
            wait += t.interval;
            g.load(grains);
        }
        std::size_t end = f;
        do {
            wait -= 1;
            scanned += t.scanStep;
            if (!(scanned >= 0 && scanned < 1)) {
                scanned -= std::floor(scanned);
                if (!(scanned >= 0 && scanned < 1)) scanned = 0;
            }
            ++end;
        } while (end < frames && !(wait <= 0));
        switch (g.uniform(shape) ? std::min(shape, 3u) : 4u) {
        case 0:
            grainFrames<0>(g, f, end, sums);
            break;
        case 1:
            grainFrames<1>(g, f, end, sums);
            break;
        case 2:
            grainFrames<2>(g, f, end, sums);
            break;
        case 3:
            grainFrames<3>(g, f, end, sums);
            break;
        default:
            grainFrames<4>(g, f, end, sums);
            break;
        }
        f = end;
    }
    const std::size_t left = frames - sums.first;
    if (left > 0) sums.flush(left);
    if (frames > 0) {
        const F4 q = sums.pans[left > 0 ? left - 1 : 3]; // the last frame's
        side = ((((0.0f + q[0]) + q[1]) + q[2]) + q[3]) * t.gain;
    }
    g.store(grains);
    until = wait;
    scan = scanned;
}

} // namespace vora
