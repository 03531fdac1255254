// Envelope timing, oscillator band-limiting and blending, filter clamps and mode fades, chorus delay.
#include <vora/dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vora {
namespace {

// Sample rate for every test that does not supply its own; at 48000 a time of 0.01 s is 480
// samples, so segment lengths below are seconds times 48000.
constexpr float rate = 48000;

// Deterministic wide-band test signal in -1..1.
std::vector<float> noise(std::size_t n) {
    std::vector<float> out(n);
    // A fixed nonzero seed makes every call return the same sequence, so two filters or choruses
    // fed from it can be compared sample by sample.
    std::uint32_t state = 0x12345678u;
    for (float& x : out) {
        // The 13, 17, 5 shifts are the xorshift32 step; each state depends only on the one before
        // it.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state spans 0 to 2^32 - 1, so dividing by 2^31 gives 0 up to 2 and subtracting one
        // centres it; for example a state of 2^31 gives 0.
        x = static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Envelope

int ticksInStage(Envelope& env, const ADSRSettings& s, int stage) {
    int n = 0;
    // The cap of ten million ticks keeps an envelope stuck in one stage from hanging the test; the
    // count then comes back far from any expected value and fails.
    while (env.stage() == stage && n < 10'000'000) {
        env.tick(s, rate);
        ++n;
    }
    return n;
}

// Linear segments accumulate a float step, so a long segment's edge may land a few samples off.
void expectTicks(int actual, int expected) {
    // The slack grows with the segment: 24000 expected ticks allow 25 either way, 480 allow 1, and
    // an expected 1 must be exact.
    EXPECT_NEAR(actual, expected, expected > 1 ? 1 + expected / 1000 : 0);
}

TEST(Envelope, AttackAndDecayTakeTheirTimeInSamples) {
    struct Case {
        float attack, decay, sustain;
        int attackTicks, decayTicks;
    };
    // Expected ticks are seconds times the rate: 0.5 s gives 24000 and 0.02 s gives 960; a sustain
    // of 1 leaves the decay nothing to cover.
    const Case cases[] = {
        {0.01f, 0.1f, 0.5f, 480, 4800},
        {0.5f, 0.02f, 0.0f, 24000, 960},
        {0, 0, 0.5f, 1, 1},          // a time of 0 is a one-sample segment
        {0.001f, 2.0f, 1.0f, 48, 1}, // nothing to fall: the decay ends at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.attack) + "/" + std::to_string(c.decay) + "/" +
                     std::to_string(c.sustain));
        // The release time plays no part here because the gate stays on through attack and decay.
        const ADSRSettings s{c.attack, c.decay, c.sustain, 0.1f};
        Envelope env;
        env.gate(true);
        // Stage 1 is the attack, 2 the decay and 3 the sustain; the count starts right after the
        // gate, so the first tick belongs to the attack.
        expectTicks(ticksInStage(env, s, 1), c.attackTicks);
        EXPECT_EQ(env.stage(), 2);
        expectTicks(ticksInStage(env, s, 2), c.decayTicks);
        EXPECT_EQ(env.stage(), 3);
        // Exact equality: the decay must finish on the sustain level itself, not merely near it.
        EXPECT_EQ(env.value(), c.sustain);
    }
}

// A block of ticks gives what single ticks give, through every stage and its ends, in blocks
// of any length.
TEST(Envelope, BlockTicksAreSingleTicksBitForBit) {
    const ADSRSettings settings[] = {{0.01f, 0.05f, 0.6f, 0.02f}, {0, 0, 1, 0}, {0.003f, 0.2f, 0, 0.5f}};
    for (const ADSRSettings& s : settings) {
        SCOPED_TRACE(s.attack);
        Envelope single, block;
        single.gate(true);
        block.gate(true);
        // Stretch lengths follow 1, 4, 13, 40, 121, 107, 65, 196 and so on, always between 1 and
        // 257, so block boundaries fall at uneven points in every stage.
        std::size_t length = 1;
        for (int stretch = 0; stretch < 60; ++stretch) {
            // Both envelopes drop the gate at the same sample, so the release and its end at zero
            // are covered by later stretches.
            if (stretch == 30) {
                single.gate(false);
                block.gate(false);
            }
            std::vector<float> expected(length), got(length);
            for (float& v : expected) v = single.tick(s, rate);
            block.tickBlock(s, rate, got.data(), length);
            // memcmp compares raw bytes, so any rounding difference between the block and single
            // paths fails, not only visible ones.
            ASSERT_EQ(std::memcmp(expected.data(), got.data(), length * sizeof(float)), 0) << stretch;
            ASSERT_EQ(single.stage(), block.stage());
            // The stage is checked after each stretch too, so a block that crosses a stage
            // boundary must leave the envelope where single ticks would.
            length = length * 3 % 257 + 1;
        }
    }
}

TEST(Envelope, GateOffWhileIdleStaysIdle) {
    Envelope env;
    env.gate(false);
    EXPECT_FALSE(env.active());
    // An idle envelope ignores the settings it is ticked with: the output stays 0 and the stage
    // stays 0.
    EXPECT_EQ(env.tick({0.01f, 0.1f, 0.5f, 0.1f}, rate), 0.0f);
    EXPECT_EQ(env.stage(), 0);
}

Envelope sustainedAt(const ADSRSettings& s) {
    Envelope env;
    env.gate(true);
    // The bound of 1000 ticks covers the settings used with this helper; an attack of 0.01 s and
    // an instant decay reach sustain after about 481 ticks.
    for (int i = 0; i < 1000 && env.stage() != 3; ++i) env.tick(s, rate);
    return env;
}

TEST(Envelope, ReleaseSlopeIsFixedAtTheFirstReleaseSample) {
    ADSRSettings s{0, 0, 0.8f, 0.1f};
    Envelope env = sustainedAt(s);
    env.gate(false);
    // This single tick after the note-off is where the slope is taken: 0.8 over 0.1 s, that is 0.8
    // per 4800 samples.
    env.tick(s, rate);
    // A release time that ramps after the note-off must not stretch the tail.
    s.release = 2.0f;
    // The one is the tick already made above; the tail must still end at 4800 samples, where the
    // new 2 s release would have stretched it to 96000.
    expectTicks(1 + ticksInStage(env, s, 4), 4800);
    EXPECT_EQ(env.value(), 0.0f);
    EXPECT_FALSE(env.active());
}

TEST(Envelope, RepeatedGateOffDoesNotRestartTheRelease) {
    const ADSRSettings s{0, 0, 0.8f, 0.1f};
    Envelope once = sustainedAt(s);
    // The copy starts from identical state, so any later difference comes only from the extra
    // gate-off.
    Envelope twice = once;
    once.gate(false);
    twice.gate(false);
    for (int i = 0; i < 2000; ++i) {
        once.tick(s, rate);
        twice.tick(s, rate);
    }
    // After 2000 of the 4800 release samples the envelope is still releasing, which the next check
    // confirms.
    twice.gate(false);
    EXPECT_EQ(twice.stage(), 4);
    // Bit-equal outputs show the second gate-off neither restarted the fall from the current level
    // nor changed its slope.
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(once.tick(s, rate), twice.tick(s, rate)) << "sample " << i;
}

TEST(Envelope, RetriggerRisesFromTheCurrentLevel) {
    const ADSRSettings s{0.01f, 0, 0.5f, 0.1f};
    struct Case {
        const char* name;
        int releaseTicks;
    };
    // From sustain 0.5, a 1000-sample release falls about 0.5 × 1000 / 4800 ≈ 0.104, leaving
    // roughly 0.396, well above the 0.1 floor checked below.
    for (const Case& c : {Case{"from sustain", 0}, Case{"from release", 1000}}) {
        SCOPED_TRACE(c.name);
        Envelope env = sustainedAt(s);
        if (c.releaseTicks > 0) env.gate(false);
        for (int i = 0; i < c.releaseTicks; ++i) env.tick(s, rate);
        const float level = env.value();
        ASSERT_GT(level, 0.1f);
        env.gate(true);
        EXPECT_EQ(env.stage(), 1);
        // The attack slope is 1/480 per sample for 0.01 s, added to the held level rather than
        // starting from zero: from sustain, 0.5 becomes about 0.50208.
        EXPECT_NEAR(env.tick(s, rate), level + 1.0f / 480, 1e-6f);
    }
}

// ---------------------------------------------------------------------------------------------
// Oscillator

TEST(Oscillator, PulseHasNoDcOverWholeCycles) {
    for (const float width : {0.5f, 0.2f, 0.8f}) {
        SCOPED_TRACE(width);
        Oscillator osc;
        double sum = 0;
        // At 100 Hz a cycle is 480 samples, so the average runs over whole cycles only; widths 0.2
        // and 0.8 must average out as well as the square wave does.
        const int samples = 480 * 20; // 20 cycles of 100 Hz
        for (int i = 0; i < samples; ++i) sum += osc.tick(Wave::Pulse, 100, width, rate);
        EXPECT_NEAR(sum / samples, 0.0, 2e-3);
    }
}

// Two oscillators given equivalent arguments must play the same samples.
void expectSameSamples(Wave waveA, float hzA, float widthA, Wave waveB, float hzB, float widthB) {
    // Both oscillators start from the same fresh state, so equal output over 2000 samples means
    // both argument sets act the same after limiting.
    Oscillator a, b;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(a.tick(waveA, hzA, widthA, rate), b.tick(waveB, hzB, widthB, rate)) << "sample " << i;
    }
}

TEST(Oscillator, OutOfRangeArgumentsPlayTheirLimits) {
    struct Case {
        const char* name;
        Wave wave;
        float hz, width;
        Wave sameWave;
        float sameHz, sameWidth;
    };
    // The cases pin the limits: width held to 0.05..0.95, any wave number outside the four named
    // ones played as a saw, and frequency capped at 0.45 × 48000 = 21600 Hz.
    const Case cases[] = {
        {"width 0.99 is 0.95", Wave::Pulse, 440, 0.99f, Wave::Pulse, 440, 0.95f},
        {"width 0 is 0.05", Wave::Pulse, 440, 0, Wave::Pulse, 440, 0.05f},
        {"wave 7 is a saw", static_cast<Wave>(7), 440, 0.5f, Wave::Saw, 440, 0.5f},
        {"wave 4 is a saw", static_cast<Wave>(4), 440, 0.5f, Wave::Saw, 440, 0.5f},
        {"negative wave is a saw", static_cast<Wave>(-1), 440, 0.5f, Wave::Saw, 440, 0.5f},
        {"45% of the rate is the top", Wave::Saw, 40000, 0.5f, Wave::Saw, 0.45f * rate, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameSamples(c.wave, c.hz, c.width, c.sameWave, c.sameHz, c.sameWidth);
    }
}

TEST(Oscillator, PhaseAdvanceIsClampedToItsRange) {
    struct Case {
        float hz, advance;
    };
    // The advance is hz divided by the rate, so 480 Hz gives 0.01; 30000 Hz (0.625) is capped at
    // 0.45, and zero, negative and NaN frequencies all give the floor of 1e-7.
    for (const Case& c :
         {Case{0, 1e-7f}, Case{-100, 1e-7f}, Case{NAN, 1e-7f}, Case{480, 0.01f}, Case{30000, 0.45f}}) {
        SCOPED_TRACE(c.hz);
        Oscillator osc;
        osc.tick(Wave::Sine, c.hz, 0.5f, rate);
        EXPECT_FLOAT_EQ(osc.phase(), c.advance);
    }
}

TEST(Oscillator, EveryWaveformPlaysItsFrequency) {
    for (const Wave wave : {Wave::Saw, Wave::Pulse, Wave::Triangle, Wave::Sine}) {
        SCOPED_TRACE(static_cast<int>(wave));
        Oscillator osc;
        int risingCrossings = 0;
        // The first sample is taken before the loop so every comparison has a predecessor; 48000
        // samples is one second, so a 1000 Hz tone should rise through zero about 1000 times.
        float previous = osc.tick(wave, 1000, 0.5f, rate);
        float peak = 0;
        for (int i = 1; i < 48000; ++i) {
            const float x = osc.tick(wave, 1000, 0.5f, rate);
            risingCrossings += previous < 0 && x >= 0;
            peak = std::max(peak, std::fabs(x));
            previous = x;
        }
        EXPECT_NEAR(risingCrossings, 1000, 1);
        // The 1.05 limit leaves a little room above 1 for the band-limited edges.
        EXPECT_LE(peak, 1.05f);
    }
}

TEST(Oscillator, BlendIsTheWeightedSumOfSingleWaveforms) {
    // Weights follow the order of waves below: saw, pulse, triangle, sine.
    const std::array<float, 4> blends[] = {
        {0.5f, 0, 0.5f, 0},
        {0.25f, 0.25f, 0.25f, 0.25f},
        {0, 0.7f, 0, 0.3f},
    };
    const Wave waves[] = {Wave::Saw, Wave::Pulse, Wave::Triangle, Wave::Sine};
    for (const auto& weights : blends) {
        SCOPED_TRACE(testing::PrintToString(weights));
        Oscillator blend;
        std::array<Oscillator, 4> singles;
        // Every oscillator starts at phase 0.3, so the blend and the single waveforms stay in step
        // sample for sample.
        blend.resetPhase(0.3f);
        for (Oscillator& o : singles) o.resetPhase(0.3f);
        for (int i = 0; i < 500; ++i) {
            float expected = 0;
            for (int w = 0; w < 4; ++w) expected += weights[w] * singles[w].tick(waves[w], 997, 0.3f, rate);
            // Near rather than exact equality, since the blend may sum its terms in a different
            // order from this loop.
            ASSERT_NEAR(blend.tickBlend(weights, 997, 0.3f, rate), expected, 1e-5f) << "sample " << i;
        }
    }
}

TEST(Oscillator, ThreeWeightsLeaveTheSineOut) {
    Oscillator three, four;
    const std::array<float, 3> weights3{0.2f, 0.3f, 0.5f};
    const std::array<float, 4> weights4{0.2f, 0.3f, 0.5f, 0};
    for (int i = 0; i < 500; ++i) {
        // The three-weight call must match four weights with a zero sine weight to the bit.
        ASSERT_EQ(three.tickBlend(weights3, 321, 0.4f, rate), four.tickBlend(weights4, 321, 0.4f, rate));
    }
}

TEST(Oscillator, ResetPhaseWrapsIntoOneCycle) {
    struct Case {
        float given, phase;
    };
    // Phases wrap into [0, 1): 5.5 gives 0.5 and -0.25 gives 0.75; in float, -1e-9 plus one rounds
    // to exactly 1, so that case checks the result still comes back as 0, and infinity also gives
    // 0.
    for (const Case& c : {Case{0.25f, 0.25f}, Case{1.0f, 0}, Case{5.5f, 0.5f}, Case{-0.25f, 0.75f},
                          Case{-1e-9f, 0}, Case{INFINITY, 0}}) {
        SCOPED_TRACE(c.given);
        Oscillator osc;
        osc.resetPhase(c.given);
        EXPECT_FLOAT_EQ(osc.phase(), c.phase);
        // After any reset the first saw sample must stay within the normal range.
        EXPECT_LE(std::fabs(osc.tick(Wave::Saw, 440, 0.5f, rate)), 1.05f);
    }
}

// ---------------------------------------------------------------------------------------------
// Filter

TEST(Filter, CutoffIsHeldBetween20HzAnd40PercentOfTheRate) {
    struct Case {
        float rate, cutoff, sameAs;
    };
    // Cutoffs are held to 20 Hz at the low end and 0.4 of the rate at the top: 19200 Hz at 48000
    // and 17640 Hz at 44100.
    const Case cases[] = {{48000, 5, 20}, {48000, -100, 20}, {48000, 30000, 19200}, {44100, 30000, 17640}};
    const std::vector<float> input = noise(2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cutoff) + " Hz at " + std::to_string(c.rate));
        Filter a, b;
        for (std::size_t i = 0; i < input.size(); ++i) {
            ASSERT_EQ(a.tick(input[i], c.cutoff, 0.5f, c.rate, 1, 0),
                      b.tick(input[i], c.sameAs, 0.5f, c.rate, 1, 0))
                << "sample " << i;
        }
    }
}

// Returns the output RMS over the input RMS, measured only on the settled second half of the run.
double sineGain(unsigned mode, float cutoff, float resonance, float hz) {
    Filter filter;
    double in = 0, out = 0;
    for (int i = 0; i < 24000; ++i) {
        // Phase in double: a float phase of thousands of radians would add its own noise.
        const float x =
            static_cast<float>(std::sin(2 * M_PI * std::fmod(hz * i / static_cast<double>(rate), 1.0)));
        const float y = filter.tick(x, cutoff, resonance, rate, mode, 0);
        // 12000 samples is 0.25 s: 25, 250 and 2500 whole cycles of the 100, 1000 and 10000 Hz
        // tones.
        if (i >= 12000) { // settled; a whole number of cycles of every test tone
            in += x * x;
            out += y * y;
        }
    }
    return std::sqrt(out / in);
}

TEST(Filter, ResponsesPassAndStopTheirBands) {
    struct Case {
        unsigned mode;
        float resonance, hz;
        double minGain, maxGain;
    };
    // As these cases pin them, mode 0 is a low-pass, mode 1 a steeper low-pass, mode 2 a high-pass
    // and mode 3 a band-pass, all around a cutoff of 1000 Hz.
    const Case cases[] = {
        // At the cutoff the resonance-free low-pass is 6 dB down (12 dB for two stages); the
        // band-pass peaks there at 1/k, and resonance 1 (k = 0.1) lifts the low-pass to 10.
        {0, 0, 100, 0.98, 1.0},  {0, 0, 1000, 0.49, 0.51}, {0, 0, 10000, 0, 0.008},
        {0, 1, 1000, 9.5, 10.5}, {1, 0, 100, 0.97, 1.0},   {1, 0, 1000, 0.245, 0.255},
        {1, 0, 10000, 0, 1e-4},  {2, 0, 100, 0, 0.011},    {2, 0, 10000, 0.98, 1.0},
        {3, 0, 100, 0, 0.11},    {3, 0, 1000, 0.49, 0.51}, {3, 0, 10000, 0, 0.09},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " resonance " + std::to_string(c.resonance) + " at " +
                     std::to_string(c.hz) + " Hz");
        const double gain = sineGain(c.mode, 1000, c.resonance, c.hz);
        EXPECT_GE(gain, c.minGain);
        EXPECT_LE(gain, c.maxGain);
    }
}

// A switching filter and one reference filter per mode, all fed the same signal, so the
// references show each pure response of the switching filter's own state.
struct FilterRig {
    // Silence leaves the states at zero but lets each reference finish its own fade from mode 0.
    explicit FilterRig(float sampleRate) : rate(sampleRate) {
        // 0.005 × rate + 1 ticks cover one 5 ms fade, for example 241 ticks at 48000 and 2 at 100
        // Hz.
        for (int i = 0; i < 0.005f * rate + 1; ++i) tick(0, 0);
    }

    Filter switching;
    std::array<Filter, 4> reference;
    std::array<float, 4> pure{};
    float rate;

    float tick(float x, unsigned mode) {
        // Cutoff and resonance here must match the switching filter's call exactly, or the
        // references would not share its state.
        for (unsigned m = 0; m < 4; ++m) pure[m] = reference[m].tick(x, 1200, 0.4f, rate, m, 0);
        return switching.tick(x, 1200, 0.4f, rate, mode, 0);
    }
};

TEST(Filter, ModeChangeCrossFadesLinearlyOverFiveMilliseconds) {
    struct Case {
        float rate;
        int fade;
    };
    // The fade length is 5 ms of samples: 240 at 48000, 220 (not 221) at 44100, and at least one
    // sample when 5 ms is half a sample, as at 100 Hz.
    for (const Case& c : {Case{48000, 240}, Case{44100, 220}, Case{100, 1}}) {
        SCOPED_TRACE(c.rate);
        FilterRig rig(c.rate);
        const std::vector<float> input = noise(static_cast<std::size_t>(c.fade) + 400);
        std::size_t i = 0;
        // Before any change the switching filter must equal the mode-0 reference to the bit.
        for (; i < 100; ++i) ASSERT_EQ(rig.tick(input[i], 0), rig.pure[0]);
        for (int j = 1; j <= c.fade; ++i, ++j) {
            const float out = rig.tick(input[i], 2);
            const float t = static_cast<float>(j) / static_cast<float>(c.fade);
            // The weight rises by 1/fade each sample; at 48000, sample 60 gives t = 0.25, three
            // quarters low-pass and one quarter high-pass.
            ASSERT_NEAR(out, (1 - t) * rig.pure[0] + t * rig.pure[2], 1e-5f) << "fade sample " << j;
            if (j == c.fade) { EXPECT_EQ(out, rig.pure[2]) << "the fade ends exactly on the new response"; }
        }
        for (; i < input.size(); ++i) ASSERT_EQ(rig.tick(input[i], 2), rig.pure[2]) << "sample " << i;
    }
}

TEST(Filter, SecondModeChangeRestartsTheFadeFromTheCurrentWeights) {
    FilterRig rig(48000);
    const std::vector<float> input = noise(1000);
    std::size_t i = 0;
    for (; i < 100; ++i) rig.tick(input[i], 0);
    // 120 of the 240 fade samples leave the low-pass and high-pass weighted one half each.
    for (int j = 0; j < 120; ++i, ++j) rig.tick(input[i], 2); // halfway to high-pass
    for (int j = 1; j <= 240; ++i, ++j) {
        const float out = rig.tick(input[i], 3);
        const float t = static_cast<float>(j) / 240;
        // The half-and-half mix fades out linearly as a whole while mode 3 fades in over a full
        // 240 samples.
        const float expected = (1 - t) * 0.5f * (rig.pure[0] + rig.pure[2]) + t * rig.pure[3];
        ASSERT_NEAR(out, expected, 1e-5f) << "fade sample " << j;
    }
    for (; i < input.size(); ++i) ASSERT_EQ(rig.tick(input[i], 3), rig.pure[3]);
}

TEST(Filter, UnknownModeKeepsTheCurrentOne) {
    FilterRig rig(48000);
    const std::vector<float> input = noise(1000);
    // Modes 7 and 4 lie outside 0..3; the rig starts in mode 0, so 7 plays the low-pass, and after
    // 300 samples of mode 2, longer than the 240-sample fade, 4 plays the high-pass.
    for (std::size_t i = 0; i < 500; ++i) ASSERT_EQ(rig.tick(input[i], 7), rig.pure[0]);
    for (std::size_t i = 500; i < 800; ++i) rig.tick(input[i], 2);
    for (std::size_t i = 800; i < 1000; ++i) ASSERT_EQ(rig.tick(input[i], 4), rig.pure[2]);
}

// ---------------------------------------------------------------------------------------------
// Chorus

// Feeding the sample index as the signal makes every read reveal its own delay: with mix 1 the
// output is x/2 + (x - delay)/2.
TEST(Chorus, DefaultDepthSwingsTheDelayBetween11And17Ms) {
    Chorus chorus;
    const float speed = 0.32f, depth = 0.003f, width = 0.25f;
    float minDelay = 1e9f, maxDelay = 0, firstLeft = 0, firstRight = 0;
    // One LFO period is 48000 / 0.32 = 150000 samples; one more makes sure the measured window
    // spans a whole sweep.
    const int cycle = static_cast<int>(rate / speed) + 1;
    // Measuring starts at sample 1000, past the longest delay of 816 samples, so every read lands
    // on samples already written.
    for (int i = 0; i < 1000 + cycle; ++i) {
        float left, right;
        const float x = static_cast<float>(i);
        chorus.tick(x, 1, rate, left, right, speed, depth, width);
        const float delayLeft = 2 * (x - left);
        if (i == 1000) {
            firstLeft = delayLeft;
            firstRight = 2 * (x - right);
        }
        if (i >= 1000) {
            minDelay = std::min(minDelay, delayLeft);
            maxDelay = std::max(maxDelay, delayLeft);
        }
    }
    // The centre of 672 samples (14 ms) swings by depth × rate = 144 samples either way: 528 to
    // 816.
    EXPECT_NEAR(minDelay, 0.011f * rate, 0.5f);
    EXPECT_NEAR(maxDelay, 0.017f * rate, 0.5f);
    // At 1000 samples the LFO has barely moved from phase 0: the left channel sits near the
    // 14 ms centre and the right one, a quarter cycle ahead, near the top of the swing.
    EXPECT_NEAR(firstLeft, 0.014f * rate + depth * rate * std::sin(2 * pi * speed * 1000 / rate), 0.5f);
    EXPECT_NEAR(firstRight, 0.017f * rate, 0.5f);
}

TEST(Chorus, ReadReturnsTheSampleThatManyTicksBack) {
    Chorus chorus;
    for (int i = 0; i < 100; ++i) {
        float left, right;
        // Mix, speed, depth and width of zero make these ticks simply fill the ring with the
        // index.
        chorus.tick(static_cast<float>(i), 0, rate, left, right, 0, 0, 0);
    }
    EXPECT_EQ(chorus.read(1), 99.0f);
    EXPECT_EQ(chorus.read(10), 90.0f);
    // A fractional delay blends the two neighbouring samples linearly: 10.25 back lies a quarter
    // of the way from 90 to 89.
    EXPECT_FLOAT_EQ(chorus.read(10.25f), 89.75f);
    chorus.reset();
    // Reset clears the stored history, so even the latest slot reads 0.
    EXPECT_EQ(chorus.read(1), 0.0f);
}

// The silent block form is what ticking silence gives, to the bit: while the ring still holds
// sound, once all of it is silence, and without delayed copies, stretch after stretch.
TEST(Chorus, SilenceIsTickingZerosBitForBit) {
    for (float mix : {0.0f, 0.6f, 1.0f}) {
        SCOPED_TRACE(mix);
        Chorus ticked, blocked;
        // Both choruses take the same 3000 samples of warm-up, so their rings and sweeps match
        // before the silent stretches.
        for (Chorus* c : {&ticked, &blocked}) {
            for (int i = 0; i < 3000; ++i) {
                float left, right;
                c->tick(std::sin(0.01f * static_cast<float>(i)), mix, rate, left, right, 0.7f, 0.003f, 0.25f);
            }
        }
        for (std::size_t stretch : {std::size_t{1}, std::size_t{256}, std::size_t{5000}, std::size_t{4000},
                                    std::size_t{256}, std::size_t{77}}) {
            // Output frames are interleaved: left at 2f and right at 2f + 1.
            std::vector<float> expected(2 * stretch), got(2 * stretch);
            for (std::size_t f = 0; f < stretch; ++f)
                ticked.tick(0.0f, mix, rate, expected[2 * f], expected[2 * f + 1], 0.7f, 0.003f, 0.25f);
            blocked.silence(got.data(), stretch, mix, rate, 0.7f, 0.003f, 0.25f);
            ASSERT_EQ(std::memcmp(expected.data(), got.data(), expected.size() * sizeof(float)), 0)
                << stretch;
        }
        // The sweep and the ring moved alike: the next sound comes out the same.
        for (int i = 0; i < 2000; ++i) {
            float l1, r1, l2, r2;
            ticked.tick(0.5f, mix, rate, l1, r1, 0.7f, 0.003f, 0.25f);
            blocked.tick(0.5f, mix, rate, l2, r2, 0.7f, 0.003f, 0.25f);
            ASSERT_EQ(l1, l2);
            ASSERT_EQ(r1, r2);
        }
    }
}

// The block form is what ticking gives, to the bit, whether its frames go four at a time or one
// by one: delays that reach back under four samples (depth beyond the base delay), delays held at
// the ring's end (a rate far above the ring), no delayed copies, and stretches of every length.
TEST(Chorus, ProcessIsTickingBitForBit) {
    struct Case {
        const char* name;
        float mix, rate, speed, depth, width;
    };
    // A depth of 0.02 s exceeds the chorus's own base delay, a rate of 700000 pushes delays to the
    // ring's end, and the NaN case must still match to the bit.
    const Case cases[] = {
        {"default sweep", 0.6f, rate, 0.7f, 0.003f, 0.25f},
        {"through zero delay", 1.0f, rate, 40.0f, 0.02f, 0.5f},
        {"at the ring's end", 0.5f, 700000.0f, 3.0f, 0.001f, 0.1f},
        {"no delayed copies", 0.0f, rate, 0.7f, 0.003f, 0.25f},
        {"not a number", NAN, rate, 0.7f, NAN, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chorus ticked, blocked;
        const std::vector<float> input = noise(12000);
        std::size_t at = 0;
        // The stretches add up to 8440 frames, within the 12000 noise samples, and most are not
        // multiples of four.
        for (std::size_t stretch : {std::size_t{1}, std::size_t{256}, std::size_t{3}, std::size_t{4097},
                                    std::size_t{6}, std::size_t{4000}, std::size_t{77}}) {
            std::vector<float> expected(2 * stretch), got(2 * stretch);
            for (std::size_t f = 0; f < stretch; ++f)
                ticked.tick(input[at + f], c.mix, c.rate, expected[2 * f], expected[2 * f + 1], c.speed,
                            c.depth, c.width);
            // process reads mono input and writes interleaved stereo, matching the tick loop's
            // layout above.
            blocked.process(input.data() + at, got.data(), stretch, c.mix, c.rate, c.speed, c.depth, c.width);
            ASSERT_EQ(std::memcmp(expected.data(), got.data(), expected.size() * sizeof(float)), 0)
                << stretch;
            at += stretch;
        }
    }
}

TEST(Chorus, DelaysOutsideTheRingStayBounded) {
    struct Case {
        const char* name;
        float depth;
        float delay;
    };
    const Case cases[] = {
        {"deeper than the ring", 1.0f, 1e6f}, {"negative", -1.0f, -50}, {"not a number", NAN, NAN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chorus chorus;
        const std::vector<float> input = noise(20000);
        for (const float x : input) {
            float left, right;
            // With mix 1 each output is half the input plus half a delayed sample, so staying
            // within 1 shows every read still returns a value in range even with these depths.
            chorus.tick(x, 1, rate, left, right, 3, c.depth, 0.25f);
            ASSERT_LE(std::fabs(left), 1.0f);
            ASSERT_LE(std::fabs(right), 1.0f);
        }
        // A direct read at an out-of-range or NaN delay must also return a value within 1.
        EXPECT_LE(std::fabs(chorus.read(c.delay)), 1.0f);
    }
}

} // namespace
} // namespace vora
