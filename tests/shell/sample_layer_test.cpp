/*
 * Checks the sample layer's voices and the master-bus tape and extra effect processors through
 * their global state and public calls. Voice tests start voices with startSampleVoice, advance
 * them with mixSampleVoices one output frame per call, and read the shared samples, pedal, bends
 * and nextVoice globals directly; resetSampleLayer in each setup keeps state from one test out of
 * the next. Two tests hold the block renderer sampleLayer.render to exact float equality, once
 * against the per-frame mix and once against a restated per-frame rule. The processor tests drive
 * tick one stereo frame at a time and compare block process calls against it.
 */
#include "shell/extra_fx.h"
#include "shell/sample_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class SampleLayerTest : public ::testing::Test {
  protected:
    // Resets the layer and sets nextVoice and sampleRate by hand, so every test starts from voice
    // slot 0 at 48 kHz, the rate that the expected pitches and frame counts assume.
    void SetUp() override {
        resetSampleLayer();
        nextVoice = 0;
        sampleRate = 48000;
    }
    // Mixes one output frame over the whole pcm buffer at a gain of 1, so the returned value is
    // the raw sum of the voices.
    float mix(const std::vector<float>& pcm) {
        return mixSampleVoices(samples, pedal, bends, pcm.data(), static_cast<unsigned>(pcm.size()), 1.0f);
    }
};

TEST_F(SampleLayerTest, VoicesAreFreedAtTheEndOfTheSampleAndAfterTheirRelease) {
    const std::vector<float> pcm(1000, 0.5f);
    // Voice in slot 0; the loop below counts mix calls until the slot's note turns negative,
    // capped at 5000 so a voice that never frees cannot hang the test.
    startSampleVoice(60, 1.0f, 0);
    int frames = 0;
    while (samples[0].note >= 0 && frames < 5000) mix(pcm), ++frames;
    EXPECT_EQ(frames, 1001); // 1000 frames played, freed when the position passes the end

    const std::vector<float> longPcm(48000, 0.5f);
    // The next loop watches samples[1]; the 48000-frame sample is long enough that only the
    // release decay, not the sample's end, can free this voice within the count.
    startSampleVoice(60, 1.0f, 0);
    for (int i = 0; i < 100; ++i) mix(longPcm);
    // Releasing note 60 on channel 0 starts the decay counted below.
    releaseSampleVoices(60, 0);
    frames = 0;
    while (samples[1].note >= 0 && frames < 48000) mix(longPcm), ++frames;
    // 0.998^n falls below 1e-4 after about 4600 frames.
    EXPECT_NEAR(frames, 4600, 10);
}

TEST_F(SampleLayerTest, PedalHoldsAReleasedVoiceAndFadesAvoidClicks) {
    const std::vector<float> pcm(48000, 1.0f);
    // Pedal down on channel 3 before the voice starts, so the release after 300 frames must not
    // start the decay.
    pedal[3] = true;
    startSampleVoice(60, 1.0f, 3);
    EXPECT_FLOAT_EQ(mix(pcm), 0.0f); // fade-in starts from silence
    // Takes the voice's age past the 240-frame fade-in, so later frames play at full level.
    for (int i = 0; i < 300; ++i) mix(pcm);
    releaseSampleVoices(60, 3);
    for (int i = 0; i < 100; ++i) mix(pcm);
    // A hundred frames after the release the envelope is still exactly 1, so the pedal kept the
    // voice from counting as releasing.
    EXPECT_FLOAT_EQ(samples[0].envelope, 1.0f);
    // Envelope 1, velocity 1, an all-ones sample, gain 1 and no fade give exactly 1.
    EXPECT_FLOAT_EQ(mix(pcm), 1.0f);
}

TEST_F(SampleLayerTest, PitchFollowsNoteAndBendAndIgnoresChannelsOutsideTheLayer) {
    // The test expects a step of 2 for note 72, twelve semitones above note 60.
    startSampleVoice(72, 1.0f, 1);
    EXPECT_DOUBLE_EQ(samples[0].step, 2.0);
    bends[1] = 1.0f; // +2 semitones
    const std::vector<float> pcm(48000, 0.25f);
    mix(pcm);
    // One mix moves the position from 0 by the step times 2^(bend × 2 / 12): 2 × 2^(1/6) ≈ 2.2449.
    EXPECT_NEAR(samples[0].pos, 2.0 * std::exp2(2.0 / 12.0), 1e-9);
    // Channels 19 and -1 lie outside the layer, so neither start may take a slot; nextVoice
    // staying at 1 shows that.
    startSampleVoice(60, 1.0f, 19);
    startSampleVoice(60, 1.0f, -1);
    EXPECT_EQ(nextVoice, 1u);
}

// The block mix runs voice after voice; it must give every frame exactly what the frame-by-frame
// mix gives, across its inner passes, with voices releasing (with and without the pedal), bent,
// fading in and out and freed inside a block.
TEST_F(SampleLayerTest, BlockMixMatchesFrameByFrameExactly) {
    // A smooth sine as the sample, so interpolation between neighbouring frames yields varied
    // values.
    std::vector<float> pcm(2500);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::sin(0.037f * static_cast<float>(i));
    const unsigned frames = static_cast<unsigned>(pcm.size());
    // Builds the same starting state for both runs: voice i gets the note from the table, channel
    // i % 3 and velocity 0.1 × (i + 2), with different bends on channels 1 and 2 and the pedal
    // down only on channel 2.
    const auto start = [] {
        resetSampleLayer();
        pedal[2] = true;
        bends[1] = -0.6f;
        bends[2] = 0.35f;
        const int notes[] = {60, 67, 48, 72, 55, 84, 60, 64};
        for (int i = 0; i < sampleVoiceCount; ++i)
            startSampleVoice(notes[i], 0.1f * static_cast<float>(i + 2), i % 3);
        samples[6].pos = 2400; // near the end: fades out and is freed within the first block
        // Voice 1 (note 67 on channel 1, no pedal) starts decaying.
        releaseSampleVoices(67, 1);
        releaseSampleVoices(48, 2);    // held on by the pedal
        samples[3].envelope = 0.0002f; // about to fall silent
    };
    // Block sizes of 1, 127 and 512 split the 1500 frames differently: 127 leaves a last block of
    // 103 and 512 one of 476, so block edges land at many points of the voices' fades.
    for (const int block : {1, 127, 512}) {
        SCOPED_TRACE(block);
        start();
        std::vector<float> expected;
        // Reference run: each mixSampleVoices call yields one output frame at gain 0.7 and
        // advances every live voice by one frame.
        for (int i = 0; i < 1500; ++i)
            expected.push_back(mixSampleVoices(samples, pedal, bends, pcm.data(), frames, 0.7f));
        // Snapshot of the slots after the reference run, compared with the block run's slots at
        // the end.
        const std::array<SampleVoice, sampleVoiceCount> after = samples;
        start();
        std::vector<float> got(expected.size());
        // Renders consecutive blocks into got; the last block is shortened to the frames that
        // remain.
        for (std::size_t at = 0; at < got.size(); at += static_cast<std::size_t>(block)) {
            const int count = static_cast<int>(std::min(got.size() - at, static_cast<std::size_t>(block)));
            sampleLayer.render(got.data() + at, count, pcm.data(), frames, 0.7f);
        }
        // ASSERT_EQ demands bit-identical output, so any change in the block path's arithmetic
        // shows up as the first differing frame.
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "frame " << i;
        for (int v = 0; v < sampleVoiceCount; ++v) {
            EXPECT_EQ(samples[v].note, after[v].note);
            EXPECT_EQ(samples[v].pos, after[v].pos);
            EXPECT_EQ(samples[v].envelope, after[v].envelope);
        }
    }
}

// The block mix takes runs of frames without fades or ends at once. Every frame must still be
// what the plain per-frame rule gives (restated here on its own): voices held and releasing, bent
// up and down, slower and faster than the sample, running into the sample's end, into silence,
// and starting past the end.
TEST_F(SampleLayerTest, BlockMixFollowsThePerFrameRule) {
    // A scrambled cosine (index squared mod 977) so neighbouring frames differ sharply and
    // interpolation mistakes show.
    std::vector<float> pcm(3000);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::cos(0.011f * static_cast<float>(i * i % 977));
    const unsigned frames = static_cast<unsigned>(pcm.size());
    // Model of one output frame: advances each live voice in the given array by the rule and
    // returns the sum scaled by 0.7.
    const auto expectedFrame = [&](std::array<SampleVoice, sampleVoiceCount>& voices) {
        float sum = 0;
        for (SampleVoice& v : voices) {
            if (v.note < 0) continue;
            // A voice releases only when its key is up and its channel's pedal is up too.
            const bool releasing = !v.held && !pedal[static_cast<std::size_t>(v.channel)];
            // The step is scaled by the channel bend, where a bend of 1 is two semitones; a bend
            // of -0.9 gives 2^(-0.15) ≈ 0.901 of the step.
            const double advance =
                v.step * std::exp2(bends[static_cast<std::size_t>(v.channel)] * 2.0 / 12.0);
            // Decay comes before the free check, so a voice starting at 0.0003 drops below 1e-4
            // after about 549 frames (ln 3 / -ln 0.998 ≈ 548.8).
            if (releasing) v.envelope *= 0.998f;
            // Frees voices past the end, below the silence threshold, or at a negative or NaN
            // position; the negated comparison is what catches NaN.
            if (v.pos >= frames || v.envelope < 0.0001f || !(v.pos >= 0)) {
                v.note = -1;
                continue;
            }
            const unsigned i = static_cast<unsigned>(v.pos);
            // The next frame is clamped to the last one, so a position inside the final frame
            // interpolates toward itself.
            const float next = pcm[std::min(i + 1, frames - 1)];
            float value =
                v.envelope * v.velocity * (pcm[i] + (next - pcm[i]) * static_cast<float>(v.pos - i));
            // Fade-in rises linearly over the first 240 frames of age.
            const double fadeIn = std::min(v.age / 240.0, 1.0);
            const double left = frames - v.pos;
            // Fade-out starts once fewer than 241 advances remain and scales by the advances left
            // over 240; 1.25 frames left at an advance of 1 gives about 0.0052.
            const double fadeOut = left < 241 * advance ? std::min(left / advance / 240.0, 1.0) : 1.0;
            // Only the smaller of the two fades is applied, and only when it is below full level.
            if (std::min(fadeIn, fadeOut) < 1) value *= static_cast<float>(std::min(fadeIn, fadeOut));
            sum += value;
            v.pos += advance;
            // Age stops at 240, where fade-in is complete.
            if (v.age < 240) ++v.age;
        }
        return 0.7f * sum;
    };
    // One starting state for the two voices under test, both on channel 4.
    struct Case {
        const char* name;
        int note;
        float bend;
        bool held;
        double pos;
        unsigned age;
        float envelope;
    };
    // Positions sit near one rule's edge each: 3000.5 is already past the 3000-frame sample, so
    // both voices free on the first frame, and 2998.75 leaves 1.25 frames, deep in the fade-out.
    const Case cases[] = {
        {"held, at the sample's pitch", 60, 0, true, 10, 240, 1},
        {"held, fading in, bent up", 67, 0.4f, true, 0, 0, 1},
        {"held, fast, runs into the end", 96, 0, true, 100, 240, 1},
        {"slow, bent down", 20, -0.9f, true, 2990, 240, 1},
        {"releasing into silence", 55, 0, false, 100, 240, 0.0003f},
        {"releasing into the end", 72, 0.2f, false, 2500, 240, 0.5f},
        {"past the end", 60, 0, true, 3000.5, 240, 1},
        {"a frame before the end", 60, 0, true, 2998.75, 240, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetSampleLayer();
        nextVoice = 0;
        bends[4] = c.bend;
        // The second voice is five semitones higher and 0.3 frames ahead, so the two cross rule
        // edges at different frames.
        for (int v = 0; v < 2; ++v) {
            startSampleVoice(c.note + 5 * v, 0.9f, 4);
            samples[v].held = c.held;
            samples[v].pos = c.pos + 0.3 * v;
            samples[v].age = c.age;
            samples[v].envelope = c.envelope;
        }
        // The model starts from a copy of the same slots and advances one frame per comparison
        // below.
        std::array<SampleVoice, sampleVoiceCount> model = samples;
        std::vector<float> got(600);
        // A single 600-frame render, so every edge these cases reach falls inside one block.
        sampleLayer.render(got.data(), static_cast<int>(got.size()), pcm.data(), frames, 0.7f);
        for (std::size_t f = 0; f < got.size(); ++f) ASSERT_EQ(got[f], expectedFrame(model)) << "frame " << f;
        for (int v = 0; v < 2; ++v) {
            EXPECT_EQ(samples[v].note, model[v].note);
            EXPECT_EQ(samples[v].pos, model[v].pos);
            EXPECT_EQ(samples[v].envelope, model[v].envelope);
        }
    }
}

TEST(TapeProcessor, BypassMovesNothing) {
    TapeProcessor processor;
    TapeSettings settings;
    // With mix at 0 the processor must pass audio through and leave its phases, noise state and
    // write position at their starting values, even with hiss turned up.
    settings.mix = 0;
    settings.hiss = 1;
    float left = 0.3f, right = -0.2f;
    for (int i = 0; i < 100; ++i) processor.tick(left, right, settings, 48000);
    EXPECT_FLOAT_EQ(left, 0.3f);
    EXPECT_FLOAT_EQ(right, -0.2f);
    EXPECT_EQ(processor.wowPhase, 0.0f);
    EXPECT_EQ(processor.flutterPhase, 0.0f);
    EXPECT_EQ(processor.noise, 1u);
    EXPECT_EQ(processor.write, 0u);
}

TEST(TapeProcessor, FullMixDelaysTheSignalByAboutEightMilliseconds) {
    TapeProcessor processor;
    TapeSettings settings;
    settings.mix = 1;
    settings.wow = 0;
    settings.flutter = 0;
    settings.tone = 1; // the most open low-pass
    int firstSound = -1;
    // An impulse on frame 0 and silence after; the first frame louder than 1e-3 marks the delay,
    // and 400 frames at 48 kHz is about 8.3 ms.
    for (int i = 0; i < 1000 && firstSound < 0; ++i) {
        float left = i == 0 ? 0.5f : 0.0f, right = 0;
        processor.tick(left, right, settings, 48000);
        if (std::fabs(left) > 1e-3f) firstSound = i;
    }
    EXPECT_EQ(firstSound, 400);
}

TEST(ExtraProcessor, CrusherHoldsEachQuantisedValueForItsHoldLength) {
    ExtraProcessor processor;
    ExtraEffects settings;
    settings.crusher = 1;
    // The expected values round to steps of 1/128: input 0.043 becomes round(5.504) / 128 =
    // 0.046875, and 0.003 rounds to 0.
    settings.bits = 8;
    settings.hold = 4;
    std::vector<float> out;
    for (int i = 0; i < 12; ++i) {
        float left = 0.01f * static_cast<float>(i) + 0.003f, right = -left;
        processor.tick(left, right, settings, 48000);
        out.push_back(left);
        EXPECT_FLOAT_EQ(right, -left);
    }
    // Frames 0-3, 4-7 and 8-11 each repeat the first value of their group of four.
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(out[i], out[i / 4 * 4]) << i;
    EXPECT_FLOAT_EQ(out[0], std::round(0.003f * 128) / 128);
    EXPECT_FLOAT_EQ(out[4], std::round(0.043f * 128) / 128);
}

TEST(ExtraProcessor, TremoloAndWidth) {
    ExtraProcessor processor;
    ExtraEffects settings;
    settings.tremolo = 1;
    settings.speed = 12000; // a quarter cycle per frame at 48 kHz
    settings.width = 0;     // mono
    // With width 0 both channels are expected to carry half of left plus right, 0.5 here, times
    // the tremolo gain at each quarter-cycle step.
    const float expected[] = {0.5f, 1.0f, 0.5f, 0.0f};
    for (float gain : expected) {
        float left = 1, right = 0;
        processor.tick(left, right, settings, 48000);
        EXPECT_NEAR(left, gain * 0.5f, 1e-5f);
        EXPECT_NEAR(right, gain * 0.5f, 1e-5f);
    }
}

// The chunk runs each processor over the whole block; every frame must come out exactly as a
// tick per frame gives it, with the state (delay ring, phases, held crusher values) carried over.
TEST(MasterProcessors, BlockProcessingMatchesTickByTickExactly) {
    TapeSettings tapeSettings;
    tapeSettings.mix = 0.6f;
    tapeSettings.hiss = 0.3f;
    tapeSettings.wow = 1;
    ExtraEffects extra;
    extra.crusher = 0.4f;
    extra.hold = 3;
    extra.tremolo = 0.3f;
    extra.width = 1.4f;
    std::vector<float> input(2 * 3000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.9f * std::sin(0.0113f * static_cast<float>(i * i % 977));
    for (const int block : {1, 100, 512}) {
        SCOPED_TRACE(block);
        TapeProcessor tapeByFrame, tapeByBlock;
        ExtraProcessor extraByFrame, extraByBlock;
        std::vector<float> expected = input, got = input;
        // Reference: tape and then extra on each stereo frame in turn.
        for (std::size_t f = 0; f < expected.size(); f += 2) {
            tapeByFrame.tick(expected[f], expected[f + 1], tapeSettings, 48000);
            extraByFrame.tick(expected[f], expected[f + 1], extra, 48000.0f);
        }
        const int frames = static_cast<int>(got.size() / 2);
        // Tape runs over a whole block before extra starts on it; the state each processor carries
        // across blocks must make this equal to interleaving them frame by frame.
        for (int at = 0; at < frames; at += block) {
            const int count = std::min(block, frames - at);
            tapeByBlock.process(got.data() + 2 * at, count, tapeSettings, 48000);
            extraByBlock.process(got.data() + 2 * at, count, extra, 48000.0f);
        }
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "sample " << i;
    }
}

} // namespace
