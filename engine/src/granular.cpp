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

// Lane l of x in every lane.
template <int l>
[[gnu::always_inline]] inline F4 laneOf(F4 x) {
    return __builtin_shufflevector(x, x, l, l, l, l);
}

// Adds one frame's grain outputs `y` (lane l: grain l) and their pan-weighted parts `panned` to
// out[0] and side[0], summed in grain order and scaled as tick's output and side are.
[[gnu::always_inline]] inline void addFrame(F4 y, F4 panned, float weight, float gain, float* out,
                                            float* side) {
    out[0] += weight * (((((0.0f + y[0]) + y[1]) + y[2]) + y[3]) * gain);
    side[0] += (((((0.0f + panned[0]) + panned[1]) + panned[2]) + panned[3]) * gain) * weight;
}

// addFrame for four frames at once, their outputs `y` one vector a frame. Transposed to one vector
// per grain (lane j: frame j), the grains' sums take four frames at a time and the pan-weighted
// parts are each grain's vector times its pan: the products and sums of addFrame, lane by lane.
[[gnu::always_inline]] inline void addFour(const std::array<F4, 4>& y, F4 pan, float weight, float gain,
                                           float* out, float* side) {
    const std::array<F4, 4> grain = lanes::transpose(y);
    const F4 sum = (((0.0f + grain[0]) + grain[1]) + grain[2]) + grain[3];
    const F4 panned =
        (((0.0f + grain[0] * laneOf<0>(pan)) + grain[1] * laneOf<1>(pan)) + grain[2] * laneOf<2>(pan)) +
        grain[3] * laneOf<3>(pan);
    F4 o, p;
    std::memcpy(&o, out, sizeof o);
    std::memcpy(&p, side, sizeof p);
    o += weight * (sum * gain);
    p += (panned * gain) * weight;
    std::memcpy(out, &o, sizeof o);
    std::memcpy(side, &p, sizeof p);
}

// Where a stretch's outputs go: out and side from its first frame, with the weight and gain they are
// added with. `lastPanned` keeps the pan-weighted outputs of the latest frame (for the member side).
struct FrameSink {
    float* out;
    float* side;
    float weight, gain;
    F4 lastPanned{};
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

// One frame of the grain lanes as tick computes it, whatever the grains do in it: its outputs and
// their pan-weighted parts (lane l: grain l).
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
// stand still at frame 0, which every sample has, with their window at position 0: they give +0
// without a mask, as anyFrame's masked lanes do. Their state is left as it is. The outputs
// go to the sink four frames at a time as they are made: kept to be summed later, every frame's
// would cost a store and a load.
template <unsigned kind>
void steadyFrames(GrainLanes& g, std::size_t count, FrameSink& sink) {
    using namespace lanes;
    const I4 live = g.active;
    const F4 step = keep(live, g.step);
    const F4 pan = keep(live, g.pan);
    // In locals: the sink's stores could alias members of g and would make every frame reload them.
    const F4 phaseStep = keep(live, g.phaseStep);
    const std::array<const float*, 4> data = g.data;
    float* const out = sink.out;
    float* const side = sink.side;
    const float weight = sink.weight, gain = sink.gain;
    F4 cursor = keep(live, g.cursor);
    F4 phase = keep(live, g.phase);
    // The counts played of the sounding grains stay below farCount here, where floats count
    // exactly: counted in float, they need no conversion a frame.
    const F4 one = keep(live, splat(1.0f));
    F4 played = keep(live, __builtin_convertvector(g.played, F4));
    const auto frame = [&] {
        const I4 i = __builtin_convertvector(cursor, I4);
        F4 a, b;
        framePairs(data, i, a, b);
        const F4 v = a + (b - a) * (cursor - __builtin_convertvector(i, F4));
        const F4 y = v * laneWindows<kind>(g, phase);
        played += one;
        phase = played * phaseStep;
        cursor += step;
        return y;
    };
    F4 last{};
    std::size_t f = 0;
    for (; f + 4 <= count; f += 4) {
        const F4 y0 = frame(), y1 = frame(), y2 = frame();
        last = frame();
        addFour({y0, y1, y2, last}, pan, weight, gain, out + f, side + f);
    }
    for (; f < count; ++f) {
        last = frame();
        addFrame(last, last * pan, weight, gain, out + f, side + f);
    }
    if (count > 0) sink.lastPanned = last * pan;
    g.cursor = select(live, cursor, g.cursor);
    g.phase = select(live, phase, g.phase);
    g.played = select(live, __builtin_convertvector(played, I4), g.played);
}

// `count` frames of the grain lanes, in which no grain starts, into the sink: runs of steady
// frames, and between them the frames in which something happens.
template <unsigned kind>
void grainFrames(GrainLanes& g, std::size_t count, FrameSink& sink) {
    for (std::size_t f = 0; f < count;) {
        if (g.calm == 0) g.calm = g.calmFrames();
        if (g.calm > 0) {
            const std::size_t n = std::min(g.calm, count - f);
            FrameSink part{sink.out + f, sink.side + f, sink.weight, sink.gain};
            steadyFrames<kind>(g, n, part);
            sink.lastPanned = part.lastPanned;
            g.calm -= n;
            f += n;
        } else {
            F4 y, panned;
            anyFrame<kind>(g, y, panned);
            addFrame(y, panned, sink.weight, sink.gain, sink.out + f, sink.side + f);
            sink.lastPanned = panned;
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
    // The countdown and the scan in locals: as members they might alias `out`, which would make
    // every frame store and reload them.
    float wait = until;
    float scanned = scan;
    F4 lastPanned{};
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
        const std::size_t end = f + stretchFrames(wait, frames - f);
        advanceScan(scanned, t.scanStep, end - f);
        FrameSink sink{out + f, sideOut + f, weight, t.gain};
        switch (g.uniform(shape) ? std::min(shape, 3u) : 4u) {
        case 0:
            grainFrames<0>(g, end - f, sink);
            break;
        case 1:
            grainFrames<1>(g, end - f, sink);
            break;
        case 2:
            grainFrames<2>(g, end - f, sink);
            break;
        case 3:
            grainFrames<3>(g, end - f, sink);
            break;
        default:
            grainFrames<4>(g, end - f, sink);
            break;
        }
        lastPanned = sink.lastPanned;
        f = end;
    }
    if (frames > 0) {
        const F4 q = lastPanned;
        side = ((((0.0f + q[0]) + q[1]) + q[2]) + q[3]) * t.gain;
    }
    g.store(grains);
    until = wait;
    scan = scanned;
}

} // namespace vora
