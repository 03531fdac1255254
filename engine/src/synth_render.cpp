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
    const float bankFadeStep = 1 / static_cast<float>(rampLength_);
    // The bank fades only rise to 1 within a block (setPreset, between blocks, starts them): a
    // block that begins with all of them there leaves them alone.
    const bool bankFading =
        bankBlend_ < 1 || std::any_of(hybridBankFade_.begin(), hybridBankFade_.end(), [](float x) { return x < 1; });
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
        if (silent_) {
            // Only the voices read the frames' shared values: the LFOs' state moves on alone.
            advanceExtraLfos();
            stepMainLfo();
        } else {
            FrameValues& values = frames_[f];
            values.bankBlend = bankBlend_;
            values.hybridBankFade = hybridBankFade_;
            // The main LFO's value of this frame is computed from these once the block is known.
            lfoPhases_[f] = lfo_;
            lfoRandom_[f] = randomValue_;
            advanceExtraLfos();
            values.extra2 = extra2_;
            values.extra3 = extra3_;
            values.extra4 = extra4_;
            stepMainLfo();
        }
        ++f;
        if (ramping) break;
    }
    if (!silent_) prepareFrameValues(f);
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

// LFO 4, LFO 2, LFO 3, then the main LFO.
//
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

void SynthCore::advanceExtraLfos() {
    const Preset& p = preset_;
    const LfoRates& r = lfoRates_;
    if (lfoHeard_[2]) {
        extra4_ = lfo4_.tick(p.lfo4Points, p.lfo4Curve, p.lfo4Step, r.hz4, rate_);
    } else {
        lfo4_.setPhase(lfo4_.phase() + r.step4);
    }
    if (lfoHeard_[0]) {
        extra2_ = lfo2_.tick(p.lfo2Shape, r.hz2, 0.5f, rate_);
    } else {
        lfo2_.setPhase(lfo2_.phase() + r.step2);
    }
    if (lfoHeard_[1]) {
        extra3_ = lfo3_.tick(p.lfo3Shape, r.hz3, current_.lfo3Morph, rate_);
    } else {
        lfo3_.setPhase(lfo3_.phase() + r.step3);
    }
}

void SynthCore::stepMainLfo() {
    lfo_ += lfoRates_.step;
    if (lfo_ >= 1) {
        lfo_ -= 1;
        // A new sample-and-hold value, heard from the next frame on.
        std::uint32_t x = random_;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        random_ = x;
        randomValue_ = static_cast<float>(x & 0xFFFFFF) / 8388607.5f - 1;
    }
}

// The main LFO's value of each frame and what the voices derive from it, four frames to a
// vector. Its shapes are cross-faded by weight, so a shape change glides over the preset ramp; the
// weights and the sound hold over the block (a frame in which they ramp is a block of its own).
void SynthCore::prepareFrameValues(std::size_t count) {
    using namespace lanes;
    const Preset& c = current_;
    const auto& w = lfoWeights_;
    const float vibrato = c.vibrato + 0.12f * c.movement;
    const float pwm = c.pwm + 0.15f * c.movement;
    const float movement = 2 * c.movement;
    const float scan = c.wtLfo + 0.35f * c.movement;
    // Padded to whole vectors: the lanes past `count` are computed and dropped.
    for (std::size_t g = 0; g < count; g += 4) {
        F4 d, random;
        std::memcpy(&d, lfoPhases_.data() + g, sizeof d);
        std::memcpy(&random, lfoRandom_.data() + g, sizeof random);
        F4 value = splat(0.0f);
        if (w[0] > 0) value += w[0] * lanes::sinCycle(d);
        if (w[1] > 0) value += w[1] * (1 - 4 * lanes::abs(d - 0.5f));
        if (w[2] > 0) value += w[2] * (2 * d - 1);
        if (w[3] > 0) value += w[3] * select(d < 0.5f, splat(1.0f), splat(-1.0f));
        if (w[4] > 0) value += w[4] * random;
        const F4 vibratoRatio = lanes::exp2(vibrato * value / 12);
        const F4 pulseWidth = c.pulseWidth + pwm * value;
        const F4 movementLfo = movement * value;
        const F4 wtPosition = c.wtPosition + value * scan;
        for (std::size_t j = 0; j < 4 && g + j < count; ++j) {
            FrameValues& f = frames_[g + j];
            f.lfo = value[j];
            f.vibratoRatio = vibratoRatio[j];
            f.pulseWidth = pulseWidth[j];
            f.movementLfo = movementLfo[j];
            f.wtPosition = wtPosition[j];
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
    if (preset_.hybrid) renderHybridVoices(count);
    for (int s = 0; s < voiceCount; ++s) renderSlot(s, count);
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
    for (std::size_t f = 0; f < count; ++f) {
        float* frame = out + 2 * f;
        const float mono = clipped_[f];
        // The voices' stereo content rides on the chorus output.
        if (sideSum_[f] != 0) {
            frame[0] += clippedLeft_[f] - mono;
            frame[1] += clippedRight_[f] - mono;
        }
    }
    effects_.process(out, count, std::clamp(c.drive + 0.5f * c.bite, 0.0f, 1.0f), c.delayTime,
                     c.delayFeedback, std::clamp(c.delayMix + 0.3f * c.space, 0.0f, 0.7f),
                     std::clamp(c.reverbMix + 0.35f * c.space, 0.0f, 0.65f), rate_, c.reverbDecay,
                     c.reverbDamping, c.driveBlend);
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
