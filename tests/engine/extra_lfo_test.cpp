// Motion shapes, the curve of LFO 4 and the 1 ms output smoothing of both extra LFOs.
#include <vora/extra_lfo.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace vora {
namespace {

constexpr float rate = 48000;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// After one time constant (48 samples at 48 kHz) a step has covered 1 - (1 - 1/48)^48 of its way.
const float oneMillisecond = 1 - std::pow(1 - 1 / 48.0f, 48.0f);

struct MotionCase {
    unsigned shape;
    float phase;
    float morph;
    float expected;
};

TEST(ExtraLfo, MotionShapesAtChosenPhases) {
    const MotionCase cases[] = {
        {0, 0.25f, 0.5f, 1},
        {1, 0, 0.5f, -1},
        {1, 0.5f, 0.5f, 1},
        {1, 0.25f, 0.5f, 0},
        {2, 0.75f, 0.5f, 0.5f},
        {3, 0.25f, 0.5f, 1},
        {3, 0.75f, 0.5f, -1},
        {4, 0.3f, 0.5f, -0.2f},  // third step of the pattern
        {4, 0.99f, 0.5f, -0.4f}, // last step
        {5, 0, 0.5f, -1},
        {5, 0.5f, 0.5f, 1 / 7.0f},
        {5, 0.99f, 0.5f, 1},
        {6, 0, 0.5f, 1},
        {6, 0.99f, 0.5f, -1},
        {7, 1 / 16.0f, 0.5f, -1}, // lowest step at the peak of its pulse
        {7, 15 / 16.0f, 0.5f, 1},
        {8, 0, 0.5f, -1},
        {8, 0.125f, 0.5f, 0.8125f}, // first bounce peak, decayed by 0.75 * 0.125
        {9, 0.02f, 0.5f, 1},
        {9, 0.05f, 0.5f, -1},
        {9, 0.8f, 0.5f, 1}, // the last pulse is wider (0.39 of its quarter)
        {9, 0.9f, 0.5f, -1},
        {10, 0, 0.5f, 0},
        {10, 0.25f, 0.5f, std::cos(0.8f)},
        {11, 0, 0.5f, -1},
        {11, 0.375f, 0.5f, -0.5f},
        {11, 0.75f, 0.5f, 1},
        {11, 0.875f, 0.5f, 0},
        {12, 0, 0.5f, -0.75f},
        {12, 1 / 16.0f, 0.5f, -0.175f},  // halfway between the first two pattern values
        {12, 15 / 16.0f, 0.5f, -0.575f}, // the last step glides back to the first
        {13, 0.25f, 0.5f, 1},
        {99, 0.25f, 0.5f, 1},
        // Only the fractional part of the phase counts.
        {2, 1.25f, 0.5f, -0.5f},
        {2, -0.25f, 0.5f, 0.5f},
        {5, nan, 0.5f, -1},
        // Morph moves the midpoint (a = 0.5) from phase 0.1 (morph 0) to 0.9 (morph 1).
        {2, 0.1f, 0, 0},
        {2, 0.05f, 0, -0.5f},
        {2, 0.55f, 0, 0.5f},
        {2, 0.9f, 1, 0},
        {3, 0.09f, 0, 1},
        {3, 0.11f, 0, -1},
        {3, 0.89f, 1, 1},
        {3, 0.91f, 1, -1},
        // Morph outside 0..1 acts as its nearest end.
        {2, 0.1f, -3, 0},
        {2, 0.9f, 7, 0},
        {2, 0.1f, nan, 0},
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE("shape " + std::to_string(c.shape) + " phase " + std::to_string(c.phase) + " morph " +
                     std::to_string(c.morph));
        EXPECT_NEAR(motionWave(c.shape, c.phase, c.morph), c.expected, 1e-5f);
    }
}

TEST(ExtraLfo, MotionShapesStayInRange) {
    const float phases[] = {0, 1e-7f, 0.4999999f, 0.5f, 0.9999999f, 1, -1e-9f, 123.456f, -7.3f, nan};
    const float morphs[] = {0, 0.13f, 0.5f, 0.77f, 1, nan};
    for (unsigned shape = 0; shape < 14; ++shape) {
        for (float morph : morphs) {
            for (int i = 0; i < 2000; ++i) {
                const float value = motionWave(shape, static_cast<float>(i) / 2000, morph);
                ASSERT_TRUE(std::isfinite(value)) << shape;
                ASSERT_LE(std::fabs(value), 1.00001f) << shape << " at " << i;
            }
            for (float phase : phases) {
                const float value = motionWave(shape, phase, morph);
                ASSERT_TRUE(std::isfinite(value)) << shape << " at " << phase;
                ASSERT_LE(std::fabs(value), 1.00001f) << shape << " at " << phase;
            }
        }
    }
}

// A rate whose phase step (2^-16 of a cycle) is exact in float, so that edges fall on known
// samples: half a cycle is 32768 samples, a segment of LFO 4 is 4096.
constexpr float exactHz = rate / 65536;

// LFO 2 playing the square: a +-1 square whose edges follow a 1 ms time constant.
TEST(ExtraLfo, SquareEdgesAreSmoothedOverOneMillisecond) {
    ExtraLfo lfo;
    float value = 0;
    for (int i = 0; i < 48; ++i) value = lfo.tick(3, exactHz, 0.5f, rate);
    EXPECT_NEAR(value, oneMillisecond, 1e-4f);
    for (int i = 48; i < 32768; ++i) value = lfo.tick(3, exactHz, 0.5f, rate);
    EXPECT_NEAR(value, 1, 1e-5f);
    for (int i = 0; i < 48; ++i) value = lfo.tick(3, exactHz, 0.5f, rate);
    EXPECT_NEAR(value, 1 - 2 * oneMillisecond, 1e-4f);
    EXPECT_FLOAT_EQ(lfo.phase(), (32768 + 48) / 65536.0f);
}

TEST(ExtraLfo, LowRatesFollowAtOnce) {
    ExtraLfo lfo;
    EXPECT_FLOAT_EQ(lfo.tick(3, 1, 0.5f, 500), 1); // k = min(1000 / 500, 1)
}

TEST(ExtraLfo, PhaseWrapsAndResets) {
    ExtraLfo lfo;
    lfo.setPhase(0.95f);
    lfo.tick(0, 4800, 0.5f, rate); // a tenth of a cycle per sample
    EXPECT_NEAR(lfo.phase(), 0.05f, 1e-5f);
    lfo.tick(0, 12 * rate, 0.5f, rate); // twelve cycles in one sample stay in range
    EXPECT_NEAR(lfo.phase(), 0.05f, 1e-4f);
    lfo.setPhase(-0.25f);
    EXPECT_FLOAT_EQ(lfo.phase(), 0.75f);
    lfo.setPhase(nan);
    EXPECT_EQ(lfo.phase(), 0);

    lfo.setPhase(0.25f);
    lfo.tick(0, 1, 0.5f, rate);
    EXPECT_GT(lfo.value(), 0);
    lfo.reset();
    EXPECT_EQ(lfo.phase(), 0);
    EXPECT_EQ(lfo.value(), 0);
}

// ---------------------------------------------------------------------------------------------
// LFO 4

struct Curve {
    std::array<float, 16> points{};
    std::array<float, 16> curves{};
    std::array<unsigned, 16> steps{};
};

// A single rising segment from -1 to 1 at the start of the cycle.
Curve risingSegment(float curvature) {
    Curve c;
    c.points.fill(-1);
    c.points[1] = 1;
    c.curves[0] = curvature;
    return c;
}

TEST(CurveLfo, CurvatureBendsSegmentsButKeepsTheirEnds) {
    struct Case {
        float curvature;
        float middle; // value at the segment's midpoint
    };
    const Case cases[] = {
        {0, 0},
        {1, -0.8f},        // s = 0.5 / (1 + 8 * 0.5)
        {-1, 0.8f},        // s = 1 - 0.5 / (1 + 8 * 0.5)
        {0.5f, -2 / 3.0f}, // s = 0.5 / (1 + 4 * 0.5)
        {-0.5f, 2 / 3.0f}, // mirror of the above
        {5, -0.8f},        // beyond +-1 the bend stays at its maximum
        {-5, 0.8f},
    };
    const float segment = 1 / 16.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE("curvature " + std::to_string(c.curvature));
        const Curve curve = risingSegment(c.curvature);
        EXPECT_FLOAT_EQ(curveWave(curve.points, curve.curves, curve.steps, 0), -1);
        EXPECT_NEAR(curveWave(curve.points, curve.curves, curve.steps, segment * 0.5f), c.middle, 1e-5f);
        EXPECT_NEAR(curveWave(curve.points, curve.curves, curve.steps, segment * 0.99999f), 1, 1e-3f);
        EXPECT_FLOAT_EQ(curveWave(curve.points, curve.curves, curve.steps, segment), 1);
    }
}

TEST(CurveLfo, LastSegmentRunsBackToTheFirstPoint) {
    Curve c;
    c.points.fill(0);
    c.points[15] = 1;
    c.points[0] = -1;
    EXPECT_NEAR(curveWave(c.points, c.curves, c.steps, 15.5f / 16), 0, 1e-5f);
    EXPECT_NEAR(curveWave(c.points, c.curves, c.steps, 0.9999999f), -1, 1e-4f);
}

TEST(CurveLfo, StepSegmentHoldsItsStartValue) {
    Curve c = risingSegment(0);
    c.steps[0] = 1;
    EXPECT_EQ(curveWave(c.points, c.curves, c.steps, 0.5f / 16), -1);
    EXPECT_EQ(curveWave(c.points, c.curves, c.steps, 0.99f / 16), -1);
}

// Points 0, 1, 0, 1, ... all held as steps: sixteen level changes per cycle (eight periods),
// each edge smoothed over 1 ms.
TEST(CurveLfo, AlternatingStepsChangeSixteenTimesPerCycle) {
    Curve c;
    for (int i = 0; i < 16; ++i) c.points[i] = static_cast<float>(i % 2);
    c.steps.fill(1);

    CurveLfo lfo;
    constexpr int segmentLength = 4096;
    constexpr int cycle = 16 * segmentLength;
    for (int i = 0; i < cycle; ++i) lfo.tick(c.points, c.curves, c.steps, exactHz, rate);

    // The second cycle starts by falling from the last point (1) back to point 0.
    int changes = 0;
    bool high = lfo.value() > 0.5f;
    for (int i = 0; i < cycle; ++i) {
        const float value = lfo.tick(c.points, c.curves, c.steps, exactHz, rate);
        if ((value > 0.5f) != high) {
            high = !high;
            ++changes;
        }
        const int segment = i / segmentLength;
        const int into = i % segmentLength;
        const float to = c.points[segment];
        const float from = c.points[(segment + 15) % 16];
        if (into == 47) { ASSERT_NEAR(value, from + (to - from) * oneMillisecond, 1e-4f) << segment; }
        if (into == segmentLength - 1) { ASSERT_NEAR(value, to, 1e-5f) << segment; }
    }
    EXPECT_EQ(changes, 16);
}

TEST(CurveLfo, PhaseWrapsAndResets) {
    Curve c = risingSegment(0);
    CurveLfo lfo;
    lfo.setPhase(2.5f);
    EXPECT_FLOAT_EQ(lfo.phase(), 0.5f);
    lfo.setPhase(0.99f);
    lfo.tick(c.points, c.curves, c.steps, 960, rate); // 0.02 cycles per sample
    EXPECT_NEAR(lfo.phase(), 0.01f, 1e-5f);
    lfo.reset();
    EXPECT_EQ(lfo.phase(), 0);
    EXPECT_EQ(lfo.value(), 0);
}

// Moving a phase on over a block gives, to the bit, what the same steps taken one frame at a time
// give: through wraps, zero, negative and oversized steps, and steps that are not numbers.
TEST(SmoothedLfo, AdvanceOverABlockMatchesFrameByFrame) {
    struct Case {
        float phase;
        float step;
        std::size_t frames;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.3f, 0.01f, 500},       {0.99f, 0.02f, 3},     {0, 0, 5},           {0.5f, -0.013f, 200},
        {0.2f, 1.7f, 50},         {0.7f, nan, 2},        {0.1f, inf, 2},      {0.9999999f, 1e-7f, 1000},
        {0.25f, 1 / 3.0f, 999},   {0, 1e-9f, 100},       {0.75f, 0.25f, 17},  {0.6f, 4.0f / 48000, 48000},
        {0.5f, -1e-30f, 10},      {0.01f, -0.01f, 3},    {0.3f, 1, 4},        {0.4f, 0.1f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.phase) + " + " + std::to_string(c.step) + " x " + std::to_string(c.frames));
        SmoothedLfo block, single;
        block.setPhase(c.phase);
        single.setPhase(c.phase);
        block.advance(c.step, c.frames);
        for (std::size_t f = 0; f < c.frames; ++f) single.setPhase(single.phase() + c.step);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(block.phase()), std::bit_cast<std::uint32_t>(single.phase()));
    }
}

} // namespace
} // namespace vora
