// Classic analog voices eight at a time: the most played sound of the instrument, and the one
// whose cost decides how many tracks the handheld can carry.
//
// The lanes compute exactly what renderVoice computes for such a voice (same operations, same
// order; see voice_lanes.h), restricted to the case where no matrix route, noise, hard sync,
// sine wave, filter drive, glide, filter-mode fade or ramp is involved. Every other voice, and
// any block where one of those is in play, takes the general path.
#include "synth_core.h"
#include "voice_lanes.h"

#include <cstring>
#include <limits>

namespace vora {

using namespace lanes;

bool SynthCore::lanesAllowed() const {
    const auto& w = engineWeights_;
    return !preset_.hybrid && rampRemaining_ == 0 && w[0] > 0 && w[1] <= 0 && w[2] <= 0 && syncMix_ <= 0 &&
           wave1_[3] <= 0 && wave2_[3] <= 0 && !matrixActive_ && !noiseActive_ && current_.filterDrive <= 0;
}

bool SynthCore::laneVoice(const Voice& v) const {
    const bool gliding = monoMode() && v.frequency != v.targetFrequency;
    return v.amp.active() && !gliding && v.filter.settledOn(preset_.filterType);
}

// The state of up to four voices; lanes without a voice stay idle.
struct LaneGroup {
    EnvelopeLanes amp, env, noiseEnv;
    OscillatorLanes a, b, sub;
    FilterLanes filter;
    F4 wheel{}, pressure{}, bend{};
    F4 wheelTarget{}, pressureTarget{}, bendTarget{};
    F4 frequency{}, velocity{};
    F4 filterEnvelope{}; // the filter envelope the coefficients were prepared for
    bool prepared = false;
    // Every noise envelope rests (idle or holding its sustain) at the block's start: after one
    // tick, more would change nothing. Nothing here hears them, so they are ticked once.
    bool noiseResting = false;
    F4 bendRatio{}; // 2^(bend x range / 12) for preparedBend
    F4 preparedBend{};
    bool bendPrepared = false;
    std::array<int, lanes::laneCount> slots{};
    int count = 0;
};

namespace {

// What stays put over the block.
struct LaneSettings {
    EnvelopeSteps amp, env, noise;
    const FrameValues* frames;
    // Copies, not references to the engine's: the compiler then knows that no store of the
    // frame loop changes them and tests them once instead of every frame.
    std::array<float, 4> wave1, wave2;
    bool smoothing; // some lane's wheel, pressure or bend still glides to its target
    float rate, inverseRate, piOverRate, glide, bendRange, osc2Ratio, oscMix, subLevel, weight, gain, cutoff,
        filterEnv, k;
    unsigned mode;
};

// One frame of a group; returns the lanes that sounded. `waves1` and `waves2`: the sounding waves
// of the two oscillators where the caller knows them for the block (see OscillatorLanes::tick).
template <unsigned waves1, unsigned waves2>
[[gnu::always_inline]] inline I4 laneFrame(LaneGroup& l, const LaneSettings& s, std::size_t f, F4& out) {
    constexpr std::array<float, 4> pulse{0, 1, 0, 0};
    const I4 active = l.amp.stage != 0;
    const F4 a = l.amp.tick(s.amp, active);
    const F4 e = l.env.tick(s.env, active);
    if (f == 0 || !l.noiseResting) l.noiseEnv.tick(s.noise, active);
    if (s.smoothing) {
        const float g = s.glide;
        l.wheel = select(active, l.wheel + g * (l.wheelTarget - l.wheel), l.wheel);
        l.pressure = select(active, l.pressure + g * (l.pressureTarget - l.pressure), l.pressure);
        l.bend = select(active, l.bend + g * (l.bendTarget - l.bend), l.bend);
    }

    const FrameValues& fr = s.frames[f];
    if (!l.bendPrepared || any(l.bend != l.preparedBend)) {
        l.bendRatio = lanes::exp2(l.bend * s.bendRange / 12.0f);
        l.preparedBend = l.bend;
        l.bendPrepared = true;
    }
    const F4 hz = l.frequency * fr.vibratoRatio * l.bendRatio;
    const F4 pw = splat(std::min(0.95f, std::max(0.05f, fr.pulseWidth)));
    const F4 master = l.a.tick<waves1>(s.wave1, hz, pw, s.inverseRate, active);
    const F4 second = l.b.tick<waves2>(s.wave2, hz * s.osc2Ratio, pw, s.inverseRate, active);
    F4 x = master * (1 - s.oscMix) + second * s.oscMix;
    if (s.subLevel > 0) {
        x = (x + s.subLevel * l.sub.tick(pulse, hz / 2.0f, splat(0.5f), s.inverseRate, active)) /
            (s.subLevel + 1);
    }
    x = s.weight * x * s.gain;
    const F4 level = l.velocity * 1.0f * a;
    // The cutoff moves only with the filter envelope (and not at all in its sustain).
    if (!l.prepared || any(e != l.filterEnvelope)) {
        l.filter.prepare(s.cutoff * lanes::exp2(s.filterEnv * e), s.k, s.rate, s.piOverRate);
        l.filterEnvelope = e;
        l.prepared = true;
    }
    out = level * l.filter.tick(x, s.k, s.mode, active);
    return active;
}

// A controller that has reached its target stays there: x + g (x - x) is x again, to the bit,
// for every finite x but -0, which would become +0. The targets hold for the block, so a group
// whose lanes all sit on theirs skips the glide for the whole block.
bool controllersMove(const LaneGroup& l) {
    const auto settled = [](F4 x, F4 target) {
        return all((asInt(x) == asInt(target)) & (abs(x) < std::numeric_limits<float>::infinity()) &
                   (asInt(x) != splat(std::int32_t{-0x7fffffff - 1})));
    };
    return !(settled(l.wheel, l.wheelTarget) && settled(l.pressure, l.pressureTarget) &&
             settled(l.bend, l.bendTarget));
}

// The frames of both groups into `outs` (four lanes a frame each).
template <unsigned waves1, unsigned waves2>
void laneFrames(std::array<LaneGroup, 2>& groups, const LaneSettings& s, std::size_t frames,
                const std::array<float*, 2>& outs) {
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            LaneGroup& l = groups[g];
            F4 out{};
            // An idle voice stays idle for the rest of the block.
            if (l.count > 0 && any(l.amp.stage != 0)) {
                const I4 active = laneFrame<waves1, waves2>(l, s, f, out);
                out = keep(active, out);
            }
            std::memcpy(outs[g] + 4 * f, &out, sizeof out);
        }
    }
}

bool sawAlone(const std::array<float, 4>& weights) {
    return weights[0] > 0 && !(weights[1] > 0) && !(weights[2] > 0);
}

} // namespace

void SynthCore::loadLanes(LaneGroup& l) const {
    for (int i = 0; i < l.count; ++i) {
        const Voice& v = voices_[l.slots[i]];
        l.amp.load(i, v.amp);
        l.env.load(i, v.env);
        l.noiseEnv.load(i, v.noiseEnv);
        l.a.phase[i] = v.a.phase();
        l.b.phase[i] = v.b.phase();
        l.sub.phase[i] = v.sub.phase();
        l.filter.load(i, v.filter);
        l.wheel[i] = v.wheel;
        l.pressure[i] = v.pressure;
        l.bend[i] = v.bend;
        l.wheelTarget[i] = wheel_[v.channel];
        l.pressureTarget[i] = pressure_[v.channel];
        l.bendTarget[i] = bend_[v.channel];
        l.frequency[i] = v.frequency;
        l.velocity[i] = v.velocity;
    }
}

void SynthCore::storeLanes(const LaneGroup& l) {
    for (int i = 0; i < l.count; ++i) {
        Voice& v = voices_[l.slots[i]];
        l.amp.store(i, v.amp);
        l.env.store(i, v.env);
        l.noiseEnv.store(i, v.noiseEnv);
        v.a.resetPhase(l.a.phase[i]);
        v.b.resetPhase(l.b.phase[i]);
        v.sub.resetPhase(l.sub.phase[i]);
        l.filter.store(i, v.filter);
        v.wheel = l.wheel[i];
        v.pressure = l.pressure[i];
        v.bend = l.bend[i];
        v.stereoSide = 0;
    }
}

// Two groups of four run interleaved, so that the long dependency chains of one (envelope,
// pitch, cutoff, the filter's recursion) overlap with those of the other.
void SynthCore::renderLanes(const std::array<int, laneCount>& slots, int count, std::size_t frames) {
    std::array<LaneGroup, 2> groups;
    for (int i = 0; i < count; ++i) {
        LaneGroup& l = groups[i / lanes::laneCount];
        l.slots[l.count++] = slots[i];
    }
    for (LaneGroup& l : groups) {
        loadLanes(l);
        const I4 stage = l.noiseEnv.stage;
        l.noiseResting = !any((l.amp.stage != 0) & (stage != 0) & (stage != 3));
    }
    const Preset& c = current_;
    const float resonance = block_.resonance;
    const LaneSettings s{EnvelopeSteps(c.amp, rate_),
                         EnvelopeSteps(c.filter, rate_),
                         EnvelopeSteps(c.noiseEnvelope, rate_),
                         frames_.data(),
                         wave1_,
                         wave2_,
                         controllersMove(groups[0]) || controllersMove(groups[1]),
                         rate_,
                         1 / rate_,
                         pi / rate_,
                         controlSmoothing_,
                         c.bendRange,
                         block_.osc2Ratio,
                         c.oscMix,
                         c.subLevel,
                         engineWeights_[0],
                         synthMix_,
                         block_.cutoff,
                         c.filterEnv,
                         resonance < 0 ? 2 : 2 - 1.9f * std::min(resonance, 1.0f),
                         preset_.filterType};
    const std::array<float*, 2> outs{laneOut_[0].data(), laneOut_[1].data()};
    // A saw alone, the most common wave of these voices, is known for the block and no frame
    // tests the other weights; any other mix has them tested every frame.
    const bool saw1 = sawAlone(wave1_), saw2 = sawAlone(wave2_);
    if (saw1 && saw2) {
        laneFrames<sawWave, sawWave>(groups, s, frames, outs);
    } else if (saw1) {
        laneFrames<sawWave, testedWaves>(groups, s, frames, outs);
    } else if (saw2) {
        laneFrames<testedWaves, sawWave>(groups, s, frames, outs);
    } else {
        laneFrames<testedWaves, testedWaves>(groups, s, frames, outs);
    }
    for (const LaneGroup& l : groups) storeLanes(l);
}

} // namespace vora
