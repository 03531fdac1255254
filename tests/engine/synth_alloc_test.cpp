// The engine's audio-side calls allocate nothing: rendering, notes, controllers and sound changes,
// with every feature of the voice, the matrix, the arpeggiator and the effects at work.

#include "support/allocation_counter.h"
#include "synth_test_support.h"

#include <vora/granular_bank.h>
#include <vora/wavetable.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vora {
namespace {

// Counts the allocations of everything `body` does.
template <class Body> long allocationsOf(Body body) {
    // The body runs while the counter is alive, and the count is read before the counter goes out
    // of scope.
    const AllocationCount counter;
    body();
    return counter.count();
}

// Every source, unison, six-operator FM, sample noise, the matrix and every effect.
Preset everything() {
    Preset p;
    p.hybrid = true;
    p.osc[0].source = OscSource::Analog;
    p.osc[0].unison = 3;
    p.osc[0].stereo = 0.8f;
    p.osc[0].drift = 5;
    p.osc[1].source = OscSource::FM;
    p.osc[1].level = 0.8f;
    p.osc[1].fmSix = 1;
    p.osc[1].fmMode = 1;
    p.osc[1].ring = 0.3f;
    p.osc[1].stereo = 0.5f;
    p.osc[2].source = OscSource::Granular;
    p.osc[2].bank = 1;
    p.osc[2].level = 0.7f;
    p.osc[2].stereo = 0.6f;
    p.osc[2].grainPitch = 2;
    p.subLevel = 0.3f;
    p.noiseLevel = 0.4f;
    p.noiseColor = 3;
    p.noiseBank = 1;
    p.chorus = 0.5f;
    p.drive = 0.4f;
    p.delayMix = 0.3f;
    p.reverbMix = 0.3f;
    p.space = 0.2f;
    for (int i = 0; i < 16; ++i) {
        // Sources cycle through 1..10, and targets step by 7 modulo 50. Because 7 and 50 share no
        // factor, the 16 slots hit 16 different targets (0, 7, 14, … up to 15 × 7 mod 50 = 5).
        p.matrix[i] = {static_cast<ModSource>(1 + i % 10), static_cast<ModTarget>((i * 7) % 50), 0.1f};
    }
    return p;
}

TEST(SynthAlloc, AudioSideCallsAllocateNothing) {
    // Slot 1 holds one second of sine at 48000 Hz, which osc[2] (bank 1) and the sample noise
    // (noiseBank 1) read.
    GranularBankPtr bank = makeGranularBank();
    ASSERT_TRUE(bank);
    bank->count = 2;
    bank->frames[1] = 48000;
    bank->rates[1] = 48000;
    bank->offsets[1] = 0;
    for (unsigned i = 0; i < 48000; ++i) bank->samples[i] = std::sin(static_cast<float>(i) * 0.05f);
    // Ten copies of the built-in table, so b's wtBank 3 names an installed bank.
    const std::vector<const Wavetable*> tables(10, builtinWavetable());
    auto synth = std::make_unique<Synth>(test::rate);
    std::vector<float> block(2 * 512);
    // Presets, banks and the synth are all prepared before allocationsOf, so the lambda holds only
    // engine calls.
    Preset a = everything();
    Preset b = a;
    b.osc[0].source = OscSource::Wavetable;
    b.osc[0].bank = 3;
    b.osc[2].source = OscSource::Pluck;
    b.type = SynthType::FM;
    Preset arp = b;
    arp.arpEnabled = true;
    arp.voiceMode = VoiceMode::Mono;
    arp.osc[1].source = OscSource::Additive;
    synth->setGranularBank(bank.get());
    synth->setWavetableBanks(tables.data(), static_cast<unsigned>(tables.size()));

    // Under a, the lambda plays notes, sends controllers and sustain, and renders; it then
    // switches to b with notes held. Next, an arpeggiated mono preset plays on channel 2 for 40
    // blocks, and transport and each reset call finish with one render.
    const long count = allocationsOf([&] {
        synth->setPreset(a);
        for (int note = 40; note < 52; ++note) synth->noteOn(note, 0.8f, 0);
        synth->noteOn(60, 1, Synth::grainGeneratorChannel);
        synth->pitchBend(3000, 0);
        synth->modWheel(0.5f, 0);
        synth->pressure(0.3f, 0);
        synth->sustain(true, 0);
        for (int i = 0; i < 8; ++i) synth->render(block.data(), 512);
        synth->setPreset(b);
        synth->noteOff(44, 0);
        synth->sustain(false, 0);
        for (int i = 0; i < 8; ++i) synth->render(block.data(), 512);
        synth->setPreset(arp);
        for (int note : {60, 64, 67}) synth->noteOn(note, 1, 2);
        for (int i = 0; i < 40; ++i) synth->render(block.data(), 512);
        synth->transportStart();
        synth->transportPosition(3.5);
        synth->panicChannel(2);
        synth->resetVoicesAndEffects();
        synth->panic();
        synth->render(block.data(), 512);
    });
    EXPECT_EQ(count, 0);
    // Only the last rendered block remains to be checked for finite samples.
    for (float x : block) ASSERT_TRUE(std::isfinite(x));
}

// The counter itself works, so a zero above means something.
TEST(SynthAlloc, CounterSeesAnAllocation) {
    // The single make_unique<int> is the one allocation expected.
    const long count = allocationsOf([] {
        auto p = std::make_unique<int>(5);
        EXPECT_EQ(*p, 5);
    });
    EXPECT_EQ(count, 1);
}

} // namespace
} // namespace vora
