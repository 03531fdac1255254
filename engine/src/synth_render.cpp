// The render loop.
//
// Per output frame the engine steps the parameter ramp and the bank fades, ticks the
// arpeggiator, advances the LFOs, renders the eight voice slots with their transition tails and
// runs the output chain (soft clip, chorus, stereo side, effects). To keep the voices' state in
// registers, frames are rendered in blocks, voice by voice: first the frames' shared values
// (ramp, fades, arpeggiator, LFOs) are computed ahead for the block, then each slot renders all
// its frames (the hybrid voices all up to their filters first, then their filters side by side),
// then the output chain runs over the block. The result is the same as rendering frame by frame
// because a block never spans a change the voices would see mid-way: a frame in which the sound
// ramps is a block of its own, and an arpeggiator note found while looking ahead ends the block
// before its frame and is played at the next block's start.
#include "synth_core.h"
#include "voice_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace vora {

void SynthCore::render(float* stereo, std::size_t frames) {
    if (stereo == nullptr || frames == 0) return;
    for (std::size_t done = 0; done < frames;) {
        done += renderBlock(stereo + 2 * done, std::min(frames - done, maxBlock));
    }
}

std::size_t SynthCore::renderBlock(float* out, std::size_t limit) {
    const std::size_t count = prepareFrames(limit);
    if (silent_) {
        for (int s = 0; s < voiceCount; ++s) {
            // What renderSlot leaves in a silent slot.
            voices_[s].stereoSide = 0;
            transitions_[s].last = 0;
            transitions_[s].lastSide = 0;
        }
        writeSilence(out, count);
        return count;
    }
    prepareBlock();
    std::fill_n(sum_.begin(), count, 0.0f);
    std::fill_n(sideSum_.begin(), count, 0.0f);
    renderVoices(count);
    writeFrames(out, count);
    return count;
}

// No voice sounds and no transition fades: every slot would output nothing, and nothing of the
// voices advances (renderSlot's silent case), for the whole block, since notes start only at a
// block's first frame.
bool SynthCore::silentSlots() const {
    for (int s = 0; s < voiceCount; ++s) {
        if (transitions_[s].remaining > 0 || active(voices_[s])) return false;
    }
    return true;
}

// Steps 1 to 5 of each frame ahead of the voices; returns how many frames the block holds.
std::size_t SynthCore::prepareFrames(std::size_t limit) {
    // The bank fades only rise to 1 within a block (setPreset, between blocks, starts them): a
    // block that begins with all of them there leaves them alone.
    const bool bankFading =
        bankBlend_ < 1 || std::any_of(hybridBankFade_.begin(), hybridBankFade_.end(), [](float x) { return x < 1; });
    const std::size_t count = frameControls(limit, bankFading);
    // The LFOs run apart from the controls: they read nothing the controls change after the
    // first frame (the sound ramps only in blocks of one frame), and the controls read no LFO.
    stepLfos(count);
    // Only the voices read the frames' shared values: in a silent block the LFOs move on alone.
    if (!silent_) prepareFrameValues(count, bankFading);
    return count;
}

// The ramp, the bank fades and the arpeggiator of each frame, and the first frame's note events;
// returns how many frames the block holds. The bank fades of a fading block go to `frames_`.
std::size_t SynthCore::frameControls(std::size_t limit, bool bankFading) {
    const float bankFadeStep = 1 / static_cast<float>(rampLength_);
    std::size_t f = 0;
    while (f < limit) {
        const bool ramping = rampRemaining_ > 0;
        if (ramping && f > 0) break;
        if (eventPending_) {
            // This frame's ramp, fades and arpeggiator step were taken when the event was found.
            eventPending_ = false;
            applyEvent(pendingEvent_);
        } else {
            if (ramping) smooth();
            if (bankFading) {
                if (bankBlend_ < 1) bankBlend_ = std::min(bankBlend_ + bankFadeStep, 1.0f);
                for (float& fade : hybridBankFade_) {
                    if (fade < 1) fade = std::min(fade + bankFadeStep, 1.0f);
                }
            }
            // Once it has been ticked disabled, a disabled arpeggiator's tick changes nothing.
            const bool arpeggiating = preset_.arpEnabled || arpTicking_;
            if (arpeggiating && !arpeggiatorStep()) {
                if (f > 0) break;
                eventPending_ = false;
                applyEvent(pendingEvent_);
            }
        }
        if (f == 0) {
            // The first frame's note events are in; later frames of the block start none. The
            // sound ramps only in blocks of one frame, so the LFO rates hold from here on.
            silent_ = silentSlots();
            lfoRates_ = lfoRates();
        }
        if (bankFading && !silent_) {
            frames_[f].bankBlend = bankBlend_;
            frames_[f].hybridBankFade = hybridBankFade_;
        }
        ++f;
        if (ramping) break;
        // Without a ramp (one the first frame's events started included), fades or arpeggiator,
        // the frames to come change nothing here: the block runs to its limit.
        if (rampRemaining_ == 0 && !bankFading && !(preset_.arpEnabled || arpTicking_)) return limit;
    }
    return f;
}

// Ticks the arpeggiator; an event is kept in `pendingEvent_` (returns false). The caller plays it
// at once on the block's first frame, or ends the block before this frame and leaves it for the
// next block.
bool SynthCore::arpeggiatorStep() {
    arpTicking_ = preset_.arpEnabled;
    const Arpeggiator::Event event =
        arp_.tick(preset_.arpEnabled, preset_.arpFigure, preset_.arpGrid, preset_.arpOctaves,
                  current_.arpGate, preset_.arpLatch, tempo_, rate_);
    if (!event.release && event.count == 0) return true;
    pendingEvent_ = event;
    eventPending_ = true;
    return false;
}

void SynthCore::applyEvent(const Arpeggiator::Event& event) {
    if (event.release) {
        for (int s = 0; s < voiceCount; ++s) {
            const Voice& v = voices_[s];
            if (v.held && v.channel == arpChannel) noteOff(v.note, arpChannel);
        }
    }
    for (unsigned k = 0; k < event.count; ++k) {
        noteOn(static_cast<int>(event.notes[k]), event.velocity[k], arpChannel);
    }
}

// Rebuilds the output of each of LFOs 2 to 4 that a listed cell now reads but none did before:
// it is replayed over the last 25 ms at its present settings, after which its 1 ms smoothing has
// forgotten everything earlier, and its phase is put back exactly where it was.
void SynthCore::catchUpLfos(const std::array<bool, 3>& heard) {
    const Preset& p = preset_;
    const Preset& c = current_;
    const auto frames = static_cast<unsigned>(0.025f * rate_);
    const auto replay = [&](auto& lfo, float hz, auto tick) {
        const float phase = lfo.phase();
        lfo.setPhase(phase - static_cast<float>(frames) * (hz / rate_));
        float value = 0;
        for (unsigned i = 0; i < frames; ++i) value = tick(hz);
        lfo.setPhase(phase);
        return value;
    };
    if (heard[0] && !lfoHeard_[0]) {
        extra2_ = replay(lfo2_, syncedRate(p.lfoSync[1], p.lfoGrid[1], c.lfo2Rate),
                         [&](float hz) { return lfo2_.tick(p.lfo2Shape, hz, 0.5f, rate_); });
    }
    if (heard[1] && !lfoHeard_[1]) {
        extra3_ = replay(lfo3_, syncedRate(p.lfoSync[2], p.lfoGrid[2], c.lfo3Rate),
                         [&](float hz) { return lfo3_.tick(p.lfo3Shape, hz, c.lfo3Morph, rate_); });
    }
    if (heard[2] && !lfoHeard_[2]) {
        extra4_ = replay(lfo4_, syncedRate(p.lfo4Sync, p.lfo4Grid, c.lfo4Rate), [&](float hz) {
            return lfo4_.tick(p.lfo4Points, p.lfo4Curve, p.lfo4Step, hz, rate_);
        });
    }
    lfoHeard_ = heard;
}

float SynthCore::syncedRate(unsigned sync, unsigned grid, float hz) const {
    return sync != 0 ? tempo_ / 60 / lfoBeatLength(grid) : hz;
}

// LFOs 2 to 4 are heard only through the matrix. While no listed cell reads one, only its phase
// moves (by exactly the step its tick would take); its smoothed output, which nothing hears, is
// rebuilt by catchUpLfos when a route starts to read it.
SynthCore::LfoRates SynthCore::lfoRates() const {
    const Preset& p = preset_;
    const Preset& c = current_;
    LfoRates r;
    r.hz2 = syncedRate(p.lfoSync[1], p.lfoGrid[1], c.lfo2Rate);
    r.hz3 = syncedRate(p.lfoSync[2], p.lfoGrid[2], c.lfo3Rate);
    r.hz4 = syncedRate(p.lfo4Sync, p.lfo4Grid, c.lfo4Rate);
    r.step = syncedRate(p.lfoSync[0], p.lfoGrid[0], c.lfoRate) / rate_;
    r.step2 = r.hz2 / rate_;
    r.step3 = r.hz3 / rate_;
    r.step4 = r.hz4 / rate_;
    return r;
}

// The main LFO, then LFOs 4, 2 and 3 over the block, each in a loop of its own (they share no
// state); the outputs of LFOs 2 to 4 go to `extraLfos_`.
void SynthCore::stepLfos(std::size_t count) {
    const Preset& p = preset_;
    const LfoRates& r = lfoRates_;
    stepMainLfo(count);
    if (!lfoHeard_[0] && !lfoHeard_[1] && !lfoHeard_[2]) {
        // The common case: nothing hears them, and only their phases move.
        advanceUnheardLfos(count);
        lanes::fill(extraLfos_[0].data(), extra2_, count);
        lanes::fill(extraLfos_[1].data(), extra3_, count);
        lanes::fill(extraLfos_[2].data(), extra4_, count);
        return;
    }
    const auto step = [&](bool heard, SmoothedLfo& lfo, float phaseStep, float& output, std::size_t index,
                          auto tick) {
        float* values = extraLfos_[index].data();
        if (heard) {
            for (std::size_t f = 0; f < count; ++f) values[f] = output = tick();
            return;
        }
        lfo.advance(phaseStep, count);
        lanes::fill(values, output, count);
    };
    step(lfoHeard_[2], lfo4_, r.step4, extra4_, 2,
         [&] { return lfo4_.tick(p.lfo4Points, p.lfo4Curve, p.lfo4Step, r.hz4, rate_); });
    step(lfoHeard_[0], lfo2_, r.step2, extra2_, 0, [&] { return lfo2_.tick(p.lfo2Shape, r.hz2, 0.5f, rate_); });
    step(lfoHeard_[1], lfo3_, r.step3, extra3_, 1,
         [&] { return lfo3_.tick(p.lfo3Shape, r.hz3, current_.lfo3Morph, rate_); });
}

// The phases of LFOs 2 to 4 side by side, each step as SmoothedLfo::advance takes it: a phase
// that leaves (0, 1) is wrapped alone.
void SynthCore::advanceUnheardLfos(std::size_t count) {
    using namespace lanes;
    const LfoRates& r = lfoRates_;
    // The fourth lane stays at 0.5.
    F4 phase{lfo2_.phase(), lfo3_.phase(), lfo4_.phase(), 0.5f};
    const F4 step{r.step2, r.step3, r.step4, 0.0f};
    for (std::size_t f = 0; f < count; ++f) {
        phase += step;
        if (!all((phase > 0.0f) & (phase < 1.0f))) {
            for (int l = 0; l < 3; ++l) phase[l] = SmoothedLfo::wrapped(phase[l]);
        }
    }
    lfo2_.setPhase(phase[0]);
    lfo3_.setPhase(phase[1]);
    lfo4_.setPhase(phase[2]);
}

// The main LFO's phase and sample-and-hold value at each frame of the block; its value is
// computed from these once the block is known.
void SynthCore::stepMainLfo(std::size_t count) {
    const float step = lfoRates_.step;
    float phase = lfo_;
    std::uint32_t random = random_;
    float held = randomValue_;
    for (std::size_t f = 0; f < count; ++f) {
        lfoPhases_[f] = phase;
        lfoRandom_[f] = held;
        phase += step;
        if (phase >= 1) {
            phase -= 1;
            // A new sample-and-hold value, heard from the next frame on.
            std::uint32_t x = random;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            random = x;
            held = static_cast<float>(x & 0xFFFFFF) / 8388607.5f - 1;
        }
    }
    lfo_ = phase;
    random_ = random;
    randomValue_ = held;
}

// The main LFO's value of each frame and what the voices derive from it, four frames to a
// vector, then the frames' shared values into `frames_`, four frames at a time. Its shapes are
// cross-faded by weight, so a shape change glides over the preset ramp; the weights and the
// sound hold over the block (a frame in which they ramp is a block of its own).
// The frame values are stored four at a time, from `lfo`, `vibratoRatio` and `bankBlend` on.
static_assert(offsetof(FrameValues, extra2) == offsetof(FrameValues, lfo) + 4 &&
              offsetof(FrameValues, extra3) == offsetof(FrameValues, lfo) + 8 &&
              offsetof(FrameValues, extra4) == offsetof(FrameValues, lfo) + 12);
static_assert(offsetof(FrameValues, pulseWidth) == offsetof(FrameValues, vibratoRatio) + 4 &&
              offsetof(FrameValues, movementLfo) == offsetof(FrameValues, vibratoRatio) + 8 &&
              offsetof(FrameValues, wtPosition) == offsetof(FrameValues, vibratoRatio) + 12);
static_assert(offsetof(FrameValues, hybridBankFade) == offsetof(FrameValues, bankBlend) + 4 &&
              sizeof(FrameValues::hybridBankFade) == 12);

void SynthCore::prepareFrameValues(std::size_t count, bool bankFading) {
    using namespace lanes;
    const Preset& c = current_;
    const auto& w = lfoWeights_;
    const float vibrato = c.vibrato + 0.12f * c.movement;
    const float pwm = c.pwm + 0.15f * c.movement;
    const float movement = 2 * c.movement;
    const float scan = c.wtLfo + 0.35f * c.movement;
    const F4 bank{bankBlend_, hybridBankFade_[0], hybridBankFade_[1], hybridBankFade_[2]};
    const auto at = [](const auto& values, std::size_t g) { return loadFour(values.data() + g); };
    // Padded to whole vectors (`frames_` and the arrays hold maxBlock frames, a multiple of 4):
    // the frames past `count` are computed and dropped.
    for (std::size_t g = 0; g < count; g += 4) {
        const F4 d = at(lfoPhases_, g);
        F4 value = splat(0.0f);
        if (w[0] > 0) value += w[0] * lanes::sinCycle(d);
        if (w[1] > 0) value += w[1] * (1 - 4 * lanes::abs(d - 0.5f));
        if (w[2] > 0) value += w[2] * (2 * d - 1);
        if (w[3] > 0) value += w[3] * select(d < 0.5f, splat(1.0f), splat(-1.0f));
        if (w[4] > 0) value += w[4] * at(lfoRandom_, g);
        const F4 vibratoRatio = lanes::exp2(vibrato * value / 12);
        const F4 pulseWidth = c.pulseWidth + pwm * value;
        const F4 movementLfo = movement * value;
        const F4 wtPosition = c.wtPosition + value * scan;
        const std::array<F4, 4> lfos =
            transpose({value, at(extraLfos_[0], g), at(extraLfos_[1], g), at(extraLfos_[2], g)});
        const std::array<F4, 4> derived = transpose({vibratoRatio, pulseWidth, movementLfo, wtPosition});
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 4; ++j) {
            auto* frame = reinterpret_cast<unsigned char*>(&frames_[g + j]);
            std::memcpy(frame + offsetof(FrameValues, lfo), &lfos[j], sizeof(F4));
            std::memcpy(frame + offsetof(FrameValues, vibratoRatio), &derived[j], sizeof(F4));
        }
        // A fading block's bank fades are in place already (frameControls).
        if (bankFading) continue;
#pragma GCC unroll 4
        for (std::size_t j = 0; j < 4; ++j) {
            std::memcpy(reinterpret_cast<unsigned char*>(&frames_[g + j]) + offsetof(FrameValues, bankBlend), &bank,
                        sizeof(F4));
        }
    }
}

void SynthCore::prepareBlock() {
    const Preset& c = current_;
    BlockValues& b = block_;
    b.pwmMovement = 0.15f * c.movement;
    b.scanMovement = 0.35f * c.movement;
    b.movementStill = c.movement == 0;
    b.osc2Ratio = fastExp2(c.detune / 1200 + c.osc2Semitones / 12);
    b.cutoff = c.cutoff * fastExp2(4 * (c.brightness - 0.5f));
    b.resonance = std::clamp(c.resonance + 0.3f * c.bite, 0.0f, 1.0f);
    b.driftStep = 0.17f / rate_;
    b.anyStereo = false;
    bool analogSounding = false;
    for (unsigned n = 0; n < 3; ++n) {
        b.tuneOctaves[n] = c.osc[n].tune / 12;
        b.fineOctaves[n] = c.osc[n].fine / 1200;
        b.anyStereo = b.anyStereo || c.osc[n].stereo > 0;
        analogSounding =
            analogSounding || (preset_.osc[n].source == OscSource::Analog && preset_.osc[n].level > 0);
    }
    b.hybridSub = c.subLevel > 0 && analogSounding;
    if (preset_.hybrid) prepareHybridPlans();
}

// Classic analog voices go through the vector lanes together; every other voice, and every
// transition tail, is rendered alone.
void SynthCore::renderVoices(std::size_t count) {
    laneOf_.fill(-1);
    if (lanesAllowed()) {
        std::array<int, laneCount> group{};
        int size = 0;
        for (int s = 0; s < voiceCount; ++s) {
            if (!laneVoice(voices_[s])) continue;
            laneOf_[s] = size;
            group[size++] = s;
        }
        if (size > 0) renderLanes(group, size, count);
    }
    if (preset_.hybrid) {
        renderHybridVoices(count);
        if (sumHybridLanes(count)) return;
    }
    for (int s = 0; s < voiceCount; ++s) renderSlot(s, count);
}

// Without transitions the hybrid lanes hold the sounding voices in slot order (and nothing else),
// and every other slot is silent: the frame sums add the lanes in their order, as renderSlot
// would add the slots, four frames at a time, each group of four lanes turned at once into four
// vectors of one voice's frames. Returns false, doing nothing, while a transition runs.
bool SynthCore::sumHybridLanes(std::size_t count) {
    using namespace lanes;
    const HybridLanes& h = hybridLanes_;
    if (std::any_of(transitions_.begin(), transitions_.end(), [](const Transition& t) { return t.remaining > 0; }))
        return false;
    for (int s = 0; s < voiceCount; ++s) {
        Transition& t = transitions_[s];
        const int lane = voiceLane_[s];
        if (lane < 0) {
            // Silent: nothing advances.
            voices_[s].stereoSide = 0;
            t.last = 0;
            t.lastSide = 0;
            continue;
        }
        const std::size_t at = 4 * (count - 1) + static_cast<std::size_t>(lane % 4);
        t.last = h.x[static_cast<std::size_t>(lane / 4)][at];
        t.lastSide = h.side[static_cast<std::size_t>(lane / 4)][at];
    }
    const auto used = static_cast<std::size_t>(h.used);
    std::size_t f = 0;
    for (; f + 4 <= count; f += 4) {
        F4 sum, side;
        std::memcpy(&sum, sum_.data() + f, sizeof sum);
        std::memcpy(&side, sideSum_.data() + f, sizeof side);
        for (std::size_t g = 0; 4 * g < used; ++g) {
            std::array<F4, 4> rows, sideRows;
            std::memcpy(rows.data(), h.x[g].data() + 4 * f, sizeof rows);
            std::memcpy(sideRows.data(), h.side[g].data() + 4 * f, sizeof sideRows);
            const std::array<F4, 4> voices = transpose(rows);
            const std::array<F4, 4> sides = transpose(sideRows);
            if (4 * g + 4 <= used) {
                sum = sum + voices[0] + voices[1] + voices[2] + voices[3];
                side = side + sides[0] + sides[1] + sides[2] + sides[3];
                continue;
            }
            for (std::size_t l = 0; 4 * g + l < used; ++l) {
                sum += voices[l];
                side += sides[l];
            }
        }
        std::memcpy(sum_.data() + f, &sum, sizeof sum);
        std::memcpy(sideSum_.data() + f, &side, sizeof side);
    }
    for (; f < count; ++f) {
        for (std::size_t lane = 0; lane < used; ++lane) {
            sum_[f] += h.x[lane / 4][4 * f + lane % 4];
            sideSum_[f] += h.side[lane / 4][4 * f + lane % 4];
        }
    }
    return true;
}

// One voice slot over the block. While a transition runs, the old voice (the tail) fades out
// and the new one fades in; at the first fade sample the offset between the slot's previous
// output and the mix is taken as `correction`, which then fades with the tail, so the switch is
// continuous even when the tail itself was replaced mid-fade.
void SynthCore::renderSlot(int slot, std::size_t count) {
    Voice& v = voices_[slot];
    Transition& t = transitions_[slot];
    const bool laned = laneOf_[slot] >= 0;
    // Frame f of a laned voice is lanes[4 * f].
    const float* lanes = laned ? laneOut_[laneOf_[slot] / 4].data() + laneOf_[slot] % 4 : nullptr;
    if (t.remaining == 0 && laned) {
        // The common case, kept free of the per-frame transition bookkeeping. (A laned voice's
        // side is 0, and adding 0 to the side sums changes nothing.)
        vora::lanes::addLane(sum_.data(), lanes, count);
        t.last = lanes[4 * (count - 1)];
        t.lastSide = 0;
        return;
    }
    // Hybrid voices (and their tails) are already rendered (renderHybridVoices), frame f of a
    // lane at [4 f].
    const bool hybrid = preset_.hybrid && !laned;
    if (hybrid ? voiceLane_[slot] < 0 : t.remaining == 0 && !active(v)) {
        // Silent: nothing advances.
        v.stereoSide = 0;
        t.last = 0;
        t.lastSide = 0;
        return;
    }
    const auto lane = [&](int index, const auto& arrays) {
        return index < 0 ? nullptr : arrays[static_cast<std::size_t>(index / 4)].data() + index % 4;
    };
    const float* voiceOut = hybrid ? lane(voiceLane_[slot], hybridLanes_.x) : nullptr;
    const float* voiceSide = hybrid ? lane(voiceLane_[slot], hybridLanes_.side) : nullptr;
    if (t.remaining == 0 && hybrid) {
        // A hybrid voice without a transition, the common case, likewise.
        lanes::addLane(sum_.data(), voiceOut, count);
        lanes::addLane(sideSum_.data(), voiceSide, count);
        t.last = voiceOut[4 * (count - 1)];
        t.lastSide = voiceSide[4 * (count - 1)];
        return;
    }
    const float* tailOut = hybrid ? lane(tailLane_[slot], hybridLanes_.x) : nullptr;
    const float* tailSides = hybrid ? lane(tailLane_[slot], hybridLanes_.side) : nullptr;
    for (std::size_t f = 0; f < count; ++f) {
        float x = laned ? lanes[4 * f] : hybrid ? voiceOut[4 * f] : renderVoice(v, frames_[f]);
        float side = laned ? 0.0f : hybrid ? voiceSide[4 * f] : v.stereoSide;
        if (t.remaining > 0) {
            const float y = hybrid ? tailOut[4 * f] : renderVoice(t.tail, frames_[f]);
            const float tailSide = hybrid ? tailSides[4 * f] : t.tail.stereoSide;
            const float b = 1 - static_cast<float>(t.remaining - 1) / static_cast<float>(fadeLength_ - 1);
            const float o = 1 - b;
            const float mixed = y * o + x * b;
            const float mixedSide = tailSide * o + side * b;
            if (t.anchorPending) {
                t.correction = t.last - mixed;
                t.correctionSide = t.lastSide - mixedSide;
                t.anchorPending = false;
            }
            --t.remaining;
            x = mixed + t.correction * o;
            side = mixedSide + t.correctionSide * o;
        }
        t.last = x;
        t.lastSide = side;
        sum_[f] += x;
        sideSum_[f] += side;
    }
}

// The output chain: soft clip, chorus, the voices' stereo side and the effects. The soft clip of
// every frame depends on the voice sums alone, so it runs first, four frames to a vector
// (lanes::tanh computes what fastTanh does, without its branches); the chorus follows, then the
// effects over the block.
void SynthCore::writeFrames(float* out, std::size_t count) {
    using lanes::F4;
    const Preset& c = current_;
    const float drive = c.gain * 0.22f;
    const float chorus = std::clamp(c.chorus + 0.3f * c.space, 0.0f, 1.0f);
    // Padded to whole vectors (sum_ and sideSum_ hold maxBlock frames, a multiple of 4).
    for (std::size_t f = 0; f < count; f += 4) {
        F4 sum, side;
        std::memcpy(&sum, sum_.data() + f, sizeof sum);
        std::memcpy(&side, sideSum_.data() + f, sizeof side);
        const F4 mono = lanes::tanh(sum * drive);
        std::memcpy(clipped_.data() + f, &mono, sizeof mono);
        // The left and right clips are read only where the side is not 0 (below).
        if (!lanes::any(side != 0.0f)) continue;
        const F4 left = lanes::tanh((sum - side) * drive);
        const F4 right = lanes::tanh((sum + side) * drive);
        std::memcpy(clippedLeft_.data() + f, &left, sizeof left);
        std::memcpy(clippedRight_.data() + f, &right, sizeof right);
    }
    chorus_.process(clipped_.data(), out, count, chorus, rate_, c.chorusRate, c.chorusDepth, c.chorusWidth);
    addStereoContent(out, count);
    effects_.process(out, count, std::clamp(c.drive + 0.5f * c.bite, 0.0f, 1.0f), c.delayTime,
                     c.delayFeedback, std::clamp(c.delayMix + 0.3f * c.space, 0.0f, 0.7f),
                     std::clamp(c.reverbMix + 0.35f * c.space, 0.0f, 0.65f), rate_, c.reverbDecay,
                     c.reverbDamping, c.driveBlend);
}

// The voices' stereo content rides on the chorus output: each frame whose side is not 0 adds
// the difference of its left and right clips from the mono one; the others are left as they are
// (adding 0 would turn a -0 into +0). Four frames at a time, then one by one.
void SynthCore::addStereoContent(float* out, std::size_t count) const {
    using namespace lanes;
    const auto at = [](const auto& values, std::size_t f) { return loadFour(values.data() + f); };
    std::size_t f = 0;
    for (; f + 4 <= count; f += 4) {
        const I4 stereo = at(sideSum_, f) != 0.0f;
        // (The left and right clips of four frames without a side were not taken.)
        if (!any(stereo)) continue;
        const F4 mono = at(clipped_, f);
        const std::array<F4, 2> content = interleave(at(clippedLeft_, f) - mono, at(clippedRight_, f) - mono);
        const std::array<I4, 2> mask = interleave(stereo, stereo);
        for (std::size_t half = 0; half < 2; ++half) {
            float* frames = out + 2 * f + 4 * half;
            F4 x;
            std::memcpy(&x, frames, sizeof x);
            x = select(mask[half], x + content[half], x);
            std::memcpy(frames, &x, sizeof x);
        }
    }
    for (; f < count; ++f) {
        if (sideSum_[f] == 0) continue;
        const float mono = clipped_[f];
        out[2 * f] += clippedLeft_[f] - mono;
        out[2 * f + 1] += clippedRight_[f] - mono;
    }
}

// The output chain of a block in which no voice sounds: every voice sum is 0, so is its soft
// clip, and the chorus and the effects see silence.
void SynthCore::writeSilence(float* out, std::size_t count) {
    const Preset& c = current_;
    const float chorus = std::clamp(c.chorus + 0.3f * c.space, 0.0f, 1.0f);
    chorus_.silence(out, count, chorus, rate_, c.chorusRate, c.chorusDepth, c.chorusWidth);
    effects_.process(out, count, std::clamp(c.drive + 0.5f * c.bite, 0.0f, 1.0f), c.delayTime,
                     c.delayFeedback, std::clamp(c.delayMix + 0.3f * c.space, 0.0f, 0.7f),
                     std::clamp(c.reverbMix + 0.35f * c.space, 0.0f, 0.65f), rate_, c.reverbDecay,
                     c.reverbDamping, c.driveBlend);
}

} // namespace vora
