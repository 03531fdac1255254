// The noise source: the colours' spectra and bounds, and the sample colour's pitch, key
// tracking, re-anchoring and seamless loop.
#include "source_measure.h"

#include <vora/noise.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vora {
namespace {

constexpr float rate = 48000;
constexpr unsigned slot = 10;

std::vector<float> colour(unsigned color, float tone, std::size_t samples) {
    NoiseState n;
    n.reset(noiseSeed(1234, 60));
    std::vector<float> out(samples);
    for (float& x : out) x = n.tick(color, tone, GrainSample{}, 0, 0, 1, rate);
    return out;
}

TEST(NoiseColours, StayFiniteAndInsideOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tones[] = {nan, -5, 20, 8000, 1e9f, std::numeric_limits<float>::infinity()};
    for (unsigned color : {0u, 1u, 2u, 7u}) {
        for (float tone : tones) {
            SCOPED_TRACE("colour " + std::to_string(color) + " tone " + std::to_string(tone));
            const auto out = colour(color, tone, 48000);
            double energy = 0;
            for (float x : out) {
                ASSERT_TRUE(std::isfinite(x));
                ASSERT_LE(std::fabs(x), 1);
                energy += x * x;
            }
            EXPECT_GT(energy, 0);
        }
    }
}

// White noise is flat, pink falls about 3 dB and brown about 6 dB per octave: from the band
// around 300 Hz to the one around 6 kHz (4.3 octaves) that is ~0, ~13 and ~26 dB.
TEST(NoiseColours, SpectralTilt) {
    struct Case {
        unsigned color;
        double lowDb, highDb; // accepted fall from 200-400 Hz to 4-8 kHz
    };
    const Case cases[] = {{0, -2, 2}, {1, 9, 17}, {2, 22, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE("colour " + std::to_string(c.color));
        const auto out = colour(c.color, 20000, 1 << 18);
        const double low = measure::bandDensity(out, 4096, 200, 400, rate);
        const double high = measure::bandDensity(out, 4096, 4000, 8000, rate);
        const double fall = 10 * std::log10(low / high);
        EXPECT_GT(fall, c.lowDb);
        EXPECT_LT(fall, c.highDb);
    }
}

TEST(NoiseColours, ToneLowPassDarkens) {
    const auto bright = colour(0, 20000, 1 << 16);
    const auto dark = colour(0, 500, 1 << 16);
    const double brightHigh = measure::bandDensity(bright, 4096, 4000, 8000, rate);
    const double darkHigh = measure::bandDensity(dark, 4096, 4000, 8000, rate);
    EXPECT_GT(10 * std::log10(brightHigh / darkHigh), 15);
}

TEST(NoiseSeed, HashNeverGivesTheStuckSeed) {
    NoiseState n;
    n.reset(0);
    EXPECT_EQ(n.seed, 1u);
    EXPECT_TRUE(n.initialized);
    EXPECT_EQ(n.bank, NoiseState::noBank);
    EXPECT_EQ(n.position, -1);
    EXPECT_NE(noiseSeed(1, 60), noiseSeed(2, 60));
    EXPECT_NE(noiseSeed(1, 60), noiseSeed(1, 61));
    for (std::uint64_t age = 0; age < 70000; age += 997) {
        const float s = noiseStart(0.9f, 1, age);
        ASSERT_GE(s, 0);
        ASSERT_LT(s, 1);
    }
    EXPECT_FLOAT_EQ(noiseStart(0.25f, 0, 5), 0.25f);
}

// ---------------------------------------------------------------------------------------------
// Sample colour

// A slot of `frames` samples of a sine with `period` samples, recorded at `sourceRate`.
struct SineSlot {
    SineSlot(unsigned frames, float period, float sourceRate) : data(frames), sourceRate(sourceRate) {
        for (unsigned i = 0; i < frames; ++i) data[i] = std::sin(2 * pi * static_cast<float>(i) / period);
    }
    GrainSample sample() const { return {data.data(), static_cast<unsigned>(data.size()), sourceRate}; }
    std::vector<float> data;
    float sourceRate;
};

std::vector<float> play(NoiseState& n, GrainSample pcm, float start, float speed, std::size_t samples) {
    std::vector<float> out(samples);
    for (float& x : out) x = n.tick(sampleNoise, 20000, pcm, slot, start, speed, rate);
    return out;
}

TEST(NoiseSample, PlaysAtTheRecordedPitchAndFollowsTheKey) {
    struct Case {
        float sourceRate, period;
        int note;
        float keytrack, speed;
        double expectedHz;
    };
    const Case cases[] = {
        {48000, 96, 60, 1, 1, 500},  // a 48 kHz slot at its own pitch
        {48000, 96, 72, 1, 1, 1000}, // key tracking: an octave up for note 72
        {48000, 96, 72, 0, 1, 500},  // no key tracking
        {48000, 96, 48, 0.5f, 1, 500 / std::sqrt(2.0)},
        {44100, 96, 60, 1, 1, 459.375}, // a 44.1 kHz slot still at its recorded pitch
        {48000, 96, 60, 0, 8, 2000},    // speed is held to 0.25..4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceRate) + " Hz slot, note " + std::to_string(c.note));
        // 500 whole cycles, and a loop fade of two: the loop itself is seamless.
        const SineSlot s(48000, c.period, c.sourceRate);
        NoiseState n;
        n.reset(1);
        const auto out = play(n, s.sample(), 0, noisePlaybackSpeed(c.speed, c.keytrack, c.note), 24000);
        EXPECT_NEAR(measure::crossingHz(out, rate), c.expectedHz, c.expectedHz * 1e-3);
    }
}

// The start position ramps with the preset; only a real move (more than 1e-4) restarts the read.
TEST(NoiseSample, ReanchorsOnlyOnARealMove) {
    const SineSlot s(10001, 100, 48000);
    struct Case {
        float move;
        unsigned source;
        bool jumps;
    };
    const Case cases[] = {
        {0.00005f, slot, false}, {-0.00009f, slot, false}, {0.0002f, slot, true},
        {-0.0002f, slot, true},  {0, slot + 1, true}, // another slot always restarts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.move) + (c.source == slot ? "" : ", other slot"));
        NoiseState n;
        n.reset(1);
        play(n, s.sample(), 0.3f, 1, 10);
        EXPECT_FLOAT_EQ(n.cursor, 0.3f * 10000 + 10);
        n.tick(sampleNoise, 20000, s.sample(), c.source, 0.3f + c.move, 1, rate);
        const float expected = c.jumps ? (0.3f + c.move) * 10000 + 1 : 0.3f * 10000 + 11;
        EXPECT_NEAR(n.cursor, expected, 1e-2);
    }
}

// The sample loops from its end back to `fade` frames in, the last `fade` frames cross-fading
// into the first ones, so the wrap does not click. Without the fade this sine would jump by 1.2.
TEST(NoiseSample, LoopIsSeamless) {
    const SineSlot s(1000, 97.3f, 48000); // fade = min(48000 x 0.004, 1000 / 4) = 192 frames
    NoiseState n;
    n.reset(1);
    const auto out = play(n, s.sample(), 0, 1, 5000);
    float largestStep = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        largestStep = std::max(largestStep, std::fabs(out[i] - out[i - 1]));
    EXPECT_LT(largestStep, 0.08f); // a 493 Hz sine steps at most 0.065 per sample
    // After the first pass the cursor stays inside 192..1000.
    for (int i = 0; i < 3000; ++i) {
        n.tick(sampleNoise, 20000, s.sample(), slot, 0, 1.7f, rate);
        ASSERT_GE(n.cursor, 192);
        ASSERT_LT(n.cursor, 1000);
    }
}

TEST(NoiseSample, TooShortSampleIsSilentAndLeavesTheFilters) {
    const float one = 0.8f;
    for (const GrainSample pcm : {GrainSample{&one, 1, 48000}, GrainSample{}}) {
        NoiseState n;
        n.reset(1);
        n.low = 0.3f;
        for (int i = 0; i < 100; ++i) ASSERT_EQ(n.tick(sampleNoise, 8000, pcm, slot, 0, 1, rate), 0);
        EXPECT_EQ(n.low, 0.3f);
    }
}

// A slot refilled with a shorter sample while a note plays leaves a cursor past the new end; it
// must not read outside the sample.
TEST(NoiseSample, CursorPastAShrunkenSampleRestarts) {
    const SineSlot longer(5000, 100, 48000), shorter(100, 50, 48000);
    NoiseState n;
    n.reset(1);
    play(n, longer.sample(), 0.5f, 1, 10);
    const float y = n.tick(sampleNoise, 20000, shorter.sample(), slot, 0.5f, 1, rate);
    EXPECT_TRUE(std::isfinite(y));
    EXPECT_LT(n.cursor, 100);
}

TEST(NoiseSample, ExtremeInputsStayFiniteAndInsideOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const SineSlot s(3000, 37, 96000);
    for (float v : {nan, inf, -inf, -1.0f, 1e9f}) {
        SCOPED_TRACE(v);
        NoiseState n;
        n.reset(1);
        for (int i = 0; i < 2000; ++i) {
            const float y = n.tick(sampleNoise, v, s.sample(), slot, i % 100 == 0 ? v : 0.5f, v, rate);
            ASSERT_TRUE(std::isfinite(y));
            ASSERT_LE(std::fabs(y), 1);
        }
    }
}

} // namespace
} // namespace vora
