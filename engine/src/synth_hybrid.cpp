// The hybrid voice: oscillators A, B and C, each cross-fading between its sources by weight
// (so a source change glides over the preset ramp), with drift, start phases, hard sync to A,
// ring modulation by A, stereo spread and the sub-oscillator.
//
// A hybrid voice renders a whole block in passes rather than sample by sample: first the
// controls of every frame (envelopes, controllers, matrix, pitch), then oscillator A source by
// source, then B and C, then the mix and the noise; the filters of all hybrid voices of the block
// then run together (synth_hybrid_filters.cpp). Every piece of state belongs to exactly one pass
// and every value flows from an earlier pass to a later one (A's wraps and output reach B and C
// through the scratch arrays), so the result is the same as rendering the frames one after
// another; what changes is that each source's loop keeps its state and its block plan (see
// hybrid_oscillator.h) in registers instead of reloading everything for every sample and every
// source.
#include "synth_core.h"
#include "voice_lanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace vora {
namespace {

constexpr auto target(ModTarget t) { return static_cast<std::size_t>(t); }

float limit(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

// The fixed pans of the spread: sin(2.399963 (age mod 101) + 1.7 n) for each age residue and
// oscillator n. Built once at start-up, so the audio thread only reads it.
const std::array<float, 303> notePans = [] {
    std::array<float, 303> pans{};
    for (unsigned k = 0; k < 101; ++k) {
        for (unsigned n = 0; n < 3; ++n) {
            pans[3 * k + n] = std::sin(2.399963f * static_cast<float>(k) + 1.7f * static_cast<float>(n));
        }
    }
    return pans;
}();

// Below this a source's cross-fade weight counts as silent.
constexpr float audibleWeight = 1e-6f;

// Per-oscillator matrix targets: P[j] = mod[8 + 8n + j], Q[j] = mod[32 + 6n + j].
enum PerOscillator { pitchMod, widthMod, levelMod, fmDepthMod, positionMod, sizeMod, densityMod, warpMod };
enum PerOscillatorSpectral { decayMod, dampingMod, pickMod, tiltMod, oddMod, stretchMod };

constexpr std::size_t pitchTarget(unsigned n) { return target(ModTarget::APitch) + 8 * n; }
constexpr std::size_t spectralTarget(unsigned n) { return target(ModTarget::APluckDecay) + 6 * n; }

// side[f] += out[f] x stereo x 0.7 x pan, four frames at a time, each by the plain loop's
// operations in its order.
void addPanned(float* side, const float* out, float stereo, float pan, std::size_t frames) {
    using lanes::F4;
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        F4 o, s;
        std::memcpy(&o, out + f, sizeof o);
        std::memcpy(&s, side + f, sizeof s);
        s += o * stereo * 0.7f * pan;
        std::memcpy(side + f, &s, sizeof s);
    }
    for (; f < frames; ++f) side[f] += out[f] * stereo * 0.7f * pan;
}

// The drift's ratio is exact at every driftGrid-th frame and joined by straight lines between.
constexpr std::uint32_t driftGrid = 32;

// x[f] = y[f] x (low + span x (at / driftGrid)) with at = offset + f, below driftGrid: the straight
// line between two grid points, four frames at a time.
void rampedProduct(float* x, const float* y, float low, float span, std::uint32_t offset, std::size_t count) {
    using lanes::F4;
    using lanes::I4;
    const auto position = [](std::int32_t at) { return static_cast<float>(at) * (1.0f / driftGrid); };
    std::size_t f = 0;
    // The positions are multiples of 1 / driftGrid below 1, so adding four of them at a time is
    // exact: the same values as converting every frame's number.
    const auto at = static_cast<std::int32_t>(offset);
    F4 steps = __builtin_convertvector(I4{at, at + 1, at + 2, at + 3}, F4) * (1.0f / driftGrid);
    for (; f + 4 <= count; f += 4) {
        F4 v;
        std::memcpy(&v, y + f, sizeof v);
        v *= low + span * steps;
        std::memcpy(x + f, &v, sizeof v);
        steps += 4.0f / driftGrid;
    }
    for (; f < count; ++f) x[f] = y[f] * (low + span * position(static_cast<std::int32_t>(offset + f)));
}

// The legacy FM index of every frame for one depth: (0.15 + 0.85 env) x depth, four at a time.
void legacyDepths(float* out, const float* env, float depth, std::size_t frames) {
    using lanes::F4;
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        F4 e;
        std::memcpy(&e, env + f, sizeof e);
        const F4 y = (0.15f + 0.85f * e) * depth;
        std::memcpy(out + f, &y, sizeof y);
    }
    for (; f < frames; ++f) out[f] = (0.15f + 0.85f * env[f]) * depth;
}

// A voice's pitch times each frame's vibrato, four frames at a time. Written frame by frame, each
// store might alias the voice, so the loop reloaded the frequency and the pitch ratio and could
// not run in vectors.
void vibratoPitches(float frequency, float pitchRatio, const FrameValues* frameValues, std::size_t count,
                    float* hz) {
    using lanes::F4;
    std::size_t f = 0;
    for (; f + 4 <= count; f += 4) {
        const FrameValues* fr = frameValues + f;
        const F4 vibrato{fr[0].vibratoRatio, fr[1].vibratoRatio, fr[2].vibratoRatio, fr[3].vibratoRatio};
        const F4 pitch = frequency * vibrato * pitchRatio;
        std::memcpy(hz + f, &pitch, sizeof pitch);
    }
    for (; f < count; ++f) hz[f] = frequency * frameValues[f].vibratoRatio * pitchRatio;
}

// Whether oscillator B or C restarts with A's wraps (hard sync).
bool syncedToA(const Preset& p) { return p.hardSync || p.osc[1].sync >= 0.5f || p.osc[2].sync >= 0.5f; }

// A controller on its target stays there: x + g (x - x) is x again, to the bit, for every finite
// x but -0, which would become +0.
bool settled(float x, float target) {
    return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(target) && std::isfinite(x) &&
           std::bit_cast<std::uint32_t>(x) != 0x80000000u;
}

} // namespace

void SynthCore::prepareHybridPlans() {
    for (unsigned n = 0; n < 3; ++n) {
        const HybridOscillator& t = preset_.osc[n];
        const HybridOscillator& r = current_.osc[n];
        HybridPlan& plan = hybridPlans_[n];
        const auto audible = [&](OscSource source) { return sourceWeight(n, source) > audibleWeight; };
        if (audible(OscSource::Analog)) plan.analog = analogPlan(t, r);
        if (audible(OscSource::FM)) plan.fm = fmPlan(t, r, rate_);
        if (audible(OscSource::Granular)) {
            const GrainSample whole =
                granularBank_ != nullptr ? granularBank_->sample(t.bank) : builtinGrainSource();
            plan.grain = grainPlan(t, r, whole);
        }
        if (audible(OscSource::Pluck)) plan.pluck = pluckPlan(t, r);
    }
}

// Every sounding hybrid voice and tail of the block, each in a lane of hybridLanes_. Whether a
// slot is silent is decided here, before anything of the block is rendered, as renderSlot would.
void SynthCore::renderHybridVoices(std::size_t count) {
    hybridLanes_.used = 0;
    for (int slot = 0; slot < voiceCount; ++slot) {
        Voice& v = voices_[slot];
        const Transition& t = transitions_[slot];
        voiceLane_[slot] = -1;
        tailLane_[slot] = -1;
        if (laneOf_[slot] >= 0 || (t.remaining == 0 && !active(v))) continue;
        voiceLane_[slot] = renderHybrid(v, count);
        if (t.remaining > 0) {
            tailLane_[slot] =
                renderHybrid(transitions_[slot].tail, std::min<std::size_t>(count, t.remaining));
        }
    }
    filterHybridLanes();
}

// `count` frames of a hybrid voice up to its filter into the next free lane, whose index is
// returned; frames after the voice falls silent are 0.
int SynthCore::renderHybrid(Voice& v, std::size_t count) {
    HybridScratch& k = hybridScratch_;
    HybridLanes& lanes = hybridLanes_;
    const int lane = lanes.used++;
    // A voice falls silent only when its envelopes end (gates change between blocks), so the
    // frames up to that point are the block.
    const ModRows mods = modRows();
    std::size_t frames = 0;
    if (restingControls(v)) {
        // A held note at rest, the common case: one tick gives every frame's levels, and only the
        // vibrato moves the pitch.
        const VoiceControls c = voiceControls(v, frames_[0], mods[0]);
        lanes::fill(k.amp.data(), c.amp, count);
        lanes::fill(k.env.data(), c.env, count);
        lanes::fill(k.noiseEnv.data(), c.noiseEnv, count);
        vibratoPitches(v.frequency, v.pitchRatio, frames_.data(), count, k.hz.data());
        frames = count;
    }
    if (frames == 0 && !matrixActive_ && v.amp.active() && !v.amp.releasing() && !gliding(v)) {
        // The envelopes move but nothing else would: they tick a block at a time (the voice
        // sounds to the block's end, as only a gate can start its release), and the controllers
        // glide frame by frame as voiceControls moves them.
        const Preset& c = current_;
        v.amp.tickBlock(c.amp, rate_, k.amp.data(), count);
        v.env.tickBlock(c.filter, rate_, k.env.data(), count);
        v.noiseEnv.tickBlock(c.noiseEnvelope, rate_, k.noiseEnv.data(), count);
        const float g = controlSmoothing_;
        const float* row = mods[0];
        if (settled(v.wheel, wheel_[v.channel]) && settled(v.pressure, pressure_[v.channel]) &&
            settled(v.bend, bend_[v.channel])) {
            // The controllers stay where they are, so the pitch does too: one frame's work serves
            // them all but the vibrato.
            const float pitch =
                row[target(ModTarget::Pitch)] + (v.bend != 0 ? v.bend * c.bendRange / 12 : 0.0f);
            if (pitch != v.pitchExponent) {
                v.pitchExponent = pitch;
                v.pitchRatio = fastExp2(pitch);
            }
            vibratoPitches(v.frequency, v.pitchRatio, frames_.data(), count, k.hz.data());
            frames = count;
        }
        for (; frames < count; ++frames) {
            v.wheel += g * (wheel_[v.channel] - v.wheel);
            v.pressure += g * (pressure_[v.channel] - v.pressure);
            v.bend += g * (bend_[v.channel] - v.bend);
            const float pitch =
                row[target(ModTarget::Pitch)] + (v.bend != 0 ? v.bend * c.bendRange / 12 : 0.0f);
            if (pitch != v.pitchExponent) {
                v.pitchExponent = pitch;
                v.pitchRatio = fastExp2(pitch);
            }
            k.hz[frames] = v.frequency * frames_[frames].vibratoRatio * v.pitchRatio;
        }
    }
    for (; frames < count && active(v); ++frames) {
        const VoiceControls c = voiceControls(v, frames_[frames], mods[frames]);
        k.amp[frames] = c.amp;
        k.env[frames] = c.env;
        k.noiseEnv[frames] = c.noiseEnv;
        k.hz[frames] = c.hz;
    }
    float* x = lanes.x[lane / 4].data() + lane % 4;
    float* side = lanes.side[lane / 4].data() + lane % 4;
    for (std::size_t f = frames; f < count; ++f) {
        x[4 * f] = 0;
        side[4 * f] = 0;
    }
    lanes.voice[lane] = &v;
    lanes.frames[lane] = frames;
    lanes.count[lane] = count;
    lanes.paired[lane] = false;
    v.stereoSide = 0;
    if (frames == 0) return lane;
    hybridVoice(v, frames);
    hybridFilterInput(v, frames, lane);
    if (frames < count) v.stereoSide = 0;
    return lane;
}

// The three oscillators of `frames` frames, mixed and normalized, into k.x and k.side.
void SynthCore::hybridVoice(Voice& v, std::size_t frames) {
    HybridScratch& k = hybridScratch_;
    const ModRows mods = modRows();
    std::fill_n(k.x.begin(), frames, 0.0f);
    std::fill_n(k.side.begin(), frames, 0.0f);
    // Where in each frame oscillator A's analog phase wrapped: read only by a synced oscillator.
    if (syncedToA(preset_)) lanes::fill(k.sync.data(), -1.0f, frames);
    float levels = 0;
    bool firstRendered = false; // A's output of each frame is in k.osc[0]
    for (unsigned n = 0; n < 3; ++n) {
        // The grain generator's notes play only the granular oscillators.
        if (v.channel == grainChannel && preset_.osc[n].source != OscSource::Granular) continue;
        HybridOscState& s = v.hybrid[n];
        const HybridOscillator& ramped = current_.osc[n];
        if (ramped.level < 1e-6f) {
            s.last = 0;
            continue;
        }
        oscillatorFrequencies(v, n, frames);
        if (!s.initialized) {
            const HybridOscillator& t = preset_.osc[n];
            const HybridStart start = hybridStart(v.age, v.note, n, t.phase, t.random);
            startPhases(s, start.phase, start.seed);
        }
        float* out = k.osc[n].data();
        float* oscSide = k.oscSide.data();
        std::fill_n(out, frames, 0.0f);
        std::fill_n(oscSide, frames, 0.0f);
        hybridSources(v, n, frames, out, oscSide);
        if (n > 0 && ramped.ring > 0) {
            const float ringLevel = ramped.ring;
            const float held = v.hybrid[0].last;
            for (std::size_t f = 0; f < frames; ++f) {
                const float ring = (firstRendered ? k.osc[0][f] : held) * ringLevel + 1 - ringLevel;
                out[f] *= ring;
                oscSide[f] *= ring;
            }
        }
        s.last = out[frames - 1];
        if (n == 0) firstRendered = true;
        const float level = ramped.level * ramped.trim;
        if (mods.stride == 0) {
            // One gain for every frame.
            const float gain = level * limit(1 + mods[0][pitchTarget(n) + levelMod], 0, 2);
            lanes::addScaledPair(k.x.data(), out, k.side.data(), oscSide, gain, frames);
        } else {
            for (std::size_t f = 0; f < frames; ++f) {
                const float gain = level * limit(1 + mods[f][pitchTarget(n) + levelMod], 0, 2);
                k.x[f] += out[f] * gain;
                k.side[f] += oscSide[f] * gain;
            }
        }
        levels += ramped.level * (1 - sourceWeight(n, OscSource::Off));
    }
    // Normalized only when the levels add up to more than 1, so one quiet oscillator is not boosted.
    const float scale = 1 / std::max(levels, 1.0f);
    // (A scale of 1 leaves every value as it is, to the bit.)
    if (scale != 1) {
        lanes::scale(k.side.data(), scale, frames);
        lanes::scale(k.x.data(), scale, frames);
    }
    if (v.channel == grainChannel || !block_.hybridSub) return;
    const float subLevel = current_.subLevel;
    for (std::size_t f = 0; f < frames; ++f) {
        k.x[f] = (k.x[f] + subLevel * v.sub.tick(Wave::Pulse, k.hz[f] / 2, 0.5f, rate_)) / (subLevel + 1);
    }
}

// Oscillator n's frequency of every frame into k.freq: the voice pitch, its own pitch
// modulation, transpose, fine tune and a slow drift that differs per oscillator and per note.
//
// The drift LFO's phase is a function of the count of frames the oscillator has rendered (taken
// in double, so it stays exact for days), not a running sum, so that no frame waits for the one
// before it and the result does not depend on where blocks begin.
void SynthCore::oscillatorFrequencies(Voice& v, unsigned n, std::size_t frames) {
    HybridScratch& k = hybridScratch_;
    const ModRows mods = modRows();
    HybridOscState& s = v.hybrid[n];
    const HybridOscillator& ramped = current_.osc[n];
    const auto driftStep = static_cast<double>(block_.driftStep);
    const float tune = block_.tuneOctaves[n];
    const float fine = ramped.fine;
    const float drift = ramped.drift;
    const float fineOctaves = block_.fineOctaves[n];
    const float spread = 0.29f * static_cast<float>(n);
    const float noteSpread = 0.053f * static_cast<float>(v.age % 17);
    const std::uint32_t start = s.driftFrames;
    s.driftFrames = start + static_cast<std::uint32_t>(frames);
    // Frame f is the oscillator's frame number start + f + 1.
    const auto driftOctaves = [&](std::uint32_t frame) {
        const double cycles = static_cast<double>(frame) * driftStep;
        const auto phase = static_cast<float>(cycles - std::floor(cycles));
        return (fine + drift * sinTurn(phase + spread + noteSpread)) / 1200;
    };
    float& cachedExponent = v.oscillatorExponent[n];
    float& ratio = v.oscillatorRatio[n];
    if (drift <= 0 && !matrixActive_) {
        // Nothing moves the oscillator's exponent within the block: one ratio for every frame.
        const float exponent = mods[0][pitchTarget(n) + pitchMod] + tune + fineOctaves;
        if (exponent != cachedExponent) {
            cachedExponent = exponent;
            ratio = fastExp2(exponent);
        }
        lanes::product(k.freq.data(), k.hz.data(), ratio, frames);
        return;
    }
    if (drift > 0 && !matrixActive_) {
        // The drift (a few cents at 0.17 Hz) bends by less than 1e-9 of the pitch within 32
        // frames: its ratio is taken exactly at every 32nd frame number and joined by straight
        // lines, so the exponential and the sine are paid once per 32 frames.
        constexpr std::uint32_t grid = driftGrid;
        const auto gridRatio = [&](std::uint32_t frame) {
            return fastExp2(mods[0][pitchTarget(n) + pitchMod] + tune + driftOctaves(frame));
        };
        // A stretch of frames between two grid points at a time, so that the inner loop has no
        // test and runs in vectors.
        std::uint32_t from = (start + 1) / grid * grid;
        float low = gridRatio(from);
        float high = gridRatio(from + grid);
        for (std::size_t f = 0; f < frames;) {
            const std::uint32_t offset = start + static_cast<std::uint32_t>(f) + 1 - from;
            if (offset >= grid) {
                from += grid;
                low = high;
                high = gridRatio(from + grid);
                continue;
            }
            const std::size_t end = std::min<std::size_t>(frames, f + (grid - offset));
            rampedProduct(k.freq.data() + f, k.hz.data() + f, low, high - low, offset, end - f);
            f = end;
        }
        cachedExponent = std::numeric_limits<float>::quiet_NaN(); // no single exponent holds
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        float exponent = mods[f][pitchTarget(n) + pitchMod] + tune;
        if (drift > 0) {
            exponent += driftOctaves(start + static_cast<std::uint32_t>(f) + 1);
        } else {
            exponent += fineOctaves;
        }
        if (exponent != cachedExponent) {
            cachedExponent = exponent;
            ratio = fastExp2(exponent);
        }
        k.freq[f] = k.hz[f] * ratio;
    }
}

namespace {

// Four frames of unison lanes (`ys`, one vector per frame) mixed into out and side, each frame
// by the operations of the one-frame mix of unisonLanes.
void mixUnison(const AnalogPlan& plan, const std::array<lanes::F4, 4>& ys, float weight, float* out,
               float* side) {
    using namespace lanes;
    const std::array<F4, 4> v = transpose(ys); // v[i]: oscillator i's four frames
    F4 o, p;
    std::memcpy(&o, out, sizeof o);
    std::memcpy(&p, side, sizeof p);
    if (plan.voices == 3) {
        o += weight * ((v[0] + v[1] + v[2]) * (1.0f / 3));
        p += (v[2] - v[1]) * plan.stereoThird;
    } else {
        o += weight * ((v[0] + v[1]) / 2);
        p += (v[1] - v[0]) * plan.stereo / 2;
    }
    std::memcpy(out, &o, sizeof o);
    std::memcpy(side, &p, sizeof p);
}

// What unisonFrames reads and writes over a block.
struct UnisonBlock {
    AnalogPlan plan;
    std::array<float, 4> weights; // of saw, pulse, triangle and sine (0)
    const float* freq;
    const float* width;
    const float* sync; // null without hard sync
    float* out;
    float* side;
    float* wraps; // null unless the oscillator is A
    float rate, weight;
    std::size_t frames;
};

// What a unison loop knows of its block beforehand.
enum class UnisonKind {
    tracked, // a sync input or A's wraps to record
    two,     // neither, two voices
    three,   // neither, three voices: the fourth lane is never read, so it need not keep still
};

// The frames of unisonLanes with the sounding waves (`waves`, see OscillatorLanes::tick) and the
// kind of block known, so that no frame tests the weights, and without sync or wraps no frame
// looks at lane 0 alone.
template <unsigned waves, UnisonKind kind>
[[gnu::flatten]] void unisonFrames(const UnisonBlock& b, lanes::OscillatorLanes& phases) {
    using namespace lanes;
    // Everything in locals, the phases too: the output stores might alias the block and the
    // caller's oscillator, which would make every frame store and reload them.
    const AnalogPlan plan = b.plan;
    const std::array<float, 4> weights = b.weights;
    const float* const freq = b.freq;
    const float* const width = b.width;
    const float* const sync = b.sync;
    float* const out = b.out;
    float* const side = b.side;
    float* const wraps = b.wraps;
    const float rate = b.rate;
    const float weight = b.weight;
    const std::size_t frames = b.frames;
    OscillatorLanes osc = phases;
    const float inverseRate = 1 / rate;
    constexpr bool tracked = kind == UnisonKind::tracked;
    const bool three = kind == UnisonKind::three || (tracked && plan.voices == 3);
    // The fourth lane of three voices runs at the least step from phase 0: near an edge only in
    // its first frame, which costs one edge correction of no effect.
    const I4 active = kind == UnisonKind::three ? I4{-1, -1, -1, -1}
                      : three                   ? I4{-1, -1, -1, 0}
                                                : I4{-1, -1, 0, 0};
    // The lanes' frequencies as multiples of the frame's (x 1 leaves a value as it is).
    const F4 ratios = F4{three ? 1.0f : plan.detuneUp, plan.detuneDown, plan.detuneUp, 0};
    const auto frame = [&](std::size_t f) {
        const float hz = freq[f];
        if (tracked && sync != nullptr && sync[f] >= 0) {
            Oscillator reset;
            reset.resetPhase(sync[f] * sourceIncrement(hz, rate));
            osc.phase = splat(reset.phase()); // all three, as hybridAnalog resets them
        }
        const float before = osc.phase[0];
        // hz as it is in every lane: splat's added 0 would only turn a -0 into +0, which the
        // step's lower limit replaces anyway.
        const F4 y = osc.tick<waves>(weights, F4{hz, hz, hz, hz} * ratios,
                                     F4{width[f], width[f], width[f], width[f]}, inverseRate, active);
        const float after = osc.phase[0];
        if (tracked && wraps != nullptr && after < before)
            wraps[f] = after / sourceIncrement(hz * ratios[0], rate);
        return y;
    };
    // Four frames at a time, so that their outputs stay in registers until they are mixed.
    std::size_t f = 0;
    for (; f + 4 <= frames; f += 4) {
        std::array<F4, 4> ys;
#pragma GCC unroll 4
        for (unsigned j = 0; j < 4; ++j) ys[j] = frame(f + j);
        mixUnison(plan, ys, weight, out + f, side + f);
    }
    for (; f < frames; ++f) {
        const F4 y = frame(f);
        if (three) {
            out[f] += weight * ((y[0] + y[1] + y[2]) * (1.0f / 3));
            side[f] += (y[2] - y[1]) * plan.stereoThird;
        } else {
            out[f] += weight * ((y[0] + y[1]) / 2);
            side[f] += (y[1] - y[0]) * plan.stereo / 2;
        }
    }
    phases = osc;
}

using UnisonFrames = void (*)(const UnisonBlock&, lanes::OscillatorLanes&);

template <UnisonKind kind, unsigned... waves>
constexpr std::array<UnisonFrames, sizeof...(waves)> unisonLoops(std::integer_sequence<unsigned, waves...>) {
    return {unisonFrames<waves, kind>...};
}

// [UnisonKind][the set of sounding waves]
constexpr std::array<std::array<UnisonFrames, 8>, 3> unisonFrameLoops{
    unisonLoops<UnisonKind::tracked>(std::make_integer_sequence<unsigned, 8>{}),
    unisonLoops<UnisonKind::two>(std::make_integer_sequence<unsigned, 8>{}),
    unisonLoops<UnisonKind::three>(std::make_integer_sequence<unsigned, 8>{})};

} // namespace

// hybridAnalog over a block for two or three unison voices without sine content: the three
// oscillators tick side by side in vector lanes (main, down, up), each lane computing exactly
// what Oscillator::tickBlend computes, so the result is the same to the bit. The lanes' outputs
// are mixed four frames at a time, turned so that each vector holds one oscillator's frames.
void SynthCore::unisonLanes(HybridOscState& s, const AnalogPlan& plan, const std::array<float, 4>& waves,
                            std::size_t frames, float weight, const float* sync, float* out, float* side,
                            float* wraps) {
    using namespace lanes;
    const HybridScratch& k = hybridScratch_;
    const UnisonBlock block{.plan = plan,
                            .weights = waves,
                            .freq = k.freq.data(),
                            .width = k.width.data(),
                            .sync = sync,
                            .out = out,
                            .side = side,
                            .wraps = wraps,
                            .rate = rate_,
                            .weight = weight,
                            .frames = frames};
    const unsigned sounding =
        (waves[0] > 0 ? sawWave : 0u) | (waves[1] > 0 ? pulseWave : 0u) | (waves[2] > 0 ? triangleWave : 0u);
    OscillatorLanes osc;
    osc.phase = F4{s.analog.phase(), s.unison[0].phase(), s.unison[1].phase(), 0};
    const UnisonKind kind = sync != nullptr || wraps != nullptr ? UnisonKind::tracked
                            : plan.voices == 3                  ? UnisonKind::three
                                                                : UnisonKind::two;
    unisonFrameLoops[static_cast<unsigned>(kind)][sounding](block, osc);
    s.analog.resetPhase(osc.phase[0]);
    s.unison[0].resetPhase(osc.phase[1]);
    s.unison[1].resetPhase(osc.phase[2]);
}

float SynthCore::sourceWeight(unsigned n, OscSource source) const {
    return hybridSource_[n][static_cast<unsigned>(source)];
}

// The renderers of the sources in the order their outputs are summed.
const std::array<SynthCore::SourceRenderer, 6> SynthCore::sourceRenderers{{
    {OscSource::Analog, &SynthCore::analogSource},
    {OscSource::FM, &SynthCore::fmSource},
    {OscSource::Wavetable, &SynthCore::wavetableSource},
    {OscSource::Granular, &SynthCore::granularSource},
    {OscSource::Pluck, &SynthCore::pluckSource},
    {OscSource::Additive, &SynthCore::additiveSource},
}};

// Every source of oscillator n whose weight is audible, each over all frames, summed by weight
// into out; `side` receives the unison and grain stereo content and the fixed pan.
void SynthCore::hybridSources(Voice& v, unsigned n, std::size_t frames, float* out, float* side) {
    for (const SourceRenderer& source : sourceRenderers) {
        const float weight = sourceWeight(n, source.source);
        if (weight > audibleWeight) (this->*source.render)(v, n, frames, weight, out, side);
    }
    // Sources without a stereo image of their own get a fixed pan per note and oscillator.
    const HybridOscillator& r = current_.osc[n];
    const bool unpanned = sourceWeight(n, OscSource::FM) > 0 || sourceWeight(n, OscSource::Wavetable) > 0 ||
                          sourceWeight(n, OscSource::Pluck) > 0 || sourceWeight(n, OscSource::Additive) > 0;
    if (r.stereo > 0 && unpanned) {
        const float stereo = r.stereo;
        const float pan = notePans[3 * (v.age % 101) + n];
        addPanned(side, out, stereo, pan, frames);
    }
}

[[gnu::flatten]] void SynthCore::analogSource(Voice& v, unsigned n, std::size_t frames, float weight,
                                              float* out, float* side) {
    HybridScratch& k = hybridScratch_;
    const ModRows mods = modRows();
    HybridOscState& s = v.hybrid[n];
    const HybridOscillator& t = preset_.osc[n];
    const HybridOscillator& r = current_.osc[n];
    const std::size_t p = pitchTarget(n);
    const AnalogPlan plan = hybridPlans_[n].analog;
    const std::array<float, 4> waves = hybridWaves_[n];
    const float width = r.width;
    const float pwm = r.pwm + block_.pwmMovement;
    const bool synced = n == 1 ? preset_.hardSync || t.sync >= 0.5f : n == 2 && t.sync >= 0.5f;
    if (waves[1] > 0) {
        for (std::size_t f = 0; f < frames; ++f) {
            const float* mod = mods[f];
            k.width[f] = limit(width + frames_[f].lfo * pwm +
                                   0.45f * (mod[p + widthMod] + mod[target(ModTarget::PulseWidth)]),
                               0.05f, 0.95f);
        }
    } else {
        lanes::fill(k.width.data(), 0.5f, frames); // only the pulse reads the width
    }
    // A's wraps are recorded only for an oscillator synced to it.
    float* wraps = n == 0 && syncedToA(preset_) ? k.sync.data() : nullptr;
    const float* sync = synced ? k.sync.data() : nullptr;
    if (plan.voices > 1 && waves[3] <= 0) {
        unisonLanes(s, plan, waves, frames, weight, sync, out, side, wraps);
        return;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        const HybridAnalogOut a =
            hybridAnalog(s, plan, waves, k.freq[f], k.width[f], rate_, sync != nullptr ? sync[f] : -1.0f);
        out[f] += weight * a.out;
        side[f] += a.side;
        if (wraps != nullptr && a.wrapped) wraps[f] = a.wrapFraction;
    }
}

[[gnu::flatten]] void SynthCore::fmSource(Voice& v, unsigned n, std::size_t frames, float weight, float* out,
                                          float*) {
    HybridScratch& k = hybridScratch_;
    const ModRows mods = modRows();
    const HybridOscillator& r = current_.osc[n];
    const std::size_t p = pitchTarget(n);
    const FmPlan& plan = hybridPlans_[n].fm;
    if (mods.stride == 0) {
        // The routes' share is the same for every frame.
        const float* mod = mods[0];
        const float routed = r.depth + 12 * (mod[target(ModTarget::FmDepth)] + mod[p + fmDepthMod]);
        if (block_.movementStill && routed != 0) {
            // Adding the movement's zero leaves a depth other than 0 as it is. The fixed-ratio
            // mode's index is read only while that mode has a share.
            lanes::fill(k.depth.data(), routed, frames);
            if (plan.mix < 1) legacyDepths(k.legacyDepth.data(), k.env.data(), routed, frames);
        } else {
            for (std::size_t f = 0; f < frames; ++f) {
                const float depth = routed + frames_[f].movementLfo;
                k.depth[f] = depth;
                k.legacyDepth[f] = (0.15f + 0.85f * k.env[f]) * depth;
            }
        }
    } else {
        for (std::size_t f = 0; f < frames; ++f) {
            const float* mod = mods[f];
            const float depth = r.depth + 12 * (mod[target(ModTarget::FmDepth)] + mod[p + fmDepthMod]) +
                                frames_[f].movementLfo;
            k.depth[f] = depth;
            k.legacyDepth[f] = (0.15f + 0.85f * k.env[f]) * depth;
        }
    }
    fmHybridBlock(v.hybrid[n], plan, k.freq.data(), k.legacyDepth.data(), k.depth.data(), v.velocity, weight,
                  frames, out);
}

[[gnu::flatten]] void SynthCore::wavetableSource(Voice& v, unsigned n, std::size_t frames, float weight,
                                                 float* out, float*) {
    const HybridScratch& k = hybridScratch_;
    const ModRows mods = modRows();
    HybridOscState& s = v.hybrid[n];
    const HybridOscillator& t = preset_.osc[n];
    const HybridOscillator& r = current_.osc[n];
    const std::size_t p = pitchTarget(n);
    const bool banks = bankCount_ > 0;
    const Wavetable& table = banks ? *hybridBanks_[n] : *wavetable_;
    for (std::size_t f = 0; f < frames; ++f) {
        const FrameValues& fr = frames_[f];
        const float* mod = mods[f];
        const float position = limit(r.position + fr.lfo * (r.scan + block_.scanMovement) +
                                         mod[target(ModTarget::WtPosition)] + mod[p + positionMod],
                                     0, 1);
        const float warp = std::max(0.0f, std::min(r.warp + mod[p + warpMod], 1.0f));
        const float fade = fr.hybridBankFade[n];
        const Wavetable* previous = banks && fade < 1 ? hybridPreviousBanks_[n] : nullptr;
        out[f] += weight * hybridWavetable(s, t, r, table, previous, fade, warp, position, k.freq[f], rate_);
    }
}

[[gnu::flatten]] void SynthCore::granularSource(Voice& v, unsigned n, std::size_t frames, float weight,
                                                float* out, float* side) {
    HybridScratch& k = hybridScratch_;
    const ModRows mods = modRows();
    HybridOscState& s = v.hybrid[n];
    const HybridOscillator& r = current_.osc[n];
    const std::size_t p = pitchTarget(n);
    const GrainPlan plan = hybridPlans_[n].grain;
    // The timing follows size and density, which only the matrix moves within a block.
    const auto size = [&](const float* mod) {
        return limit(r.grainSize * fastExp2(4 * mod[p + sizeMod]), 0.01f, 0.25f);
    };
    const auto density = [&](const float* mod) {
        return limit(r.grainDensity * fastExp2(3 * mod[p + densityMod]), 1, 40);
    };
    float lastSize = size(mods[0]), lastDensity = density(mods[0]);
    GranularState::Timing timing = GranularState::timing(lastSize, lastDensity, plan.scan, rate_);
    const auto position = [&](std::size_t f) {
        const float* mod = mods[f];
        return limit(r.position + block_.scanMovement * frames_[f].lfo + mod[target(ModTarget::WtPosition)] +
                         mod[p + positionMod],
                     0, 1);
    };
    if (mods.stride == 0 && block_.scanMovement == 0) {
        // The LFO enters only as a zero, whose sign the limit forgets: one position for all frames.
        lanes::fill(k.position.data(), position(0), frames);
    } else {
        for (std::size_t f = 0; f < frames; ++f) k.position[f] = position(f);
    }
    // The grains run a stretch of frames at a time, each as long as the timing holds.
    const auto run = [&](std::size_t from, std::size_t to) {
        s.grain.tickBlock(plan.region, timing, k.freq.data() + from, k.position.data() + from, plan.spray,
                          plan.reverse, rate_, plan.shape, plan.pitch, plan.stereo, weight, to - from,
                          out + from, side + from);
    };
    std::size_t from = 0;
    for (std::size_t f = 1; matrixActive_ && f < frames; ++f) {
        const float* mod = mods[f];
        if (size(mod) != lastSize || density(mod) != lastDensity) {
            run(from, f);
            from = f;
            lastSize = size(mod);
            lastDensity = density(mod);
            timing = GranularState::timing(lastSize, lastDensity, plan.scan, rate_);
        }
    }
    run(from, frames);
}

[[gnu::flatten]] void SynthCore::pluckSource(Voice& v, unsigned n, std::size_t frames, float weight,
                                             float* out, float*) {
    const HybridScratch& k = hybridScratch_;
    const ModRows mods = modRows();
    HybridOscState& s = v.hybrid[n];
    const HybridOscillator& r = current_.osc[n];
    const std::size_t q = spectralTarget(n);
    const PluckPlan plan = hybridPlans_[n].pluck;
    for (std::size_t f = 0; f < frames; ++f) {
        const float* mod = mods[f];
        const float decay = r.pluckDecay * fastExp2(3 * mod[q + decayMod]);
        const float damping = limit(r.pluckDamping + 0.5f * mod[q + dampingMod], 0, 1);
        const float pick = limit(r.pluckPick + 0.45f * mod[q + pickMod], 0.02f, 0.98f);
        out[f] += weight * hybridPluck(s, plan, k.freq[f], decay, damping, pick, rate_);
    }
}

[[gnu::flatten]] void SynthCore::additiveSource(Voice& v, unsigned n, std::size_t frames, float weight,
                                                float* out, float*) {
    const HybridScratch& k = hybridScratch_;
    const ModRows mods = modRows();
    HybridOscState& s = v.hybrid[n];
    const HybridOscillator& t = preset_.osc[n];
    const HybridOscillator& r = current_.osc[n];
    const std::size_t q = spectralTarget(n);
    for (std::size_t f = 0; f < frames; ++f) {
        const float* mod = mods[f];
        const float tilt = limit(r.additiveTilt + mod[q + tiltMod], -1, 1);
        const float odd = limit(r.additiveOdd + 0.5f * mod[q + oddMod], 0, 1);
        const float stretch = limit(r.additiveStretch + 0.01f * mod[q + stretchMod], 0, 0.01f);
        out[f] += weight * hybridAdditive(s, t, r, k.freq[f], tilt, odd, stretch, rate_);
    }
}

} // namespace vora
