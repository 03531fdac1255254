// The built-in sample kits as the build generated them: each file loads as a drum sample, peaks
// near -1 dBFS without DC, starts and ends without a step, decays to silence inside the file, and
// the two kits differ the way they are meant to (deep: low and long; punch: bright and short).
// The measured figures are printed for a person reading the test log.
#include "sequencer/drum_sample_file.h"
#include "engine/source_measure.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Measures {
    double seconds = 0;
    double peakDb = 0;     // dBFS
    double dc = 0;         // mean, full scale = 1
    double onsetMs = 0;    // until the signal first reaches half its peak (-6 dB)
    double decayMs = 0;    // from the peak until the 5 ms window peaks stay 60 dB below it
    double tailDb = 0;     // loudest of the last 20 ms, relative to the peak
    double centroidHz = 0; // power-weighted mean frequency of the whole sound
    double bodyHz = 0;     // from upward zero crossings 150..350 ms after the start
    double firstValue = 0; // the very first and last values, which must not jump
    double lastValue = 0;
};

using vora::measure::fft;

Measures measure(const DrumSample& sample) {
    const std::vector<float>& x = sample.pcm;
    const double rate = sample.rate;
    Measures m;
    m.seconds = static_cast<double>(x.size()) / rate;
    double peak = 0, sum = 0;
    std::size_t peakAt = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sum += x[i];
        if (std::fabs(x[i]) > peak) peak = std::fabs(x[i]), peakAt = i;
    }
    m.peakDb = 20 * std::log10(peak);
    m.dc = sum / static_cast<double>(x.size());
    std::size_t onset = 0;
    while (std::fabs(x[onset]) < 0.5 * peak) ++onset;
    m.onsetMs = 1000.0 * static_cast<double>(onset) / rate;
    const std::size_t window = static_cast<std::size_t>(rate / 200);
    std::size_t lastLoud = peakAt;
    for (std::size_t at = peakAt; at < x.size(); ++at)
        if (std::fabs(x[at]) >= peak * 1e-3) lastLoud = at;
    m.decayMs = 1000.0 * static_cast<double>(lastLoud - peakAt + window / 2) / rate;
    double tail = 0;
    for (std::size_t i = x.size() - static_cast<std::size_t>(rate / 50); i < x.size(); ++i)
        tail = std::max(tail, static_cast<double>(std::fabs(x[i])));
    m.tailDb = tail > 0 ? 20 * std::log10(tail / peak) : -200;
    std::size_t n = 1;
    while (n < x.size()) n <<= 1;
    std::vector<std::complex<double>> spectrum(n);
    for (std::size_t i = 0; i < x.size(); ++i) spectrum[i] = x[i];
    fft(spectrum);
    double weighted = 0, power = 0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        const double p = std::norm(spectrum[k]);
        weighted += p * static_cast<double>(k) * rate / static_cast<double>(n);
        power += p;
    }
    m.centroidHz = weighted / power;
    std::vector<double> crossings;
    for (std::size_t i = static_cast<std::size_t>(0.15 * rate);
         i < std::min(x.size(), std::size_t(0.35 * rate)); ++i)
        if (x[i - 1] < 0 && x[i] >= 0)
            crossings.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    if (crossings.size() >= 2)
        m.bodyHz = rate * static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
    m.firstValue = x.front();
    m.lastValue = x.back();
    return m;
}

// Runs in the build's DrumSamples folder's parent, where the generator wrote the kits.
class DrumKitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char previous[4096];
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir((std::string(ZANTO_FACTORY_DRUMS) + "/..").c_str()), 0);
        for (int kit = 0; kit < pylonKitCount; ++kit) {
            std::optional<PreparedDrumKit> prepared = loadPylonKit(kit);
            ASSERT_TRUE(prepared.has_value()) << "kit " << kit;
            for (std::size_t part = 0; part < drumParts; ++part) {
                const std::string file = pylonKitFiles[static_cast<std::size_t>(kit)][part];
                ASSERT_EQ(prepared->samples[part].rate, 48000u) << file;
                measures()[file] = measure(prepared->samples[part]);
            }
        }
        ASSERT_EQ(chdir(previous), 0);
        std::printf("%-22s %6s %7s %9s %7s %8s %7s %9s %7s\n", "file", "len s", "peak dB", "dc", "onset ms",
                    "-60dB ms", "tail dB", "centroid", "body Hz");
        for (const auto& [file, m] : measures())
            std::printf("%-22s %6.2f %7.2f %9.1e %7.2f %8.0f %7.1f %8.0f %7.1f\n", file.c_str(), m.seconds,
                        m.peakDb, m.dc, m.onsetMs, m.decayMs, m.tailDb, m.centroidHz, m.bodyHz);
    }
    static std::map<std::string, Measures>& measures() {
        static std::map<std::string, Measures> all;
        return all;
    }
    static const Measures& of(const std::string& file) { return measures().at(file); }
};

TEST_F(DrumKitTest, EveryFileIsFinishedMaterial) {
    ASSERT_EQ(measures().size(), 16u);
    for (const auto& [file, m] : measures()) {
        SCOPED_TRACE(file);
        EXPECT_NEAR(m.peakDb, -1.0, 0.15);
        EXPECT_LT(std::fabs(m.dc), 1e-4);
        EXPECT_LT(std::fabs(m.firstValue), 1e-3);
        EXPECT_EQ(m.lastValue, 0.0);
        EXPECT_LT(m.tailDb, -60.0); // rung out before the file ends: no cut-off ring
        EXPECT_LT(m.onsetMs, 5.0);
        EXPECT_LT(m.seconds, 5.5);
    }
}

TEST_F(DrumKitTest, TheDeepKitIsLowAndLongAndThePunchKitBrightAndShort) {
    struct Pair {
        const char *deep, *punch;
    };
    const Pair pairs[] = {
        {"kicks/deep-01.wav", "kicks/punch-02.wav"},      {"snares/body-01.wav", "snares/snap-01.wav"},
        {"hats/closed-01.wav", "hats/closed-05.wav"},     {"hats/open-01.wav", "hats/open-03.wav"},
        {"claps/classic-01.wav", "claps/classic-03.wav"}, {"percs/tick-01.wav", "percs/tick-02.wav"},
        {"percs/tom-01.wav", "percs/tom-03.wav"}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.deep);
        EXPECT_LT(of(p.deep).centroidHz, of(p.punch).centroidHz);
        EXPECT_GT(of(p.deep).decayMs, of(p.punch).decayMs);
    }
    EXPECT_LT(of("kicks/punch-02.wav").onsetMs, of("kicks/deep-01.wav").onsetMs);
    EXPECT_LT(of("kicks/deep-01.wav").centroidHz, 120.0);
    // The kicks settle on their tuned bodies: a sub around 46 Hz, a tighter one around 56 Hz.
    EXPECT_NEAR(of("kicks/deep-01.wav").bodyHz, 46, 2);
    EXPECT_NEAR(of("kicks/punch-02.wav").bodyHz, 56, 2);
    EXPECT_GT(of("kicks/deep-01.wav").decayMs, 600.0);
    EXPECT_LT(of("kicks/punch-02.wav").decayMs, 650.0);
    EXPECT_LT(of("hats/closed-01.wav").decayMs, of("hats/open-01.wav").decayMs / 4);
    EXPECT_LT(of("hats/closed-05.wav").decayMs, of("hats/open-03.wav").decayMs / 4);
    EXPECT_GT(of("cymbals/crash-01.wav").decayMs, 2000.0);
    EXPECT_GT(of("cymbals/crash-01.wav").centroidHz, of("cymbals/ride-01.wav").centroidHz);
}

} // namespace
