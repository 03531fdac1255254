// The hybrid oscillator's analog source (unison, stereo spread, sub-sample hard sync), its
// wavetable source (bend, warps, level guard, bank fade) and the per-note start phases.
#include <vora/hybrid_oscillator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace vora {
namespace {

constexpr float rate = 48000;
const std::array<float, 4> sine{0, 0, 0, 1};
const std::array<float, 4> saw{1, 0, 0, 0};

float cents(float c) { return std::exp2(c / 1200); }

// Unison voices sound at the detuned pitches, their difference forms the side signal.
TEST(HybridSourceAnalog, UnisonPlaysDetunedVoices) {
    struct Case {
        float unison;
        std::vector<float> detunes; // cents of the main oscillator, then unison 0, unison 1
    };
    const Case cases[] = {
        {1, {0}},          {2, {12, -12}},    {2.9f, {12, -12}}, // read as an integer
        {3, {0, -12, 12}}, {7, {0, -12, 12}},                    // more than three acts as three
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("unison " + std::to_string(c.unison));
        HybridOscillator osc;
        osc.unison = c.unison;
        osc.unisonDetune = 12;
        osc.stereo = 0.6f;
        HybridOscState s;
        startPhases(s, 0.1f, 1);
        std::vector<Oscillator> reference(c.detunes.size());
        reference[0].resetPhase(0.1f);
        if (reference.size() > 1) reference[1].resetPhase(0.27f);
        if (reference.size() > 2) reference[2].resetPhase(0.44f);
        for (int n = 0; n < 1000; ++n) {
            const HybridAnalogOut o = hybridAnalog(s, osc, osc, sine, 330, 0.5f, rate);
            std::vector<float> v;
            for (std::size_t i = 0; i < reference.size(); ++i) {
                v.push_back(reference[i].tickBlend(sine, 330 * cents(c.detunes[i]), 0.5f, rate));
            }
            float out = 0;
            for (float x : v) out += x;
            out /= static_cast<float>(v.size());
            const float side = v.size() == 1   ? 0
                               : v.size() == 2 ? (v[1] - v[0]) * 0.6f / 2
                                               : (v[2] - v[1]) * 0.6f / 3;
            ASSERT_NEAR(o.out, out, 1e-5) << "sample " << n;
            ASSERT_NEAR(o.side, side, 1e-5) << "sample " << n;
        }
    }
}

// Every one of A's wraps restarts B at the sub-sample point where A wrapped, scaled to B's own
// increment, whatever the two pitches.
TEST(HybridSourceAnalog, SyncResetsAtTheMastersSubSamplePosition) {
    HybridOscillator osc;
    for (float ratio : {1.0f, 2.9966f}) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        HybridOscState a, b;
        startPhases(a, 0.3f, 1);
        startPhases(b, 0.3f, 1);
        const float fa = 97, fb = 97 * ratio;
        int wraps = 0;
        for (int n = 0; n < 5000; ++n) {
            const HybridAnalogOut oa = hybridAnalog(a, osc, osc, saw, fa, 0.5f, rate);
            hybridAnalog(b, osc, osc, saw, fb, 0.5f, rate, oa.wrapped ? oa.wrapFraction : -1);
            if (!oa.wrapped) continue;
            ++wraps;
            ASSERT_GE(oa.wrapFraction, 0);
            ASSERT_LT(oa.wrapFraction, 1);
            // Reset to r x its own increment, then ticked once.
            const float inc = fb / rate;
            EXPECT_NEAR(b.analog.phase(), oa.wrapFraction * inc + inc, 1e-6) << "sample " << n;
        }
        EXPECT_EQ(wraps, 10); // 97 Hz for 5000 samples
    }
}

// ---------------------------------------------------------------------------------------------
// Wavetable

// Sample s of every frame at level L holds s / 512 + 10 L: the result tells the warped phase and
// the level the guard chose.
class HybridSourceWavetable : public ::testing::Test {
  protected:
    void SetUp() override {
        for (unsigned l = 0; l < Wavetable::levels; ++l) {
            for (unsigned f = 0; f < Wavetable::frames; ++f) {
                for (unsigned i = 0; i < Wavetable::size; ++i) {
                    ramp->data[(l * Wavetable::frames + f) * Wavetable::size + i] =
                        static_cast<float>(i) / Wavetable::size + 10.0f * l;
                }
            }
        }
    }
    std::unique_ptr<Wavetable> ramp = std::make_unique<Wavetable>();
};

TEST_F(HybridSourceWavetable, BendAndWarpMoveThePhase) {
    struct Case {
        const char* name;
        float bend, warpMode, warp, phase, expected;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0.7f, 0.3f, 0.3f},
        {"bend up", 1, 0, 0, 0.5f, 0.75f},
        {"bend down", -1, 0, 0, 0.5f, 0.25f},
        {"pivot at 0.95", 0, 1, 1, 0.475f, 0.25f},
        {"pivot, second half", 0, 1, 1, 0.975f, 0.75f},
        {"pivot without amount", 0, 1, 0, 0.3f, 0.3f},
        {"mirror x4, rising", 0, 2, 1, 0.125f, 0.5f},
        {"mirror x4, past the top", 0, 2, 1, 0.3f, 0.8f},
        {"mirror x4, falling", 0, 2, 1, 0.375f, 0.5f},
        {"sine bend", 0, 3, 1, 0.25f, 0.39f},
        {"sine bend, mode 4", 0, 4, 0.5f, 0.25f, 0.32f},
        {"negative amount is none", 0, 2, -1, 0.3f, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HybridOscillator osc;
        osc.wtBend = c.bend;
        osc.warpMode = c.warpMode;
        HybridOscState s;
        s.wt = c.phase;
        // 1 Hz: level 0 whatever the guard.
        const float y = hybridWavetable(s, osc, osc, *ramp, nullptr, 1, c.warp, 0, 1, rate);
        EXPECT_NEAR(y, c.expected, 1e-4);
    }
}

// The level is chosen for the frequency times (|bend| + 1) times the warp's guard.
TEST_F(HybridSourceWavetable, GuardRaisesTheLevelFrequency) {
    struct Case {
        const char* name;
        float bend, warpMode, warp;
        float levelHz; // the frequency the sampler should see for a 200 Hz note
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 200},
        {"bend", -0.5f, 0, 0, 300},
        {"pivot", 0, 1, 0.5f, 200 / (1 - 0.45f)},
        {"mirror", 0, 2, 1, 800},
        {"sine bend", 0, 3, 0.5f, 200 * 1.44f},
        {"mode 4", 0, 4, 0.5f, 200},
        {"mirror and bend", 1, 2, 0.5f, 2 * 2.5f * 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HybridOscillator osc;
        osc.wtBend = c.bend;
        osc.warpMode = c.warpMode;
        HybridOscState s;
        const float y = hybridWavetable(s, osc, osc, *ramp, nullptr, 1, c.warp, 0, 200, rate);
        // At phase 0 every warp reads sample 0, so only the level mix remains.
        EXPECT_NEAR(y, sampleWavetable(*ramp, 0, 0, c.levelHz, rate), 1e-4);
        EXPECT_NEAR(s.wt, 200 / rate, 1e-7);
    }
}

TEST_F(HybridSourceWavetable, BankChangeCrossFadesFromThePreviousTable) {
    HybridOscillator osc;
    HybridOscState s;
    s.wt = 0.25f;
    const float y = hybridWavetable(s, osc, osc, *builtinWavetable(), ramp.get(), 0.25f, 0, 0, 1, rate);
    EXPECT_NEAR(y, 0.25f * 0.9f + 0.75f * 0.25f, 1e-4); // sine peak of frame 0; the ramp at 0.25
    s.wt = 0.25f;
    EXPECT_NEAR(hybridWavetable(s, osc, osc, *builtinWavetable(), ramp.get(), 1, 0, 0, 1, rate), 0.9f, 1e-4);
}

// ---------------------------------------------------------------------------------------------
// Note start

TEST(HybridSourceStart, PhaseAndSeedFollowTheNoteHash) {
    // Without spread the phase is the set phase; the same note and age always start alike.
    EXPECT_NEAR(hybridStart(12345, 60, 1, 90, 0).phase, 0.25f, 1e-7);
    EXPECT_NEAR(hybridStart(12345, 60, 1, 450, 0).phase, 0.25f, 1e-6);
    const HybridStart a = hybridStart(77, 64, 2, 0, 1), b = hybridStart(77, 64, 2, 0, 1);
    EXPECT_EQ(a.phase, b.phase);
    EXPECT_EQ(a.seed, b.seed);
    // Oscillators and notes spread differently, always inside one cycle.
    EXPECT_NE(hybridStart(77, 64, 0, 0, 1).phase, a.phase);
    EXPECT_NE(hybridStart(78, 64, 2, 0, 1).phase, a.phase);
    for (std::uint64_t age = 0; age < 200; ++age) {
        const HybridStart h = hybridStart(age, static_cast<int>(age % 128), age % 3, 359, 1);
        ASSERT_GE(h.phase, 0);
        ASSERT_LT(h.phase, 1);
        ASSERT_NE(h.seed, 0u);
    }
    // The hash of oscillator A's first note at age 0 is 0; xorshift needs a non-zero seed.
    EXPECT_EQ(hybridStart(0, 0, 0, 0, 1).seed, 1u);
}

TEST(HybridSourceStart, StartPhasesSetsEverySource) {
    HybridOscState s;
    startPhases(s, 0.9f, 0);
    EXPECT_TRUE(s.initialized);
    EXPECT_FLOAT_EQ(s.analog.phase(), 0.9f);
    EXPECT_NEAR(s.unison[0].phase(), 0.07f, 1e-6); // one cycle wrapped away
    EXPECT_NEAR(s.unison[1].phase(), 0.24f, 1e-6);
    for (float p : s.phase) EXPECT_FLOAT_EQ(p, 0.9f);
    for (float p : s.operatorPhase) EXPECT_FLOAT_EQ(p, 0.9f);
    EXPECT_FLOAT_EQ(s.wt, 0.9f);
    EXPECT_FLOAT_EQ(s.grain.scan, 0.9f);
    EXPECT_EQ(s.grain.seed, 1u);
    EXPECT_NEAR(s.additive.sine[2], std::sin(2 * pi * 3 * 0.9f), 1e-5);
    EXPECT_NEAR(s.pluck.cosine[0], std::cos(2 * pi * 0.9f), 1e-5);
}

} // namespace
} // namespace vora
