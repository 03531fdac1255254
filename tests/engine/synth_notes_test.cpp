// Voice allocation and stealing, the Mono/Legato note memory with the pedal, the grain
// generator's channel, the arpeggiator's hand-over, controllers, panics and queries.
#include "synth_test_support.h"

#include <vora/voice.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace vora {
namespace {

using test::render;

// The number the amp envelope's stage() reports during its release. A pedal-held voice has held
// false but must not be in this stage, so tests check the stage rather than the held flag.
constexpr int releasing = 4; // envelope stage

// Equal-tempered pitch with note 69 at 440 Hz, e.g. noteHz(64) = 440 · 2^(-5/12) ≈ 329.6 Hz. Some
// tests compare a voice's frequency to this with exact equality, so they pass only if the engine
// reaches the same float value.
float noteHz(int note) { return 440 * std::exp2(static_cast<float>(note - 69) / 12); }

// Each test gets a new fixture, and so a fresh engine at test::rate with no notes, pedal or
// controller state left over from other tests.
class SynthNotes : public ::testing::Test {
  protected:
    void install(Preset p) { synth->setPreset(p); }
    // Edits only the voice mode of the preset already installed, so the rest of the sound stays as
    // it is. Installing a new mode fades the sounding voices, as the mode-change test checks.
    void mode(VoiceMode m) {
        Preset p = synth->preset();
        p.voiceMode = m;
        synth->setPreset(p);
    }
    // Scans the slots in order and returns the lowest one holding this note and channel whose amp
    // envelope is still active, or -1 if there is none. Voices that have fallen silent but still
    // carry the note number are skipped.
    int slotOf(int note, int channel = 0) const {
        for (int s = 0; s < Synth::voiceCount; ++s) {
            const Voice& v = synth->voice(s);
            if (v.note == note && v.channel == channel && v.amp.active()) return s;
        }
        return -1;
    }

    std::unique_ptr<Synth> synth = std::make_unique<Synth>(test::rate);
};

// ---------------------------------------------------------------------------------------------
// Poly allocation

TEST_F(SynthNotes, NinthHeldNoteStealsTheOldestVoiceWhichFadesOutOverFiveMilliseconds) {
    // The eight notes start 10 frames apart, so their ages differ and note 60 in slot 0 is the
    // oldest.
    for (int k = 0; k < 8; ++k) {
        synth->noteOn(60 + k, 1, 0);
        render(*synth, 10);
    }
    // All eight slots are held, so this ninth note has to steal one.
    synth->noteOn(72, 1, 0);
    EXPECT_EQ(slotOf(72), 0);
    const Transition& t = synth->transition(0);
    EXPECT_EQ(t.tail.note, 60);
    EXPECT_EQ(t.remaining, 240u);
    for (int s = 1; s < 8; ++s) EXPECT_EQ(synth->voice(s).note, 60 + s) << "slot " << s;
    // The transition's remaining count drops by one per rendered frame: 240 − 239 leaves 1, and
    // the next frame ends the tail.
    render(*synth, 239);
    EXPECT_EQ(t.remaining, 1u);
    render(*synth, 1);
    EXPECT_EQ(t.remaining, 0u);
}

TEST_F(SynthNotes, NewNoteTakesAReleasedVoiceBeforeAnyHeldOne) {
    for (int k = 0; k < 8; ++k) {
        synth->noteOn(60 + k, 1, 0);
        render(*synth, 10);
    }
    // Note 63 sits in slot 3, and after 100 frames it is still audible, so all eight voices still
    // count as active.
    synth->noteOff(63, 0);
    render(*synth, 100); // still in its release
    ASSERT_EQ(synth->activeVoices(), 8);
    synth->noteOn(72, 1, 0);
    EXPECT_EQ(slotOf(72), 3);
    EXPECT_EQ(synth->voice(0).note, 60);
}

TEST_F(SynthNotes, SameKeyTwiceStartsTwoVoicesAndTheFirstReleaseTakesTheOlder) {
    synth->noteOn(60, 1, 0);
    // The second press of the same key starts a voice in slot 1 instead of retriggering slot 0.
    synth->noteOn(60, 0.5f, 0);
    EXPECT_EQ(synth->activeVoices(), 2);
    // A single release ends only one of the two voices, the older one in slot 0.
    synth->noteOff(60, 0);
    EXPECT_FALSE(synth->voice(0).held);
    EXPECT_EQ(synth->voice(0).amp.stage(), releasing);
    EXPECT_TRUE(synth->voice(1).held);
}

TEST_F(SynthNotes, PedalHoldsReleasedPolyVoicesUntilItComesUp) {
    synth->sustain(true, 0);
    synth->noteOn(60, 1, 0);
    // With the pedal down, the key-up clears held but keeps the envelope out of its release.
    synth->noteOff(60, 0);
    render(*synth, 100);
    EXPECT_FALSE(synth->voice(0).held);
    EXPECT_NE(synth->voice(0).amp.stage(), releasing);
    synth->sustain(false, 0);
    EXPECT_EQ(synth->voice(0).amp.stage(), releasing);
}

// ---------------------------------------------------------------------------------------------
// Mono and Legato

TEST_F(SynthNotes, MonoReturnsToTheHeldKeyGlidingFromTheReleasedOne) {
    Preset p;
    p.voiceMode = VoiceMode::Mono;
    p.glide = 0.1f;
    install(p);
    synth->noteOn(60, 1, 0);
    render(*synth, 100);
    synth->noteOn(64, 1, 0);
    render(*synth, 96000); // 20 time constants: the glide has arrived at E exactly
    ASSERT_EQ(synth->voice(0).note, 64);
    // The frequency has to equal noteHz(64) exactly, so the glide must land on its target rather
    // than only approach it.
    ASSERT_EQ(synth->voice(0).frequency, noteHz(64));

    // C is still held, so releasing E brings C back in the same slot. It restarts through a
    // 240-frame transition, and its pitch glides down from E.
    synth->noteOff(64, 0);
    const Voice& v = synth->voice(0);
    EXPECT_EQ(v.note, 60);
    EXPECT_TRUE(v.held);
    EXPECT_EQ(synth->transition(0).remaining, 240u) << "retriggered through a transition";
    EXPECT_FLOAT_EQ(v.frequency, noteHz(64)) << "glides from E";
    EXPECT_FLOAT_EQ(v.targetFrequency, noteHz(60));

    synth->noteOff(60, 0);
    EXPECT_FALSE(v.held);
    EXPECT_EQ(v.amp.stage(), releasing);
}

TEST_F(SynthNotes, MonoWithoutGlideJumpsToTheNewPitch) {
    Preset p;
    p.voiceMode = VoiceMode::Mono;
    install(p);
    synth->noteOn(60, 1, 0);
    render(*synth, 100);
    synth->noteOn(64, 1, 0);
    // No frame is rendered, so the new pitch is set by noteOn itself.
    EXPECT_EQ(synth->voice(0).frequency, noteHz(64));
}

TEST_F(SynthNotes, LegatoMovesTheSoundingVoiceWithoutRestartingIt) {
    Preset p;
    p.voiceMode = VoiceMode::Legato;
    install(p);
    synth->noteOn(60, 1, 0);
    render(*synth, 24000); // in its sustain
    const Voice& v = synth->voice(0);
    // Stage 3 is the sustain. Legato must leave it unchanged and start no transition.
    ASSERT_EQ(v.amp.stage(), 3);
    synth->noteOn(64, 1, 0);
    EXPECT_EQ(v.amp.stage(), 3);
    EXPECT_EQ(synth->transition(0).remaining, 0u);
    EXPECT_EQ(v.note, 64);
    // The note number moves at once, but the voice's frequency is only checked after one rendered
    // frame.
    render(*synth, 1);
    EXPECT_EQ(v.frequency, noteHz(64)) << "without glide the pitch arrives at once";
}

// With the pedal down every released key stays latched and the newest of them sounds; pedal up
// releases the voice instead of falling back to an older latched key.
TEST_F(SynthNotes, MonoPedalLatchesReleasedKeysUntilItComesUp) {
    Preset p;
    p.voiceMode = VoiceMode::Mono;
    install(p);
    synth->sustain(true, 0);
    synth->noteOn(60, 1, 0);
    synth->noteOff(60, 0);
    const Voice& v = synth->voice(0);
    EXPECT_EQ(v.note, 60);
    EXPECT_FALSE(v.held);
    EXPECT_NE(v.amp.stage(), releasing);
    // With the pedal down, the newer key takes the voice over in place, even after it is released.
    synth->noteOn(64, 1, 0);
    synth->noteOff(64, 0);
    EXPECT_EQ(v.note, 64);
    EXPECT_NE(v.amp.stage(), releasing);
    synth->sustain(false, 0);
    EXPECT_EQ(v.note, 64);
    EXPECT_EQ(v.amp.stage(), releasing);
}

TEST_F(SynthNotes, MonoPedalBringsBackAReleasedKeyUnderAHeldOne) {
    Preset p;
    p.voiceMode = VoiceMode::Mono;
    install(p);
    synth->noteOn(60, 1, 0);
    synth->sustain(true, 0);
    synth->noteOn(64, 1, 0);
    // C is released while the pedal is down, so it stays latched beneath the held E.
    synth->noteOff(60, 0); // latched under E
    // Pedal up ends C's latch while E is still held, so E keeps sounding. Releasing E then has
    // nothing to return to.
    synth->sustain(false, 0);
    EXPECT_EQ(synth->voice(0).note, 64);
    EXPECT_TRUE(synth->voice(0).held);
    synth->noteOff(64, 0);
    EXPECT_EQ(synth->voice(0).amp.stage(), releasing) << "C's latch ended with the pedal";
}

TEST_F(SynthNotes, VoiceModeChangeFadesSoundingVoicesAndForgetsHeldKeys) {
    synth->noteOn(60, 1, 0);
    synth->noteOn(64, 1, 0);
    // Pedal on channel 3, a channel with no notes, so the mode change below has to clear the pedal
    // state of every channel.
    synth->sustain(true, 3);
    render(*synth, 100);
    // Both sounding voices leave the active count at once and fade out as 240-frame tails in their
    // own slots.
    mode(VoiceMode::Mono);
    EXPECT_EQ(synth->activeVoices(), 0);
    EXPECT_EQ(synth->transition(0).remaining, 240u);
    EXPECT_EQ(synth->transition(1).remaining, 240u);
    synth->noteOff(60, 0); // a key of the old mode: nothing to fall back to
    EXPECT_EQ(synth->activeVoices(), 0);
}

// ---------------------------------------------------------------------------------------------
// The grain generator's channel

TEST_F(SynthNotes, GrainChannelPlaysPolyphonicallyBesideTheMonoVoice) {
    mode(VoiceMode::Mono);
    synth->noteOn(48, 1, 0);
    // Channel 18 bypasses the mono note memory: its notes take their own slots, 1 and 2, next to
    // the mono voice in slot 0.
    synth->noteOn(60, 1, Synth::grainGeneratorChannel);
    synth->noteOn(62, 1, Synth::grainGeneratorChannel);
    EXPECT_EQ(synth->voice(0).note, 48);
    EXPECT_EQ(slotOf(60, 18), 1);
    EXPECT_EQ(slotOf(62, 18), 2);
    // Releasing a grain-channel note leaves the held mono voice untouched.
    synth->noteOff(60, 18);
    EXPECT_EQ(synth->voice(1).amp.stage(), releasing);
    EXPECT_TRUE(synth->voice(0).held);
}

// Releasing the pedal of channel 18 in Mono mode must release its voices, as in Poly.
TEST_F(SynthNotes, GrainChannelPedalReleasesItsVoicesInMono) {
    mode(VoiceMode::Mono);
    synth->sustain(true, 18);
    synth->noteOn(60, 1, 18);
    synth->noteOff(60, 18);
    EXPECT_NE(synth->voice(1).amp.stage(), releasing);
    synth->sustain(false, 18);
    EXPECT_EQ(synth->voice(1).amp.stage(), releasing);
}

// A hybrid voice on channel 18 plays only its granular oscillator B: no analog A, no FM C, no sub
// and no noise. It sounds exactly like a sound that has only oscillator B.
TEST_F(SynthNotes, GrainChannelHearsOnlyGranularOscillators) {
    Preset full = test::sinePreset();
    full.hybrid = true;
    full.voiceMode = VoiceMode::Mono;
    full.osc[0].source = OscSource::Analog;
    full.osc[1].source = OscSource::Granular;
    full.osc[1].level = 1;
    full.osc[2].source = OscSource::FM;
    full.osc[2].level = 1;
    full.subLevel = 0.5f;
    full.noiseLevel = 0.5f;
    Preset onlyB = full;
    onlyB.osc[0].source = OscSource::Off;
    onlyB.osc[2].source = OscSource::Off;
    onlyB.subLevel = 0;
    onlyB.noiseLevel = 0;

    Synth reference(test::rate);
    synth->setPreset(full);
    reference.setPreset(onlyB);
    // Both engines render the same 1000 frames before the note, so they share their history up to
    // the comparison.
    render(*synth, 1000);
    render(reference, 1000);
    synth->noteOn(57, 1, 18);
    reference.noteOn(57, 1, 18);
    const std::vector<float> a = render(*synth, 4800);
    const std::vector<float> b = render(reference, 4800);
    EXPECT_GT(test::peak(b, 0, b.size()), 0.01f);
    // render returns interleaved stereo, so i / 2 is the frame. The two outputs must match to the
    // bit.
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "sample " << i / 2;
    EXPECT_EQ(synth->voice(0).note, -1) << "the mono voice stays free";
}

// ---------------------------------------------------------------------------------------------
// The arpeggiator's hand-over

TEST_F(SynthNotes, ArpeggiatorTakesEveryChannelButTheGrainChannelAndItsOwn) {
    Preset p;
    p.arpEnabled = true;
    install(p);
    synth->noteOn(60, 1, 5);
    // A key on an ordinary channel is taken by the arpeggiator, and its voice starts only on the
    // next rendered frame, on the arpeggiator's channel.
    EXPECT_EQ(synth->activeVoices(), 0) << "the key waits for the arpeggiator";
    render(*synth, 1);
    ASSERT_EQ(synth->activeVoices(), 1);
    EXPECT_EQ(synth->voice(0).channel, Synth::arpeggiatorChannel);
    EXPECT_EQ(synth->voice(0).note, 60);

    // Notes on the grain channel or on the arpeggiator's own channel start at once, in the next
    // free slots.
    synth->noteOn(64, 1, Synth::grainGeneratorChannel);
    EXPECT_EQ(slotOf(64, 18), 1);
    synth->noteOn(67, 1, Synth::arpeggiatorChannel);
    EXPECT_EQ(slotOf(67, 79), 2);
}

TEST_F(SynthNotes, TogglingTheArpeggiatorSilencesAtOnce) {
    Preset p = test::sinePreset();
    install(p);
    for (int note : {60, 64, 67}) synth->noteOn(note, 1, 0);
    render(*synth, 2000);
    p.arpEnabled = true;
    // Switching the arpeggiator on starts no fade tails: every transition is empty and the next
    // 100 frames are exact zeros.
    install(p);
    EXPECT_EQ(synth->activeVoices(), 0);
    for (int s = 0; s < Synth::voiceCount; ++s) EXPECT_EQ(synth->transition(s).remaining, 0u);
    for (float x : render(*synth, 100)) ASSERT_EQ(x, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Controllers and input checks

TEST_F(SynthNotes, PitchBendCoversExactlyMinusOneToOne) {
    struct Case {
        int value;
        float bend;
    };
    // The 14-bit range is asymmetric, yet −8192 and 8191 map exactly to −1 and 1. After the panic
    // resets the bend, out-of-range values are ignored and the bend stays 0.
    const Case cases[] = {{-8192, -1}, {8191, 1}, {0, 0}, {9000, 0}, {-9000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        synth->panic();
        synth->pitchBend(c.value, 2);
        synth->noteOn(60, 1, 2); // a new voice takes the channel's bend at once
        EXPECT_EQ(synth->voice(0).bend, c.bend);
    }
}

TEST_F(SynthNotes, VoicesFollowTheirChannelsControllersWithinMilliseconds) {
    // All controllers go to channel 3 after the note has started. The wheel on channel 4 must not
    // reach this voice.
    synth->noteOn(60, 1, 3);
    synth->pitchBend(8191, 3);
    synth->modWheel(0.8f, 3);
    synth->pressure(2, 3); // held to 1
    synth->modWheel(0.3f, 4);
    // After 2400 frames the voice's values are only required to be within 1e-4 of the channel's
    // values, not equal to them.
    render(*synth, 2400);
    const Voice& v = synth->voice(0);
    EXPECT_NEAR(v.bend, 1, 1e-4);
    EXPECT_NEAR(v.wheel, 0.8f, 1e-4);
    EXPECT_NEAR(v.pressure, 1, 1e-4);
}

TEST_F(SynthNotes, VelocityIsHeldToOneAndZeroReleases) {
    // A velocity of 1.7 is held to 1. Zero acts as a note-off, and NaN or infinity starts no
    // voice.
    synth->noteOn(60, 1.7f, 0);
    EXPECT_EQ(synth->voice(0).velocity, 1);
    synth->noteOn(60, 0, 0);
    EXPECT_FALSE(synth->voice(0).held);
    synth->noteOn(62, std::numeric_limits<float>::quiet_NaN(), 0);
    synth->noteOn(62, std::numeric_limits<float>::infinity(), 0);
    EXPECT_EQ(slotOf(62), -1);
}

// Negative notes and channels are as out of range as large ones; none may touch the channel
// arrays (the sanitizer build checks the indexing).
TEST_F(SynthNotes, OutOfRangeNotesAndChannelsAreIgnored) {
    // Both modes are run, because Mono keeps its own key memory and may index the channel arrays
    // in other ways.
    for (VoiceMode m : {VoiceMode::Poly, VoiceMode::Mono}) {
        mode(m);
        for (int channel : {-1, -80, 80, 1000}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(m)) + " channel " + std::to_string(channel));
            synth->noteOn(60, 1, channel);
            synth->noteOff(60, channel);
            synth->sustain(true, channel);
            synth->sustain(false, channel);
            synth->pitchBend(100, channel);
            synth->modWheel(0.5f, channel);
            synth->pressure(0.5f, channel);
            synth->panicChannel(channel);
            EXPECT_EQ(synth->activeVoices(), 0);
        }
        for (int note : {-1, -60, 128, 1000}) {
            SCOPED_TRACE("note " + std::to_string(note));
            synth->noteOn(note, 1, 0);
            synth->noteOff(note, 0);
            EXPECT_EQ(synth->activeVoices(), 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Panics and queries

TEST_F(SynthNotes, PanicChannelSilencesOnlyThatChannel) {
    synth->noteOn(60, 1, 0);
    synth->noteOn(64, 1, 1);
    synth->pitchBend(8191, 1);
    render(*synth, 100);
    // Slot 1 is still busy, so note 67 goes to slot 2. The channel panic must leave slots 0 and 2
    // sounding.
    synth->noteOn(67, 1, 0);
    synth->panicChannel(1);
    EXPECT_EQ(slotOf(64, 1), -1);
    EXPECT_EQ(slotOf(60, 0), 0);
    EXPECT_EQ(slotOf(67, 0), 2);
    // The new note takes the freed slot 1. Its bend of 0 shows that the channel's earlier 8191 was
    // cleared.
    synth->noteOn(64, 1, 1);
    EXPECT_EQ(synth->voice(1).bend, 0) << "the channel's bend was reset";
}

TEST_F(SynthNotes, PanicSilencesEverythingAndClearsControllers) {
    for (int note : {60, 64, 67}) synth->noteOn(note, 1, 0);
    synth->sustain(true, 0);
    synth->pitchBend(-8192, 0);
    render(*synth, 100);
    synth->noteOn(70, 1, 0); // a transition tail too
    synth->panic();
    EXPECT_EQ(synth->activeVoices(), 0);
    for (int s = 0; s < Synth::voiceCount; ++s) EXPECT_EQ(synth->transition(s).remaining, 0u);
    // Both the pedal and the bend were cleared: the key-up releases at once, and the new voice has
    // no bend.
    synth->noteOn(60, 1, 0);
    synth->noteOff(60, 0);
    EXPECT_EQ(synth->voice(0).amp.stage(), releasing) << "the pedal is up";
    EXPECT_EQ(synth->voice(0).bend, 0);
}

TEST_F(SynthNotes, EnvelopeDisplayShowsTheNewestSoundingVoice) {
    // With nothing sounding, the display equals a default-constructed one.
    EXPECT_EQ(synth->envelopeDisplay(), EnvelopeDisplay{});
    synth->noteOn(60, 1, 0);
    render(*synth, 24000);
    // Note 60 is in its sustain by now. Note 64, in slot 1, is only 10 frames into its attack
    // (stage 1), and the display has to follow it.
    synth->noteOn(64, 1, 0);
    render(*synth, 10);
    const EnvelopeDisplay d = synth->envelopeDisplay();
    EXPECT_EQ(d.ampStage, 1) << "the newer voice is still in its attack";
    EXPECT_FLOAT_EQ(d.amp, synth->voice(1).amp.value());
    EXPECT_FLOAT_EQ(d.filter, synth->voice(1).env.value());
}

} // namespace
} // namespace vora
