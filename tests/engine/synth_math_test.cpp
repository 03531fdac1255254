// The fast exp2, tanh, sine and filter coefficients that the voices use per sample: accurate
// across their whole range, exact where exactness is heard (silence stays 0, unity gain stays 1)
// and never non-finite.
#include <vora/dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vora {
namespace {

TEST(SynthFastMath, Exp2IsAccurateAndExactAtZero) {
    double worst = 0;
    for (int i = -400000; i <= 400000; ++i) {
        const float x = static_cast<float>(i) * 1e-4f; // -40 .. 40
        worst = std::max(worst, std::fabs(fastExp2(x) / std::exp2(static_cast<double>(x)) - 1));
    }
    EXPECT_LT(worst, 3e-7);
    EXPECT_EQ(fastExp2(0), 1.0f);
    EXPECT_EQ(fastExp2(-0.0f), 1.0f);
}

TEST(SynthFastMath, Exp2StaysFiniteForAnyInput) {
    for (float x : {200.0f, -200.0f, std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(x);
        const float y = fastExp2(x);
        EXPECT_TRUE(std::isfinite(y));
        EXPECT_GT(y, 0);
    }
}

TEST(SynthFastMath, TanhIsAccurateOddAndZeroAtZero) {
    double worstAbsolute = 0;
    for (int i = -200000; i <= 200000; ++i) {
        const float x = static_cast<float>(i) * 1e-4f; // -20 .. 20
        const double exact = std::tanh(static_cast<double>(x));
        worstAbsolute = std::max(worstAbsolute, std::fabs(fastTanh(x) - exact));
        if (std::fabs(exact) > 1e-3) { ASSERT_LT(std::fabs(fastTanh(x) / exact - 1), 2e-6) << x; }
        ASSERT_EQ(fastTanh(-x), -fastTanh(x));
        ASSERT_LE(std::fabs(fastTanh(x)), 1.0f);
    }
    EXPECT_LT(worstAbsolute, 3e-7);
    EXPECT_EQ(fastTanh(0), 0.0f);
    EXPECT_EQ(fastTanh(1e-30f), 1e-30f);
    EXPECT_EQ(fastTanh(std::numeric_limits<float>::infinity()), 1.0f);
}

TEST(SynthFastMath, SineOfACycleIsAccurate) {
    double worst = 0;
    for (int i = 0; i < 1000000; ++i) {
        const float phase = static_cast<float>(i) * 1e-6f;
        worst = std::max(worst, std::fabs(sinCycle(phase) - std::sin(2 * M_PI * static_cast<double>(phase))));
    }
    EXPECT_LT(worst, 3e-7);
    EXPECT_EQ(sinCycle(0), 0.0f);
}

// The FM operators take the sine of phase plus modulation, which lands anywhere in a few dozen
// cycles either side of 0: the sweep covers -40..40 cycles, densest where a phase lives.
TEST(SynthFastMath, SineOfAnyTurnIsAccurateOddAndExactAtHalfCycles) {
    struct Range {
        double from, to;
        int steps;
    };
    const Range ranges[] = {{-1, 1, 4000000}, {-40, 40, 4000000}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.from);
        double worst = 0;
        for (int i = 0; i <= r.steps; ++i) {
            const auto x = static_cast<float>(r.from + (r.to - r.from) * i / r.steps);
            const double exact = std::sin(2 * M_PI * static_cast<double>(x));
            worst = std::max(worst, std::fabs(sinTurn(x) - exact));
            ASSERT_EQ(sinTurn(-x), -sinTurn(x)) << x;
        }
        EXPECT_LT(worst, 2.5e-7);
    }
    for (int k = -80; k <= 80; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::fabs(sinTurn(0.5f * static_cast<float>(k))), 0.0f);
        EXPECT_NEAR(sinTurn(0.5f * static_cast<float>(k) + 0.25f), k % 2 == 0 ? 1 : -1, 1e-7);
    }
    EXPECT_TRUE(std::isnan(sinTurn(std::numeric_limits<float>::quiet_NaN())));
}

// g = tan(pi f / rate) and a = 1 / (1 + g (g + k)) from one shared division.
TEST(SynthFastMath, FilterCoefficientsMatchTheirDefinition) {
    constexpr float rate = 48000;
    for (float cutoff = 20; cutoff <= 0.4f * rate; cutoff *= 1.01f) {
        for (float resonance : {0.0f, 0.5f, 1.0f}) {
            const Filter::Coefficients c = Filter::coefficients(cutoff, resonance, rate);
            const double g = std::tan(M_PI * cutoff / rate);
            const double k = 2 - 1.9 * resonance;
            ASSERT_NEAR(c.g / g, 1, 1e-5) << cutoff;
            ASSERT_NEAR(c.k, k, 1e-6);
            ASSERT_NEAR(c.a * (1 + g * (g + k)), 1, 1e-5) << cutoff;
        }
    }
}

} // namespace
} // namespace vora
