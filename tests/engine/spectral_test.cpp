// The spectral oscillator as additive and pluck source: partial amplitudes, odd/even balance and
// tilt, the decay times of the pluck, the band limit and safety with broken inputs.
#include "source_measure.h"

#include <vora/hybrid_oscillator.h>
#include <vora/spectral_oscillator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vora {
namespace {

constexpr float rate = 48000;
// 375 Hz repeats every 128 samples, so every harmonic sits on an exact bin of a 4096-sample window.
constexpr float bassHz = 375;
constexpr std::size_t window = 4096;

SpectralOscillator::Partials allOnes() {
    SpectralOscillator::Partials p;
    p.fill(1);
    return p;
}

std::vector<float> additive(const SpectralOscillator::Partials& partials, float tilt, float odd, float hz,
                            std::size_t samples) {
    SpectralOscillator s;
    s.resetPhase(0);
    std::vector<float> out(samples);
    for (float& x : out) x = s.tick(hz, rate, false, 1, 0, 0.5f, 1, 0, partials, tilt, odd, 0);
    return out;
}

TEST(SpectralAdditive, PartialAmplitudesFollowOddBalanceAndTilt) {
    struct Case {
        const char* name;
        float tilt, odd;
        double (*amplitude)(int h);
    };
    const Case cases[] = {
        {"sixteen equal partials", 0, 0.5f, [](int) { return 1.0 / 16; }},
        {"odd only", 0, 0, [](int h) { return h % 2 == 1 ? 1.0 / 8 : 0; }},
        {"even only", 0, 1, [](int h) { return h % 2 == 0 ? 1.0 / 8 : 0; }},
        {"odd at 0.25: even at half weight", 0, 0.25f, [](int h) { return (h % 2 == 1 ? 1.0 : 0.5) / 12; }},
        {"tilt 1: h^-1.5", 1, 0.5f,
         [](int h) {
             double sum = 0;
             for (int k = 1; k <= 16; ++k) sum += std::pow(k, -1.5);
             return std::pow(h, -1.5) / sum;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The gains glide toward their targets with a 64-sample time constant; measure after 3000.
        const auto out = additive(allOnes(), c.tilt, c.odd, bassHz, 3000 + window);
        for (int h = 1; h <= 16; ++h) {
            EXPECT_NEAR(measure::amplitudeAt(out, 3000, window, bassHz * h, rate), c.amplitude(h), 2e-4)
                << "harmonic " << h;
        }
    }
}

TEST(SpectralAdditive, PartialsAboveTheBandLimitAreSilent) {
    // 2000 Hz: harmonic 10 is at 20 kHz, harmonic 11 would be at 22 kHz, above 0.45 x rate.
    const auto out = additive(allOnes(), 0, 0.5f, 2000, 3000 + 4800);
    EXPECT_NEAR(measure::amplitudeAt(out, 3000, 4800, 20000, rate), 0.1, 1e-3); // ten partials share 1
    EXPECT_LT(measure::amplitudeAt(out, 3000, 4800, 21600, rate), 1e-4);
    EXPECT_LT(measure::amplitudeAt(out, 3000, 4800, 48000 - 22000, rate), 1e-4); // no alias of harmonic 11
}

TEST(SpectralAdditive, StretchKeepsTheFundamentalInTune) {
    HybridOscillator osc;
    osc.partials = allOnes();
    HybridOscState s;
    startPhases(s, 0, 1);
    std::vector<float> out(3000 + window);
    for (float& x : out) x = hybridAdditive(s, osc, osc, bassHz, 0, 0.5f, 0.01f, rate);
    // Harmonic 1 stays on its bin; harmonic 4 moves up by sqrt(1.16 / 1.01).
    EXPECT_NEAR(measure::amplitudeAt(out, 3000, window, bassHz, rate), 1.0 / 16, 2e-4);
    const double stretched4 = bassHz * 4 * std::sqrt(1.16 / 1.01);
    EXPECT_NEAR(measure::amplitudeAt(out, 3000, window, stretched4, rate), 1.0 / 16, 2e-3);
}

// ---------------------------------------------------------------------------------------------
// Pluck

// Level in dB of harmonic h over a window starting at `seconds`.
double levelDb(const std::vector<float>& out, double seconds, int h) {
    const auto start = static_cast<std::size_t>(seconds * rate);
    return 20 * std::log10(measure::amplitudeAt(out, start, window, bassHz * h, rate));
}

std::vector<float> pluck(float decay, float damping, std::size_t samples) {
    HybridOscillator osc;
    HybridOscState s;
    startPhases(s, 0, 1);
    std::vector<float> out(samples);
    for (float& x : out) x = hybridPluck(s, osc, osc, bassHz, decay, damping, 0.23f, rate);
    return out;
}

TEST(SpectralPluck, PartialsFallSixtyDecibelsInTheDecayTime) {
    struct Case {
        float decay, damping;
        int harmonic;
        double dbPerSecond;
    };
    const Case cases[] = {
        {2, 0, 1, 30},        // 60 dB in 2 s
        {2, 0, 4, 30},        // without damping every partial decays alike
        {2, 1, 4, 30 * 2.92}, // damping 1: partial 4 falls 1 + 0.12 x 16 times faster
        {2, 1, 1, 30 * 1.12}, {0.01f, 0, 1, 60 / 0.05}, // decay times below 0.05 s count as 0.05 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.decay) + " s, damping " + std::to_string(c.damping) + ", harmonic " +
                     std::to_string(c.harmonic));
        const double span = std::min(0.5, 40 / c.dbPerSecond); // keep the level well above float noise
        const auto out = pluck(c.decay, c.damping, static_cast<std::size_t>((0.1 + span) * rate) + window);
        const double fall = levelDb(out, 0.1, c.harmonic) - levelDb(out, 0.1 + span, c.harmonic);
        EXPECT_NEAR(fall / span, c.dbPerSecond, c.dbPerSecond * 0.02);
    }
}

TEST(SpectralPluck, PickPositionShapesTheSpectrum) {
    // A string picked at a quarter of its length has no fourth harmonic (sin(pi x 0.25 x 4) = 0).
    HybridOscillator osc;
    HybridOscState s;
    startPhases(s, 0, 1);
    std::vector<float> out(1000 + window);
    for (float& x : out) x = hybridPluck(s, osc, osc, bassHz, 4, 0, 0.25f, rate);
    const double h1 = measure::amplitudeAt(out, 1000, window, bassHz, rate);
    EXPECT_GT(h1, 0.1);
    EXPECT_LT(measure::amplitudeAt(out, 1000, window, bassHz * 4, rate), h1 * 1e-4);
    EXPECT_GT(measure::amplitudeAt(out, 1000, window, bassHz * 3, rate), h1 * 0.05);
}

// A note start restarts the pluck; without one the string rings on (a legato note).
TEST(SpectralPluck, ResetPhaseRestartsTheDecay) {
    SpectralOscillator s;
    const auto partials = allOnes();
    for (int n = 0; n < 48000; ++n) s.tick(bassHz, rate, true, 0.5f, 0, 0.23f, 0.6f, 0, partials, 0, 0.5f, 0);
    EXPECT_LT(s.amplitude[0], 1e-5f);
    s.resetPhase(0.5f);
    EXPECT_EQ(s.amplitude[0], 1);
    EXPECT_EQ(s.gain[0], 0);
    EXPECT_NEAR(s.sine[1], 0, 1e-6); // harmonic 2 at phase 0.5 is a whole cycle
}

TEST(Spectral, ExtremeInputsStayFiniteAndBounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {nan, inf, -inf, -100, 0, 1e9f};
    auto partials = allOnes();
    partials[3] = nan;
    partials[5] = -1e30f;
    for (bool pluckMode : {false, true}) {
        for (float v : values) {
            SCOPED_TRACE(std::string(pluckMode ? "pluck " : "additive ") + std::to_string(v));
            SpectralOscillator s;
            for (int n = 0; n < 1000; ++n) {
                const float y = s.tick(v, rate, pluckMode, v, v, v, v, v, partials, v, v, v);
                ASSERT_TRUE(std::isfinite(y)) << "sample " << n;
                ASSERT_LE(std::fabs(y), 1.01f) << "sample " << n;
            }
        }
    }
}

} // namespace
} // namespace vora
