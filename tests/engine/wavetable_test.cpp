// The built-in wavetable's spectra and band limits, the sampler's level, frame and phase
// interpolation, and the validity check.
#include "source_measure.h"

#include <vora/synth.h>
#include <vora/wavetable.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vora {
namespace {

constexpr float rate = 48000;

std::vector<float> cycle(const Wavetable& w, unsigned level, unsigned frame) {
    const float* p = w.data.data() + (level * Wavetable::frames + frame) * Wavetable::size;
    return {p, p + Wavetable::size};
}

// Amplitude of harmonic k of one stored cycle (a plain DFT: the cycle is exactly one period).
double harmonic(const std::vector<float>& c, unsigned k) {
    static const auto basis = [] {
        std::vector<std::complex<double>> b(Wavetable::size);
        for (unsigned i = 0; i < Wavetable::size; ++i)
            b[i] = std::polar(1.0, -2 * std::numbers::pi * i / Wavetable::size);
        return b;
    }();
    std::complex<double> sum = 0;
    for (unsigned i = 0; i < Wavetable::size; ++i)
        sum += static_cast<double>(c[i]) * basis[(k * i) % Wavetable::size];
    return 2 * std::abs(sum) / Wavetable::size;
}

TEST(WavetableBuiltin, IsValidWithTheProgramsHeader) {
    const Wavetable* w = builtinWavetable();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w, builtinWavetable()); // built once
    EXPECT_TRUE(validWavetable(*w));
    EXPECT_EQ(w->magic, 0x5A414E544F575431ull);
    EXPECT_EQ(w->version, 1u);
    EXPECT_EQ(w->sourceFrames, 512u);
    EXPECT_EQ(w->sourceRate, 44100u);
    EXPECT_EQ(w->frameCount, 8u);
}

TEST(WavetableBuiltin, FramesHaveZeroMeanAndPeakPointNine) {
    for (unsigned f = 0; f < Wavetable::frames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const auto c = cycle(*builtinWavetable(), 0, f);
        double sum = 0, peak = 0;
        for (float x : c) {
            sum += x;
            peak = std::max(peak, static_cast<double>(std::fabs(x)));
        }
        EXPECT_NEAR(sum / Wavetable::size, 0, 1e-6);
        EXPECT_NEAR(peak, 0.9, 1e-6);
    }
}

// Level L keeps harmonics 1..32/2^L of level 0 unchanged and nothing above.
TEST(WavetableBuiltin, EachLevelKeepsOnlyItsHarmonics) {
    for (unsigned f = 0; f < Wavetable::frames; ++f) {
        const auto full = cycle(*builtinWavetable(), 0, f);
        for (unsigned level = 0; level < Wavetable::levels; ++level) {
            SCOPED_TRACE("frame " + std::to_string(f) + " level " + std::to_string(level));
            const auto c = cycle(*builtinWavetable(), level, f);
            const unsigned highest = 32u >> level;
            for (unsigned k = 1; k <= 64; ++k) {
                const double expected = k <= highest ? harmonic(full, k) : 0;
                EXPECT_NEAR(harmonic(c, k), expected, 2e-6) << "harmonic " << k;
            }
        }
    }
}

// The shapes of the frames, as ratios that the normalisation leaves alone.
TEST(WavetableBuiltin, FrameSpectraHaveTheirShapes) {
    struct Case {
        unsigned frame, k;
        double ratio; // amplitude of harmonic k / amplitude of harmonic 1
    };
    const Case cases[] = {
        {0, 2, 0},
        {0, 3, 0}, // sine
        {1, 3, 1.0 / 9},
        {1, 2, 0},
        {1, 31, 1.0 / 961}, // triangle
        {2, 2, 0.5},
        {2, 32, 1.0 / 32}, // saw
        {3, 3, 1.0 / 3},
        {3, 4, 0},               // square
        {4, 3, 0.2739 / 0.1112}, // formant
        {5, 2, 0.3724 / 0.5320},
        {5, 4, 0}, // three harmonics
        {6, 5, 0},
        {6, 10, 0},
        {6, 4, std::sin(0.8 * std::numbers::pi) / 4 / std::sin(0.2 * std::numbers::pi)},
        {7, 7, 0.1364 / 0.2101},
        {7, 19, 0}, // bumped spectrum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame) + " harmonic " + std::to_string(c.k));
        const auto w = cycle(*builtinWavetable(), 0, c.frame);
        EXPECT_NEAR(harmonic(w, c.k) / harmonic(w, 1), c.ratio, 1e-5);
    }
}

// ---------------------------------------------------------------------------------------------
// Sampler

// A table whose samples encode where they were read: sample s of frame f at level L holds
// 100 L + 10 f + s / 512, so a result tells level mix, frame mix and phase at once.
class WavetableSampler : public ::testing::Test {
  protected:
    void SetUp() override {
        for (unsigned l = 0; l < Wavetable::levels; ++l) {
            for (unsigned f = 0; f < Wavetable::frames; ++f) {
                for (unsigned s = 0; s < Wavetable::size; ++s) {
                    table->data[(l * Wavetable::frames + f) * Wavetable::size + s] =
                        100.0f * l + 10.0f * f + static_cast<float>(s) / Wavetable::size;
                }
            }
        }
    }
    std::unique_ptr<Wavetable> table = std::make_unique<Wavetable>();
};

TEST_F(WavetableSampler, ChoosesTheLevelAndBlendsTowardTheNext) {
    struct Case {
        float hz;
        float expected; // 100 x (level + blend); frame 0, phase 0
    };
    const Case cases[] = {
        {100, 0},                         // level 0 up to 675 Hz, no blend below 337.5 Hz
        {500, 100 * (1000.0f / 675 - 1)}, // level 0 blending 0.48 toward level 1
        {675, 100},                       // top of the band: all level 1 content
        {1000, 100 + 100 * (2000.0f / 1350 - 1)},
        {8000, 400 + 100 * (16000.0f / 10800 - 1)}, // level 4 toward level 5
        {30000, 500},                               // level 5 only
        {1e9f, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hz) + " Hz");
        EXPECT_NEAR(sampleWavetable(*table, 0, 0, c.hz, rate), c.expected, 1e-3);
    }
}

TEST_F(WavetableSampler, InterpolatesFramesAndPhase) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float phase, position, expected;
    };
    const Case cases[] = {
        {0, 0.5f, 35}, // halfway between frames 3 and 4
        {0, 1, 70},    // position 1 plays frame 7
        {0, 2, 70},
        {0, -1, 0},
        {0, nan, 0},                         // held to 0..1
        {100.25f / 512, 0, 100.25f / 512},   // between samples 100 and 101
        {1 + 100.0f / 512, 0, 100.0f / 512}, // phases wrap
        {-0.75f, 0, 0.25f},
        {511.5f / 512, 0, 511.0f / 1024}, // the last sample interpolates toward sample 0
        {nan, 0, 0},
        {std::numeric_limits<float>::infinity(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("phase " + std::to_string(c.phase) + " position " + std::to_string(c.position));
        EXPECT_NEAR(sampleWavetable(*table, c.phase, c.position, 100, rate), c.expected, 1e-4);
    }
}

TEST(WavetableSamplerBuiltin, PlaysTheStoredCycle) {
    // Frame 0 is a sine of peak 0.9 in sine phase.
    for (float phase : {0.0f, 0.125f, 0.25f, 0.6f}) {
        SCOPED_TRACE(phase);
        EXPECT_NEAR(sampleWavetable(*builtinWavetable(), phase, 0, 220, rate),
                    0.9f * std::sin(2 * vora::pi * phase), 1e-4);
    }
}

// ---------------------------------------------------------------------------------------------
// Validity

TEST(WavetableValidity, RefusesWrongHeadersAndBadSamples) {
    struct Case {
        const char* name;
        void (*damage)(Wavetable&);
        bool valid;
    };
    const Case cases[] = {
        {"untouched", [](Wavetable&) {}, true},
        {"magic", [](Wavetable& w) { w.magic ^= 1; }, false},
        {"version 2", [](Wavetable& w) { w.version = 2; }, false},
        {"7 frames", [](Wavetable& w) { w.frameCount = 7; }, false},
        {"sample 1.5", [](Wavetable& w) { w.data[1234] = 1.5f; }, false},
        {"last sample -1.002", [](Wavetable& w) { w.data[Wavetable::count - 1] = -1.002f; }, false},
        {"sample NaN", [](Wavetable& w) { w.data[0] = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"sample infinite", [](Wavetable& w) { w.data[24000] = std::numeric_limits<float>::infinity(); },
         false},
        {"sample 1.001", [](Wavetable& w) { w.data[7] = 1.001f; }, true},
        {"sourceFrames is informational", [](Wavetable& w) { w.sourceFrames = 0; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = std::make_unique<Wavetable>(*builtinWavetable());
        c.damage(*w);
        EXPECT_EQ(validWavetable(*w), c.valid);
    }
    EXPECT_FALSE(validWavetable(*std::make_unique<Wavetable>())); // a zeroed record
}

} // namespace
} // namespace vora
