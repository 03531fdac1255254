// FM of the hybrid oscillators: the algorithm graphs, the closed four-operator formulas, the
// per-operator mode with fixed frequencies and envelopes, and the cross-fade between the modes.
#include "source_measure.h"

#include <vora/hybrid_oscillator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vora {
namespace {

constexpr float rate = 48000;

// Operators that reach full level at once and stay there.
HybridOscillator flatOperators() {
    HybridOscillator osc;
    for (FmOperator& op : osc.operators) {
        op.attack = 0;
        op.decay = 0;
        op.sustain = 1;
    }
    return osc;
}

HybridOscState startedState(float phase) {
    HybridOscState s;
    startPhases(s, phase, 1);
    gateOperators(s, true);
    return s;
}

TEST(FmGraph, AlgorithmsWithFourAndSixOperators) {
    struct Case {
        unsigned algorithm, count;
        std::vector<std::pair<unsigned, unsigned>> edges; // modulator j -> operator i
        std::vector<unsigned> carriers;
    };
    const Case cases[] = {
        {0, 4, {{1, 0}, {2, 1}, {3, 2}}, {0}},
        {0, 6, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}}, {0}},
        {1, 4, {{1, 0}, {3, 2}}, {0, 2}},
        {1, 6, {{1, 0}, {3, 2}, {5, 4}}, {0, 2, 4}},
        {2, 4, {{1, 0}, {2, 0}, {3, 0}}, {0}},
        {2, 6, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, {0}},
        {3, 4, {}, {0, 1, 2, 3}},
        {3, 6, {}, {0, 1, 2, 3, 4, 5}},
        {4, 4, {{1, 0}, {2, 1}}, {0, 3}},
        {4, 6, {{1, 0}, {2, 1}, {4, 3}, {5, 4}}, {0, 3}},
        {5, 4, {{1, 0}, {2, 0}, {3, 1}}, {0}},
        {5, 6, {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 4}}, {0}},
        {6, 4, {{1, 0}, {2, 1}, {3, 1}}, {0}},
        {6, 6, {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 3}}, {0}},
        {7, 4, {{1, 0}, {3, 2}}, {0, 2}},
        {7, 6, {{1, 0}, {3, 2}, {4, 1}, {5, 3}}, {0, 2}},
        {11, 4, {}, {0, 1, 2, 3}},              // algorithms wrap at 8
        {10, 5, {{1, 0}, {2, 0}, {3, 0}}, {0}}, // fewer than six operators means four
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("algorithm " + std::to_string(c.algorithm) + ", " + std::to_string(c.count) +
                     " operators");
        std::array<unsigned, 6> input{};
        for (auto [j, i] : c.edges) input[i] |= 1u << j;
        unsigned carriers = 0;
        for (unsigned i : c.carriers) carriers |= 1u << i;
        const FmGraph g = fmGraph(c.algorithm, c.count);
        EXPECT_EQ(g.input, input);
        EXPECT_EQ(g.carriers, carriers);
    }
}

// With depth 0 the modulators drop out: algorithm 3 leaves the carriers, which are operator 0
// alone in the closed four-operator formula and the average of all six in the graph.
TEST(FmFixedRatio, AlgorithmThreeAtDepthZeroPlaysTheCarriers) {
    const double hz = 220, start = 0.1;
    for (bool six : {false, true}) {
        SCOPED_TRACE(six ? "six operators" : "four operators");
        HybridOscillator osc = flatOperators();
        osc.algorithm = 3;
        osc.ratio = 1.7f;
        osc.fmSix = six ? 1 : 0;
        HybridOscState s = startedState(static_cast<float>(start));
        const double multiples[] = {1, 1.7, 2.55, 3.4, 5.1, 6.8};
        for (int n = 0; n < 400; ++n) {
            double expected = 0;
            if (six) {
                for (double m : multiples)
                    expected += std::sin(2 * std::numbers::pi * (start + n * hz * m / rate));
                expected /= 6;
            } else {
                expected = std::sin(2 * std::numbers::pi * (start + n * hz / rate));
            }
            ASSERT_NEAR(fmFourOperator(s, osc, static_cast<float>(hz), 0, rate), expected, 2e-4)
                << "sample " << n;
        }
    }
}

// Four operators with algorithms 0..2 play closed formulas (the first releases had no graph);
// algorithms 8..10 reach the graph of the same algorithm. Both must sound the same, feedback
// and, per operator, levels and envelopes included.
TEST(FmHybrid, ClosedFormulasMatchTheGraph) {
    for (unsigned algorithm = 0; algorithm < 3; ++algorithm) {
        for (float mode : {0.0f, 1.0f}) {
            SCOPED_TRACE("algorithm " + std::to_string(algorithm) + ", mode " + std::to_string(mode));
            HybridOscillator formula = flatOperators();
            formula.fmMode = mode;
            formula.feedback = 0.4f;
            formula.algorithm = algorithm;
            formula.operators[2].level = 0.6f;
            formula.operators[3].attack = 0.005f;
            HybridOscillator graph = formula;
            graph.algorithm = algorithm + 8;
            HybridOscState a = startedState(0.1f), b = startedState(0.1f);
            for (int n = 0; n < 2000; ++n) {
                const float x = fmHybridOperator(a, formula, 150, 2.5f, 2.5f, 0.7f, rate);
                const float y = fmHybridOperator(b, graph, 150, 2.5f, 2.5f, 0.7f, rate);
                ASSERT_NEAR(x, y, 1e-5) << "sample " << n;
            }
        }
    }
}

TEST(FmPerOperator, FixedFrequencyOperatorIgnoresTheNote) {
    struct Case {
        float noteHz;
        bool fixed;
        double expectedHz;
    };
    const Case cases[] = {{100, true, 440}, {300, true, 440}, {100, false, 100}, {300, false, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.noteHz) + (c.fixed ? " Hz, fixed" : " Hz, following the note"));
        HybridOscillator osc = flatOperators();
        osc.fmMode = 1;
        osc.algorithm = 3;
        osc.operators[0].fixed = c.fixed ? 1 : 0;
        osc.operators[0].frequency = 440;
        for (int k = 1; k < 4; ++k) osc.operators[k].level = 0;
        HybridOscState s = startedState(0);
        std::vector<float> out(24000);
        for (float& x : out) x = fmHybridOperator(s, osc, c.noteHz, 2, 2, 1, rate);
        EXPECT_NEAR(measure::crossingHz(out, rate), c.expectedHz, 0.05);
    }
}

TEST(FmPerOperator, LevelVelocityAndEnvelopeScaleEachOperator) {
    HybridOscillator osc = flatOperators();
    osc.fmMode = 1;
    osc.algorithm = 3;
    for (int k = 1; k < 4; ++k) osc.operators[k].level = 0;
    osc.operators[0].level = 0.8f;
    osc.operators[0].velocity = 0.5f;
    osc.operators[0].attack = 0.01f;        // 480 samples to full level
    HybridOscState s = startedState(0.25f); // sin(2 pi * 0.25) = 1 at the first sample
    const float first = fmHybridOperator(s, osc, 1e-3f, 0, 0, 0.5f, rate);
    // 0.8 x (1 - 0.5 + 0.5 x 0.5) x the envelope's first attack step.
    EXPECT_NEAR(first, 0.8f * 0.75f / 480, 1e-5);
    for (int n = 1; n < 600; ++n) fmHybridOperator(s, osc, 1e-3f, 0, 0, 0.5f, rate);
    EXPECT_NEAR(fmHybridOperator(s, osc, 1e-3f, 0, 0, 0.5f, rate), 0.8f * 0.75f, 1e-4);
}

// fmMode cross-fades the two modes, and each keeps running while it has any share.
TEST(FmHybrid, ModeMixesFixedRatioAndPerOperator) {
    HybridOscillator osc = flatOperators();
    osc.algorithm = 0;
    osc.feedback = 0.3f;
    osc.operators[1].ratio = 3.5f;
    HybridOscillator fixedOnly = osc, perOperatorOnly = osc, mixed = osc;
    fixedOnly.fmMode = 0;
    perOperatorOnly.fmMode = 1;
    mixed.fmMode = 0.25f;
    HybridOscState a = startedState(0.3f), b = startedState(0.3f), m = startedState(0.3f);
    for (int n = 0; n < 2000; ++n) {
        const float legacy = 1.5f, depth = 3;
        const float x = fmHybridOperator(a, fixedOnly, 180, legacy, depth, 0.8f, rate);
        const float y = fmHybridOperator(b, perOperatorOnly, 180, legacy, depth, 0.8f, rate);
        const float z = fmHybridOperator(m, mixed, 180, legacy, depth, 0.8f, rate);
        ASSERT_NEAR(z, 0.75f * x + 0.25f * y, 1e-5) << "sample " << n;
    }
}

// The Synth renders FM a block at a time (without feedback, four samples per vector); sample by
// sample must give the same output to the bit, for every graph, both modes and their mix, with
// and without feedback, with envelopes still moving, a fixed operator and a changing pitch.
TEST(FmHybrid, BlockRenderingMatchesSampleBySample) {
    for (unsigned algorithm = 0; algorithm < 8; ++algorithm) {
        for (bool six : {false, true}) {
            for (float mode : {0.0f, 0.4f, 1.0f}) {
                for (float feedback : {0.0f, 0.3f}) {
                    SCOPED_TRACE("algorithm " + std::to_string(algorithm) + (six ? ", six" : ", four") +
                                 ", mode " + std::to_string(mode) + ", feedback " + std::to_string(feedback));
                    HybridOscillator osc = flatOperators();
                    osc.algorithm = algorithm;
                    osc.fmSix = six ? 1 : 0;
                    osc.fmMode = mode;
                    osc.feedback = feedback;
                    osc.operators[1].attack = 0.004f; // still rising for the first 192 samples
                    osc.operators[2].fixed = 1;
                    osc.operators[2].frequency = 310;
                    for (FmOperator& op : osc.operators) op.level = 0.7f;
                    const FmPlan plan = fmPlan(osc, osc, rate);
                    HybridOscState a = startedState(0.2f), b = startedState(0.2f);
                    constexpr std::size_t frames = 1001; // not a multiple of four
                    std::vector<float> hz(frames), legacy(frames), depth(frames), block(frames, 0.0f);
                    for (std::size_t i = 0; i < frames; ++i) {
                        hz[i] = 200 + 0.05f * static_cast<float>(i);
                        legacy[i] = 1.5f + 0.001f * static_cast<float>(i);
                        depth[i] = 3 - 0.002f * static_cast<float>(i);
                    }
                    fmHybridBlock(a, plan, hz.data(), legacy.data(), depth.data(), 0.8f, 1, frames,
                                  block.data());
                    for (std::size_t i = 0; i < frames; ++i) {
                        ASSERT_EQ(block[i], fmHybridOperator(b, plan, hz[i], legacy[i], depth[i], 0.8f))
                            << "sample " << i;
                    }
                }
            }
        }
    }
}

// Six operators whose 4 and 5 keep the ratios of 0 and 1 (as they start) move in step with them,
// and a block shares their phases and, where neither has modulators, their sines: it must still
// match sample by sample, in every graph, with each operator at its own level, the increments
// inside their limits or not (a fixed operator, a pitch past them) and mirrors broken off.
TEST(FmHybrid, BlockRenderingWithMirroredOperatorsMatchesSampleBySample) {
    struct Case {
        const char* name;
        float hzBase;
        bool fixedOperator;
        float ratio5; // operator 5's ratio; operator 1's is 2
    };
    const Case cases[] = {{"plain", 200, false, 2},
                          {"fixed", 200, true, 2},
                          {"limited", 14000, false, 2},
                          {"unmirrored", 200, false, 2.5f}};
    for (unsigned algorithm = 0; algorithm < 8; ++algorithm) {
        for (const Case& c : cases) {
            SCOPED_TRACE("algorithm " + std::to_string(algorithm) + ", " + c.name);
            HybridOscillator osc = flatOperators();
            osc.algorithm = algorithm;
            osc.fmSix = 1;
            osc.fmMode = 1;
            for (unsigned k = 0; k < 6; ++k) osc.operators[k].level = 0.4f + 0.1f * static_cast<float>(k);
            osc.operators[5].ratio = c.ratio5;
            if (c.fixedOperator) {
                osc.operators[2].fixed = 1;
                osc.operators[2].frequency = 310;
            }
            const FmPlan plan = fmPlan(osc, osc, rate);
            HybridOscState a = startedState(0.2f), b = startedState(0.2f);
            constexpr std::size_t frames = 1001, block = 143; // the envelopes hold after the first block
            std::vector<float> hz(frames), legacy(frames, 1.0f), depth(frames), out(frames, 0.0f);
            for (std::size_t i = 0; i < frames; ++i) {
                hz[i] = c.hzBase + 0.05f * static_cast<float>(i);
                depth[i] = 3 - 0.002f * static_cast<float>(i);
            }
            for (std::size_t from = 0; from < frames; from += block) {
                fmHybridBlock(a, plan, hz.data() + from, legacy.data() + from, depth.data() + from, 0.8f, 1,
                              std::min(block, frames - from), out.data() + from);
            }
            for (std::size_t i = 0; i < frames; ++i) {
                ASSERT_EQ(out[i], fmHybridOperator(b, plan, hz[i], legacy[i], depth[i], 0.8f))
                    << "sample " << i;
            }
            EXPECT_EQ(a.operatorPhase, b.operatorPhase);
        }
    }
}

// Depths outside 0..16 (modulation can push them anywhere) and broken frequencies must neither
// divide by zero (algorithm 3 normalises by 1 + 0.75 d) nor leave the -1..1 range.
TEST(FmHybrid, ExtremeInputsStayFiniteAndBounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float depths[] = {-4.0f / 3, -100, 0, 16, 1e6f, nan};
    const float frequencies[] = {0, -50, 440, 30000, 1e9f, nan, inf};
    for (unsigned algorithm = 0; algorithm < 8; ++algorithm) {
        for (bool six : {false, true}) {
            for (float mode : {0.0f, 0.5f, 1.0f}) {
                SCOPED_TRACE("algorithm " + std::to_string(algorithm) + (six ? ", six" : ", four") +
                             ", mode " + std::to_string(mode));
                HybridOscillator osc = flatOperators();
                osc.algorithm = algorithm;
                osc.fmSix = six ? 1 : 0;
                osc.fmMode = mode;
                osc.feedback = 2;
                osc.operators[2].fixed = 1;
                osc.operators[2].frequency = 1e9f;
                HybridOscState s = startedState(0);
                for (float d : depths) {
                    for (float hz : frequencies) {
                        for (int n = 0; n < 16; ++n) {
                            const float y = fmHybridOperator(s, osc, hz, d, d, 1, rate);
                            ASSERT_TRUE(std::isfinite(y)) << "depth " << d << " hz " << hz;
                            ASSERT_LE(std::fabs(y), 1.0001f) << "depth " << d << " hz " << hz;
                        }
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace vora
