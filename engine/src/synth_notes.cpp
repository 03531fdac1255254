// Note handling: voice allocation and stealing, the Mono/Legato note memory, the sustain pedal,
// per-channel controllers and the panics.
//
// A re-used voice slot never cuts its sound: the old voice becomes the slot's transition tail,
// which keeps rendering and fades out over 5 ms while the new voice starts.
#include "synth_core.h"

#include <algorithm>
#include <cmath>

namespace vora {
namespace {

// Negative numbers are as far out of range as large ones: both would index past the
// per-channel arrays.
bool validNote(int note) { return note >= 0 && note <= 127; }
bool validChannel(int channel) { return channel >= 0 && channel < channelCount; }

float noteFrequency(int note) { return 440 * std::exp2(static_cast<float>(note - 69) / 12); }

} // namespace

void SynthCore::noteOn(int note, float velocity, int channel) {
    if (!std::isfinite(velocity)) return;
    velocity = std::min(velocity, 1.0f);
    if (velocity <= 0) {
        noteOff(note, channel);
        return;
    }
    if (!validNote(note) || !validChannel(channel)) return;
    if (preset_.arpEnabled && channel != grainChannel && channel != arpChannel) {
        arp_.press(static_cast<unsigned>(note), velocity, static_cast<unsigned>(channel), preset_.arpLatch);
        return;
    }
    resetLfosOnNote();
    if (monoMode() && channel != grainChannel) {
        mono_.press(note, channel, velocity);
        monoTarget(*mono_.latest());
        return;
    }
    const int slot = chooseSlot(channel);
    if (active(voices_[slot]) || transitions_[slot].remaining > 0) beginTransition(slot);
    startVoice(voices_[slot], note, channel, velocity);
}

void SynthCore::noteOff(int note, int channel) {
    if (!validNote(note) || !validChannel(channel)) return;
    if (preset_.arpEnabled && channel != grainChannel && channel != arpChannel) {
        arp_.release(static_cast<unsigned>(note), static_cast<unsigned>(channel),
                     preset_.arpLatch || pedal_[channel]);
        return;
    }
    if (monoMode() && channel != grainChannel) {
        mono_.release(note, channel, pedal_[channel]);
        monoFallback();
        return;
    }
    Voice* oldest = nullptr;
    for (Voice& v : voices_) {
        if (v.held && v.note == note && v.channel == channel && (oldest == nullptr || v.age < oldest->age)) {
            oldest = &v;
        }
    }
    if (oldest == nullptr) return;
    oldest->held = false;
    if (!pedal_[channel]) gateVoice(*oldest, false);
}

// The first free slot; else the oldest released voice; else the oldest voice. Ties go to the
// lower slot. The grain generator's notes leave voice 0 to the mono voice.
int SynthCore::chooseSlot(int channel) const {
    const int first = channel == grainChannel && monoMode() ? 1 : 0;
    for (int s = first; s < voiceCount; ++s) {
        if (!active(voices_[s])) return s;
    }
    int released = -1;
    int oldest = first;
    for (int s = first; s < voiceCount; ++s) {
        const Voice& v = voices_[s];
        if (!v.held && (released < 0 || v.age < voices_[released].age)) released = s;
        if (v.age < voices_[oldest].age) oldest = s;
    }
    return released >= 0 ? released : oldest;
}

void SynthCore::beginTransition(int slot) {
    Transition& t = transitions_[slot];
    t.tail = voices_[slot];
    t.remaining = fadeLength_;
    t.anchorPending = true;
}

void SynthCore::startVoice(Voice& v, int note, int channel, float velocity) {
    v = Voice{};
    v.note = note;
    v.channel = channel;
    v.held = true;
    v.velocity = velocity;
    v.targetFrequency = noteFrequency(note);
    v.frequency = v.targetFrequency;
    v.bend = bend_[channel];
    v.wheel = wheel_[channel];
    v.pressure = pressure_[channel];
    v.age = ++age_;
    gateVoice(v, true);
}

void SynthCore::gateVoice(Voice& v, bool on) {
    v.amp.gate(on);
    v.env.gate(on);
    v.noiseEnv.gate(on);
    for (HybridOscState& h : v.hybrid) gateOperators(h, on);
}

// Plays a held-note entry on voice 0. Legato moves a sounding voice to the new note without
// restarting it; otherwise the voice restarts and, with glide, slides from the old pitch.
void SynthCore::monoTarget(const MonoNotes::Note& entry) {
    Voice& v = voices_[0];
    const float previous = v.frequency;
    const bool wasActive = active(v);
    if (preset_.voiceMode == VoiceMode::Legato && wasActive && (v.held || pedal_[v.channel])) {
        v.note = entry.note;
        v.channel = entry.channel;
        v.velocity = entry.velocity;
        v.held = entry.presses > 0;
        v.age = ++age_;
        v.targetFrequency = noteFrequency(entry.note);
        return;
    }
    if (wasActive || transitions_[0].remaining > 0) beginTransition(0);
    startVoice(v, entry.note, entry.channel, entry.velocity);
    v.held = entry.presses > 0;
    if (wasActive && preset_.glide > 0) v.frequency = previous;
}

// After a key or the pedal comes up: the newest remaining key sounds, or voice 0 is released.
void SynthCore::monoFallback() {
    Voice& v = voices_[0];
    const MonoNotes::Note* latest = mono_.latest();
    if (latest == nullptr) {
        v.held = false;
        gateVoice(v, false);
    } else if (latest->note != v.note || latest->channel != v.channel) {
        monoTarget(*latest);
    } else {
        v.held = latest->presses > 0;
    }
}

void SynthCore::resetLfosOnNote() {
    constexpr unsigned noteReset = 1;
    if (preset_.lfo4Reset == noteReset) lfo4_.reset();
    if (preset_.lfoReset[0] == noteReset) lfo_ = 0;
    if (preset_.lfoReset[1] == noteReset) lfo2_.reset();
    if (preset_.lfoReset[2] == noteReset) lfo3_.reset();
}

void SynthCore::sustain(bool on, int channel) {
    if (!validChannel(channel)) return;
    if (!on && !preset_.arpLatch) arp_.releaseSustained(static_cast<unsigned>(channel));
    pedal_[channel] = on;
    if (on) return;
    // The grain generator's voices are polyphonic in every mode, so they are released like
    // Poly voices; following the mono path would leave them sounding for good.
    if (monoMode() && channel != grainChannel) {
        mono_.unlatch(channel);
        monoFallback();
    } else {
        releasePedalPoly(channel);
    }
}

void SynthCore::releasePedalPoly(int channel) {
    for (Voice& v : voices_) {
        if (v.channel == channel && !v.held) gateVoice(v, false);
    }
}

void SynthCore::pitchBend(int value, int channel) {
    if (!validChannel(channel) || value < -8192 || value > 8191) return;
    // Separate scales for the two halves make the range exactly -1..1.
    bend_[channel] = value < 0 ? static_cast<float>(value) / 8192 : static_cast<float>(value) / 8191;
}

void SynthCore::modWheel(float value, int channel) {
    if (validChannel(channel) && std::isfinite(value)) wheel_[channel] = std::clamp(value, 0.0f, 1.0f);
}

void SynthCore::pressure(float value, int channel) {
    if (validChannel(channel) && std::isfinite(value)) pressure_[channel] = std::clamp(value, 0.0f, 1.0f);
}

void SynthCore::clearVoices() {
    voices_.fill(Voice{});
    transitions_.fill(Transition{});
}

void SynthCore::panic() {
    arp_.reset();
    effects_.reset();
    clearVoices();
    pedal_.fill(false);
    bend_.fill(0);
    wheel_.fill(0);
    pressure_.fill(0);
    mono_.clear();
    chorus_.reset();
}

void SynthCore::panicChannel(int channel) {
    if (!validChannel(channel)) return;
    arp_.clearChannel(static_cast<unsigned>(channel));
    pedal_[channel] = false;
    pressure_[channel] = 0;
    wheel_[channel] = 0;
    bend_[channel] = 0;
    mono_.remove(channel);
    for (Voice& v : voices_) {
        if (v.channel == channel) v = Voice{};
    }
    // Only running tails are cleared: `last` keeps the slot's real output, which the next
    // transition of the slot anchors to.
    for (Transition& t : transitions_) {
        if (t.remaining > 0 && t.tail.channel == channel) {
            t.remaining = 0;
            t.anchorPending = false;
        }
    }
    if (monoMode()) monoFallback();
}

void SynthCore::resetVoicesAndEffects() {
    arp_.reset();
    effects_.reset();
    clearVoices();
    pedal_.fill(false);
    mono_.clear();
    chorus_.reset();
    lfo_ = 0;
    randomValue_ = 0;
    lfo2_.reset();
    lfo3_.reset();
    lfo4_.reset();
    extra2_ = 0;
    extra3_ = 0;
    extra4_ = 0;
}

} // namespace vora
