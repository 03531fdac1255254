// The output stage of the hybrid voices: mixer, noise, level and the left and right filters.
//
// Each filter tick is one long chain of dependent operations, and a voice's next frame waits for
// it. Filtered one voice after another the processor would mostly wait, so every hybrid voice and
// tail of the block is first rendered up to its filter into a lane (hybridFilterInput), and then
// the filters of four lanes run side by side in one vector, the left filters in one and the right
// ones in another, every group of four in the same pass over the frames, so that up to eight
// independent chains overlap. Each lane computes exactly what Filter::process computes, so the
// output is the same to the bit as filtering the voices one at a time.
#include "synth_core.h"
#include "voice_lanes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vora {
namespace {

constexpr auto target(ModTarget t) { return static_cast<std::size_t>(t); }

float limit(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

// Four frames into a voice's lane of four-voice vectors, where its frames lie four floats apart.
void putLane(float* lane, lanes::F4 v) {
    for (std::size_t j = 0; j < 4; ++j) lane[4 * j] = v[j];
}

// Filter::coefficients' damping, the same for every voice.
float damping(float resonance) { return resonance < 0 ? 2 : 2 - 1.9f * std::min(resonance, 1.0f); }

} // namespace

// The mixed oscillators of hybridVoice (with the controls of each frame) through the mixer, the
// noise and the level, into the voice's lane with the frame's cutoff exponent. Without drive and
// mode fade the filters wait for filterHybridLanes; otherwise they run here, frame by frame.
void SynthCore::hybridFilterInput(Voice& v, std::size_t frames, int lane) {
    const HybridScratch& k = hybridScratch_;
    HybridLanes& lanes = hybridLanes_;
    const ModRows mods = modRows();
    const bool noise = noiseActive_ && v.channel != grainChannel;
    if (noise) noiseBlock(v, frames);
    const unsigned mode = preset_.filterType;
    const bool paired =
        current_.filterDrive <= 0 && v.filter.settledOn(mode) && v.filterRight.settledOn(mode);
    lanes.paired[lane] = paired;
    const std::size_t group = static_cast<std::size_t>(lane / 4);
    const std::size_t offset = static_cast<std::size_t>(lane % 4);
    float* x = lanes.x[group].data() + offset;
    float* side = lanes.side[group].data() + offset;
    float* level = lanes.level[group].data() + offset;
    float* exponent = hybridScratch_.cutoffExponent.data();
    const float filterEnv = current_.filterEnv;
    if (paired && !matrixActive_) {
        // The common case: every route reads 0, so the level is the velocity (times a limit of
        // 1) and the cutoff route adds 4 x 0.
        const float velocity = v.velocity * limit(1 + mods[0][target(ModTarget::Level)], 0, 2);
        const float route = 4 * mods[0][target(ModTarget::Cutoff)];
        const float mix = synthMix_;
        // Four frames at a time, then one by one.
        const auto at = [&](const auto& values, std::size_t f) { return lanes::loadFour(values.data() + f); };
        std::size_t f = 0;
        if (noise) {
            // The noise joins after the amplifier, so the level is the velocity alone (times 1).
            for (; f + 4 <= frames; f += 4) {
                putLane(x + 4 * f, at(k.x, f) * mix * at(k.amp, f) + at(k.noise, f));
                putLane(side + 4 * f, at(k.side, f) * mix * at(k.amp, f));
                putLane(level + 4 * f, lanes::splat(velocity));
                lanes::storeFour(exponent + f, filterEnv * at(k.env, f) + route);
            }
            for (; f < frames; ++f) {
                x[4 * f] = k.x[f] * mix * k.amp[f] + k.noise[f];
                side[4 * f] = k.side[f] * mix * k.amp[f];
                level[4 * f] = velocity;
                exponent[f] = filterEnv * k.env[f] + route;
            }
            laneCoefficients(frames, lane);
            return;
        }
        for (; f + 4 <= frames; f += 4) {
            putLane(x + 4 * f, at(k.x, f) * mix);
            putLane(side + 4 * f, at(k.side, f) * mix);
            putLane(level + 4 * f, velocity * at(k.amp, f));
            lanes::storeFour(exponent + f, filterEnv * at(k.env, f) + route);
        }
        for (; f < frames; ++f) {
            x[4 * f] = k.x[f] * mix;
            side[4 * f] = k.side[f] * mix;
            level[4 * f] = velocity * k.amp[f];
            exponent[f] = filterEnv * k.env[f] + route;
        }
        laneCoefficients(frames, lane);
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        const float* mod = mods[f];
        float in = k.x[f] * synthMix_;
        float s = k.side[f] * synthMix_;
        float amp = k.amp[f];
        if (noise) {
            in = in * k.amp[f] + k.noise[f];
            s *= k.amp[f];
            amp = 1;
        }
        const float gain = v.velocity * limit(1 + mod[target(ModTarget::Level)], 0, 2) * amp;
        if (!paired) {
            v.stereoSide = 0;
            x[4 * f] = filterVoice(v, in, s, gain, k.env[f], mod);
            side[4 * f] = v.stereoSide;
            continue;
        }
        x[4 * f] = in;
        side[4 * f] = s;
        level[4 * f] = gain;
        // As filterCoefficients computes it.
        exponent[f] = filterEnv * k.env[f] + 4 * mod[target(ModTarget::Cutoff)];
    }
    if (paired) laneCoefficients(frames, lane);
}

// The filter coefficients of the lane's first `frames` frames from their cutoff exponents (the
// scratch's), as Filter::coefficients computes them. Prepared here, four frames of one voice to a
// vector, rather than in the filter loop, four voices to a vector on every frame in which one of
// them moves: there a single voice whose envelope moves costs the whole group a preparation on
// every frame.
void SynthCore::laneCoefficients(std::size_t frames, int lane) {
    using namespace lanes;
    if (frames == 0) return;
    const float* e = hybridScratch_.cutoffExponent.data();
    HybridLanes& h = hybridLanes_;
    const auto group = static_cast<std::size_t>(lane / 4);
    const auto offset = static_cast<std::size_t>(lane % 4);
    float* g = h.filterG[group].data() + offset;
    float* a = h.filterA[group].data() + offset;
    const float k = damping(block_.resonance);
    const auto prepare = [&](F4 exponent) {
        FilterLanes c;
        c.prepare(block_.cutoff * lanes::exp2(exponent), k, rate_, pi / rate_);
        return c;
    };
    // A held note at rest keeps one exponent for the whole block: one preparation serves it.
    // (Exponents that compare equal give the same coefficients; NaN, equal to nothing, does not
    // take this path.)
    const F4 first{e[0], e[0], e[0], e[0]};
    I4 moved{};
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) moved |= loadFour(e + f) != first;
    for (; f < frames; ++f) moved[0] |= e[f] != e[0] ? -1 : 0;
    if (!any(moved)) {
        const FilterLanes c = prepare(first);
        const float gv = c.g[0], av = c.a[0];
        for (f = 0; f < frames; ++f) {
            g[4 * f] = gv;
            a[4 * f] = av;
        }
        return;
    }
    for (f = 0; f + 4 <= frames; f += 4) {
        const FilterLanes c = prepare(loadFour(e + f));
        putLane(g + 4 * f, c.g);
        putLane(a + 4 * f, c.a);
    }
    if (f < frames) {
        F4 rest = first;
        for (std::size_t j = 0; f + j < frames; ++j) rest[j] = e[f + j];
        const FilterLanes c = prepare(rest);
        for (std::size_t j = 0; f + j < frames; ++j) {
            g[4 * (f + j)] = c.g[j];
            a[4 * (f + j)] = c.a[j];
        }
    }
}

// The paired filters of every lane over the block, in place of their input. Mono content goes
// through the left filter alone, the right one kept warm while some oscillator spreads in stereo,
// as in filterVoice.
void SynthCore::filterHybridLanes() {
    using namespace lanes;
    HybridLanes& h = hybridLanes_;
    const std::size_t groups = static_cast<std::size_t>(h.used + 3) / 4;
    std::array<FilterLanes, hybridLaneCount / 4> left, right;
    std::array<I4, hybridLaneCount / 4> frames{}; // a lane's sounding frames, 0 if not paired here
    std::size_t longest = 0;
    for (std::size_t lane = 0; lane < static_cast<std::size_t>(h.used); ++lane) {
        if (h.paired[lane]) longest = std::max(longest, h.frames[lane]);
    }
    // Whether a paired lane falls silent before the others, and its filters must then keep their
    // state. Otherwise the filters of every lane can move on every frame: those of lanes not
    // paired here are neither loaded nor stored.
    bool holding = false;
    for (std::size_t g = 0; g < groups; ++g) {
        for (int l = 0; l < 4; ++l) {
            const std::size_t lane = 4 * g + static_cast<std::size_t>(l);
            if (lane >= static_cast<std::size_t>(h.used) || !h.paired[lane]) continue;
            left[g].load(l, h.voice[lane]->filter);
            right[g].load(l, h.voice[lane]->filterRight);
            frames[g][l] = static_cast<std::int32_t>(h.frames[lane]);
            holding = holding || h.frames[lane] < longest;
        }
    }
    if (longest == 0) return;
    const float k = damping(block_.resonance);
    // The filter mode, whether some oscillator spreads in stereo and whether a lane's filters
    // must hold as template arguments, so that no frame chooses between them.
    const auto run = [&]<unsigned mode, bool anyStereo, bool held>() {
        const I4 stereo = splat(anyStereo ? -1 : 0);
        // A group at a time over the frames, its filters in locals: a filter's next frame waits for
        // its state, and kept in registers rather than in the group arrays, that state does not
        // go through memory on every frame. The groups share nothing, so the order is free.
        for (std::size_t g = 0; g < groups; ++g) {
            FilterLanes leftLanes = left[g], rightLanes = right[g];
            const I4 sounding = frames[g];
            std::int32_t last = 0;
            for (int l = 0; l < 4; ++l) last = std::max(last, sounding[l]);
            for (std::int32_t frame = 0; frame < last; ++frame) {
                const I4 active = splat(frame) < sounding;
                const auto f = static_cast<std::size_t>(frame);
                float* xs = h.x[g].data() + 4 * f;
                float* sides = h.side[g].data() + 4 * f;
                F4 x = loadFour(xs), s = loadFour(sides);
                const F4 level = loadFour(h.level[g].data() + 4 * f);
                leftLanes.g = rightLanes.g = loadFour(h.filterG[g].data() + 4 * f);
                leftLanes.a = rightLanes.a = loadFour(h.filterA[g].data() + 4 * f);
                const I4 mono = s == 0.0f;
                const F4 l = leftLanes.template tick<held>(x - s, k, mode, active);
                const I4 rightActive = active & (~mono | stereo);
                // A right filter outside its mask keeps its state, and mono lanes do not read it.
                // (With stereo the mask is `active`, which has a lane set here.)
                F4 r = l;
                if (anyStereo && !held) {
                    r = rightLanes.template tick<false>(x + s, k, mode, rightActive);
                } else if (anyStereo || any(rightActive)) {
                    r = rightLanes.tick(x + s, k, mode, rightActive);
                }
                const F4 out = select(mono, level * l, level * ((l + r) / 2.0f));
                const F4 outSide = select(mono, splat(0.0f), level * (r - l) / 2.0f);
                x = select(active, out, x);
                s = select(active, outSide, s);
                storeFour(xs, x);
                storeFour(sides, s);
            }
            left[g] = leftLanes;
            right[g] = rightLanes;
        }
    };
    const auto runMode = [&]<bool anyStereo, bool held>() {
        switch (preset_.filterType) {
        case 0:
            run.template operator()<0, anyStereo, held>();
            break;
        case 1:
            run.template operator()<1, anyStereo, held>();
            break;
        case 2:
            run.template operator()<2, anyStereo, held>();
            break;
        default:
            run.template operator()<3, anyStereo, held>();
            break;
        }
    };
    const auto runStereo = [&]<bool held>() {
        if (block_.anyStereo) {
            runMode.template operator()<true, held>();
        } else {
            runMode.template operator()<false, held>();
        }
    };
    if (holding) {
        runStereo.template operator()<true>();
    } else {
        runStereo.template operator()<false>();
    }
    for (std::size_t g = 0; g < groups; ++g) {
        for (int l = 0; l < 4; ++l) {
            const std::size_t lane = 4 * g + static_cast<std::size_t>(l);
            if (lane >= static_cast<std::size_t>(h.used) || !h.paired[lane]) continue;
            Voice& v = *h.voice[lane];
            left[g].store(l, v.filter);
            right[g].store(l, v.filterRight);
            const std::size_t n = h.frames[lane];
            v.stereoSide = n < h.count[lane] ? 0.0f : h.side[g][4 * (n - 1) + static_cast<std::size_t>(l)];
        }
    }
}

} // namespace vora
