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

// Two frames of silence: the stand-in sample of silent lanes.
constexpr std::array<float, 2> silence{};

// Frame counts beyond any block; what a grain may do that far ahead need not be known. Below it
// a count of samples played is exact as a float.
constexpr std::int32_t farCount = 1 << 24;

// The count of samples played with which a grain of window advance `phaseStep` ends: the first
// whose window position (the count times the advance, in float, as tick computes it) reaches
// 1 - 1e-6. A grain that ends further ahead than farCount, or never, gets farCount, which is
// early enough: it only stops a run of steady frames sooner.
std::int32_t endCount(float phaseStep) {
    constexpr float threshold = 1 - 1e-6f;
    const double estimate = std::ceil(static_cast<double>(threshold) / static_cast<double>(phaseStep));
    if (!(phaseStep > 0) || !(estimate < farCount)) return farCount;
    const auto reached = [&](std::int32_t n) { return static_cast<float>(n) * phaseStep >= threshold; };
    // The estimate is off by no more than the rounding of the products, a few counts at most.
    auto count = std::max(1, static_cast<std::int32_t>(estimate));
    while (count > 1 && reached(count - 1)) --count;
    while (!reached(count)) ++count;
    return count;
}

// Frames through which a read position at `cursor` advancing by `step` stays in [0, top), with
// `top` one frame below the sample's end: every read there has its next frame, and no wrap is
// due. Each float sum rounds by at most half an ulp of a value below top + |step|; twice that is
// added to every step's length, so the count errs only short.
std::size_t framesInside(float cursor, float step, double top) {
    const double c = cursor;
    if (!(c >= 0 && c < top)) return 0;
    if (step == 0) return farCount;
    const double length = std::fabs(static_cast<double>(step));
    const double room = step > 0 ? top - c : c;
    const double frames = std::floor(room / (length + (top + length) * 0x1p-23)) - 1;
    return frames > 0 ? static_cast<std::size_t>(std::min(frames, double{farCount})) : 0; // NaN: 0
}

// The four grains' state in lanes. Lanes of silent grains (whose sample may be gone) read from a
// silent stand-in, so that every lane may load without a test.
struct GrainLanes {
    F4 cursor, step, phase, phaseStep, pan, length;
    I4 played, frames, active;
    std::array<const float*, 4> data;
    std::array<unsigned, 4> shape;
    // Frames known to pass before a sounding grain ends, wraps or reads its sample's last frame
    // (0: not known, see calmFrames).
    std::size_t calm = 0;

    // Inline, where the compiler sees every store: GCC 12, calling it out of line, once took the
    // reads of `data` after the call for the values before it (and read through null pointers).
    [[gnu::always_inline]] void load(const std::array<Grain, 4>& grains) {
        calm = 0;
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

    // The frames from now in which every sounding grain keeps sounding and reads inside its
    // sample without a wrap: those the steady loop may run.
    std::size_t calmFrames() const {
        std::size_t n = farCount;
        for (int l = 0; l < 4; ++l) {
            if (active[l] == 0) continue;
            // The frame that takes the count to its end is the grain's last.
            const std::int64_t left = std::int64_t{endCount(phaseStep[l])} - 1 - played[l];
            if (left <= 0) return 0;
            const double top = std::min(static_cast<double>(length[l]), static_cast<double>(frames[l])) - 1;
            n = std::min({n, static_cast<std::size_t>(left), framesInside(cursor[l], step[l], top)});
        }
        return n;
    }

    // Every sounding grain has the window `s`.
    bool uniform(unsigned s) const {
        for (int l = 0; l < 4; ++l) {
            if (active[l] != 0 && shape[static_cast<std::size_t>(l)] != s) return false;
        }
        return true;
    }
};

// The grain outputs of a span of frames and their pan-weighted parts, one vector per frame (lane
// l: grain l), kept until the span is done and then summed into the caller's arrays four frames at
// a time. Summing as each fourth frame arrives cost a test and an index computation every frame.
struct FrameOutputs {
    static constexpr std::size_t span = 64;
    std::array<F4, span> outs, pans;

    // Frames [0, n) into out[0, n) and side[0, n).
    void addTo(float* out, float* side, std::size_t n, float weight, float gain) const {
        // Transposed to one vector per grain (lane j: frame j), the sum of each frame takes the
        // grains in the same order as tick.
        const auto sum = [](const F4* y) {
            const std::array<F4, 4> grain = lanes::transpose({y[0], y[1], y[2], y[3]});
            return (((0.0f + grain[0]) + grain[1]) + grain[2]) + grain[3];
        };
        std::size_t f = 0;
        for (; f + 4 <= n; f += 4) {
            F4 o, p;
            std::memcpy(&o, out + f, sizeof o);
            std::memcpy(&p, side + f, sizeof p);
            o += weight * (sum(outs.data() + f) * gain);
            p += (sum(pans.data() + f) * gain) * weight;
            std::memcpy(out + f, &o, sizeof o);
            std::memcpy(side + f, &p, sizeof p);
        }
        for (; f < n; ++f) {
            const F4 y = outs[f], q = pans[f];
            out[f] += weight * (((((0.0f + y[0]) + y[1]) + y[2]) + y[3]) * gain);
            side[f] += (((((0.0f + q[0]) + q[1]) + q[2]) + q[3]) * gain) * weight;
        }
    }
};

using F2 = float __attribute__((vector_size(8)));

// Frames i and i + 1 of `data` in one load. Written out lane by lane at the call: as a loop the
// four loads went through memory. A read position is never negative, and as unsigned it needs no
// sign extension to become an address.
[[gnu::always_inline]] inline F2 pairAt(const float* data, std::int32_t i) {
    F2 pair;
    std::memcpy(&pair, data + static_cast<std::uint32_t>(i), sizeof pair);
    return pair;
}

// The four grains' pairs of neighbouring frames at `i` (lane l: data[l][i[l]] and the frame after
// it), each in one load. Every pair must lie inside its sample.
[[gnu::always_inline]] inline void framePairs(const std::array<const float*, 4>& data, I4 i, F4& a, F4& b) {
    const F4 low = __builtin_shufflevector(pairAt(data[0], i[0]), pairAt(data[1], i[1]), 0, 1, 2, 3);
    const F4 high = __builtin_shufflevector(pairAt(data[2], i[2]), pairAt(data[3], i[3]), 0, 1, 2, 3);
    a = __builtin_shufflevector(low, high, 0, 2, 4, 6);
    b = __builtin_shufflevector(low, high, 1, 3, 5, 7);
}

// The window of every lane at `h`: `kind` is the window every sounding grain has, or 4 where they
// differ. As a template argument it leaves the loops without a choice per frame.
template <unsigned kind>
[[gnu::always_inline]] inline F4 laneWindows(const GrainLanes& g, F4 h) {
    if constexpr (kind < 4) {
        return windows(kind, h);
    } else {
        F4 w;
        for (int l = 0; l < 4; ++l) w[l] = grainWindow(g.shape[static_cast<std::size_t>(l)], h[l]);
        return w;
    }
}

// One frame of the grain lanes into out and pan, as tick computes it, whatever the grains do in it.
template <unsigned kind>
[[gnu::always_inline]] inline void anyFrame(GrainLanes& g, F4& out, F4& pan) {
    using namespace lanes;
    const I4 live = g.active;
    const I4 i = __builtin_convertvector(g.cursor, I4);
    const I4 next = i + 1;
    F4 a, b;
    if (all(next < g.frames)) {
        framePairs(g.data, i, a, b); // no lane wraps to frame 0
    } else {
        // Lane by lane, written out: as a loop the lanes would go through memory.
        const I4 j = select(next < g.frames, next, splat(0));
        a = F4{g.data[0][i[0]], g.data[1][i[1]], g.data[2][i[2]], g.data[3][i[3]]};
        b = F4{g.data[0][j[0]], g.data[1][j[1]], g.data[2][j[2]], g.data[3][j[3]]};
    }
    const F4 v = a + (b - a) * (g.cursor - __builtin_convertvector(i, F4));
    const F4 y = keep(live, v * laneWindows<kind>(g, g.phase));
    g.played = select(live, g.played + 1, g.played);
    g.phase = select(live, __builtin_convertvector(g.played, F4) * g.phaseStep, g.phase);
    g.active = live & ~(g.phase >= 1.0f - 1e-6f);
    F4 c = g.cursor + g.step;
    const I4 outside = live & ~((c >= 0.0f) & (c < g.length));
    if (any(outside)) {
        // Every lane wraps as tick wraps, and only those outside keep it. (In vectors, so that no
        // lane goes through memory.)
        const F4 wrapped = c - g.length * lanes::floor(c / g.length);
        const I4 inside = (wrapped >= 0.0f) & (wrapped < g.length);
        c = select(outside, keep(inside, wrapped), c);
    }
    g.cursor = select(live, c, g.cursor);
    out = y;
    pan = keep(live, y * g.pan);
}

// `count` frames within the grain lanes' calm (GrainLanes::calmFrames): no grain ends, wraps or
// reads at its sample's end, so the frame needs none of anyFrame's tests and selects. Silent lanes
// stand still at frame 0, which every sample has, and their state is left as it is.
template <unsigned kind>
void steadyFrames(GrainLanes& g, std::size_t count, F4* outs, F4* pans) {
    using namespace lanes;
    const I4 live = g.active;
    const F4 step = keep(live, g.step);
    const F4 pan = keep(live, g.pan);
    F4 cursor = keep(live, g.cursor);
    F4 phase = g.phase;
    // The counts played of the sounding grains stay below farCount here, where floats count
    // exactly: counted in float, they need no conversion a frame.
    const F4 one = keep(live, splat(1.0f));
    F4 played = __builtin_convertvector(g.played, F4);
    // Two frames an iteration: the loop's own counting is otherwise a tenth of a frame's work.
#pragma GCC unroll 2
    for (std::size_t f = 0; f < count; ++f) {
        const I4 i = __builtin_convertvector(cursor, I4);
        F4 a, b;
        framePairs(g.data, i, a, b);
        const F4 v = a + (b - a) * (cursor - __builtin_convertvector(i, F4));
        const F4 y = keep(live, v * laneWindows<kind>(g, phase));
        played += one;
        phase = played * g.phaseStep;
        cursor += step;
        outs[f] = y;
        pans[f] = y * pan;
    }
    g.cursor = select(live, cursor, g.cursor);
    g.phase = select(live, phase, g.phase);
    g.played = select(live, __builtin_convertvector(played, I4), g.played);
}

// `count` frames of the grain lanes, in which no grain starts, into outs and pans (frame by
// frame): runs of steady frames, and between them the frames in which something happens.
template <unsigned kind>
void grainFrames(GrainLanes& g, std::size_t count, F4* outs, F4* pans) {
    for (std::size_t f = 0; f < count;) {
        if (g.calm == 0) g.calm = g.calmFrames();
        if (g.calm > 0) {
            const std::size_t n = std::min(g.calm, count - f);
            steadyFrames<kind>(g, n, outs + f, pans + f);
            g.calm -= n;
            f += n;
        } else {
            anyFrame<kind>(g, outs[f], pans[f]);
            ++f;
        }
    }
}

// `frames` frames of the scan, moved along by `step` and wrapped into [0, 1) a frame at a time as
// tick does. A still scan needs only the first frame's: adding a zero to what it leaves changes
// nothing, not even the sign of a zero.
void advanceScan(float& scan, float step, std::size_t frames) {
    const std::size_t moving = step == 0 ? std::min<std::size_t>(frames, 1) : frames;
    for (std::size_t f = 0; f < moving; ++f) {
        scan += step;
        if (!(scan >= 0 && scan < 1)) [[unlikely]] {
            scan -= std::floor(scan);
            if (!(scan >= 0 && scan < 1)) scan = 0;
        }
    }
}

// The frames of a stretch (at most `most`): the countdown to the next grain falls by 1 a frame,
// and the stretch ends with the frame that takes it to 0 or below. `wait` is left as the frame by
// frame subtractions leave it.
std::size_t stretchFrames(float& wait, std::size_t most) {
    // From a countdown of at least 1 (below 2^24) every subtraction is exact, the last one too
    // (it starts from a multiple of the countdown's unit in (0, 1]): the stretch is ceil(wait)
    // frames, and its subtractions come to one.
    if (wait >= 1 && wait < 16777216.0f) {
        const std::size_t n = std::min(most, static_cast<std::size_t>(std::ceil(wait)));
        wait -= static_cast<float>(n);
        return n;
    }
    std::size_t n = 0;
    do {
        wait -= 1;
        ++n;
    } while (n < most && !(wait <= 0));
    return n;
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
    FrameOutputs outputs;
    // The countdown and the scan in locals: as members they might alias `out`, which would make
    // every frame store and reload them.
    float wait = until;
    float scanned = scan;
    // A span of frames at a time into `outputs`, and within it stretches of frames in which no grain
    // starts: a grain starts only at a stretch's first frame.
    for (std::size_t first = 0; first < frames; first += FrameOutputs::span) {
        const std::size_t n = std::min(frames - first, FrameOutputs::span);
        for (std::size_t f = 0; f < n;) {
            if (wait <= 0) {
                g.store(grains);
                scan = scanned;
                startGrain(source, hz[first + f], position[first + f], spray, reverse, rate, shape,
                           pitchSpread, stereo, t.grainLength);
                wait += t.interval;
                g.load(grains);
            }
            const std::size_t end = f + stretchFrames(wait, n - f);
            advanceScan(scanned, t.scanStep, end - f);
            F4* outs = outputs.outs.data() + f;
            F4* pans = outputs.pans.data() + f;
            switch (g.uniform(shape) ? std::min(shape, 3u) : 4u) {
            case 0:
                grainFrames<0>(g, end - f, outs, pans);
                break;
            case 1:
                grainFrames<1>(g, end - f, outs, pans);
                break;
            case 2:
                grainFrames<2>(g, end - f, outs, pans);
                break;
            case 3:
                grainFrames<3>(g, end - f, outs, pans);
                break;
            default:
                grainFrames<4>(g, end - f, outs, pans);
                break;
            }
            f = end;
        }
        outputs.addTo(out + first, sideOut + first, n, weight, t.gain);
        if (first + n == frames) {
            const F4 q = outputs.pans[n - 1]; // the last frame's
            side = ((((0.0f + q[0]) + q[1]) + q[2]) + q[3]) * t.gain;
        }
    }
    g.store(grains);
    until = wait;
    scan = scanned;
}

} // namespace vora
