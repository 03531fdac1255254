#include "files/wavetable_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr unsigned cycle = vora::Wavetable::size;

const float* frameOf(const vora::Wavetable& t, unsigned level, unsigned frame) {
    return t.data.data() + level * 4096 + frame * cycle;
}

float framePeak(const vora::Wavetable& t, unsigned level, unsigned frame) {
    const float* f = frameOf(t, level, frame);
    float peak = 0;
    for (unsigned i = 0; i < cycle; ++i) peak = std::max(peak, std::fabs(f[i]));
    return peak;
}

// Amplitude of harmonic h in a 512-sample frame.
double harmonic(const float* f, unsigned h) {
    double c = 0, s = 0;
    for (unsigned i = 0; i < cycle; ++i) {
        c += f[i] * std::cos(twoPi * h * i / cycle);
        s += f[i] * std::sin(twoPi * h * i / cycle);
    }
    return 2 * std::hypot(c, s) / cycle;
}

// One 512-sample cycle of harmonic h at `amplitude`, appended.
void appendCycle(std::vector<float>& pcm, unsigned h, float amplitude) {
    for (unsigned i = 0; i < cycle; ++i)
        pcm.push_back(amplitude * static_cast<float>(std::sin(twoPi * h * i / cycle)));
}

TEST(MakeTable, RecordsItsSourceAndIsAlwaysValid) {
    std::vector<float> pcm;
    appendCycle(pcm, 1, 1.0f);
    pcm.push_back(0.5f); // 513 samples: not a run of cycles
    const vora::Wavetable t = makeTable(pcm, 96000);
    EXPECT_EQ(t.magic, vora::wavetableMagic);
    EXPECT_EQ(t.version, 1u);
    EXPECT_EQ(t.sourceFrames, 513u);
    EXPECT_EQ(t.sourceRate, 96000u);
    EXPECT_EQ(t.frameCount, 8u);
    EXPECT_TRUE(std::all_of(t.reserved.begin(), t.reserved.end(), [](auto v) { return v == 0; }));
    EXPECT_TRUE(vora::validWavetable(t));
    EXPECT_TRUE(vora::validWavetable(makeTable({}, 48000))); // nothing to read still gives a table
}

TEST(MakeTable, PackedCyclesBecomeFramesSpreadOverTheFile) {
    struct Case {
        unsigned cycles;
        std::vector<unsigned> sourceOfFrame; // which input cycle each of the 8 frames shows
    };
    const Case cases[] = {
        {8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {2, {0, 0, 0, 0, 1, 1, 1, 1}},
        {1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {15, {0, 2, 4, 6, 8, 10, 12, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycles);
        // Cycle k is harmonic k + 1, so each frame tells which cycle it came from.
        std::vector<float> pcm;
        for (unsigned k = 0; k < c.cycles; ++k) appendCycle(pcm, k + 1, 0.5f);
        const vora::Wavetable t = makeTable(pcm, 48000);
        for (unsigned f = 0; f < 8; ++f) {
            const unsigned h = c.sourceOfFrame[f] + 1;
            const float* level0 = frameOf(t, 0, f);
            EXPECT_NEAR(harmonic(level0, h), 0.5, 1e-4) << "frame " << f;
            // Packed cycles are copied sample for sample, not resampled.
            for (unsigned i = 0; i < cycle; i += 37)
                EXPECT_NEAR(level0[i], pcm[c.sourceOfFrame[f] * cycle + i], 1e-4)
                    << "frame " << f << " sample " << i;
        }
    }
}

TEST(MakeTable, UnpackedInputIsSqueezedIntoOneCycleThatEveryFrameShares) {
    // One sine cycle stretched over 1000 samples: the frame is a sine cycle of 512.
    std::vector<float> pcm(1000);
    for (unsigned i = 0; i < pcm.size(); ++i)
        pcm[i] = 0.4f * static_cast<float>(std::sin(twoPi * i / 1000.0));
    const vora::Wavetable t = makeTable(pcm, 44100);
    for (unsigned f = 0; f < 8; ++f) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(std::equal(frameOf(t, 0, 0), frameOf(t, 0, 0) + cycle, frameOf(t, 0, f)));
        EXPECT_NEAR(harmonic(frameOf(t, 0, f), 1), 0.4, 1e-3);
        EXPECT_NEAR(frameOf(t, 0, f)[128], 0.4, 1e-3); // a quarter of the way through: the crest
    }
}

TEST(MakeTable, LevelsKeepFewerHarmonicsAndDropTheMean) {
    // Harmonics 1, 3, 5, 20 and an offset of 0.2.
    std::vector<float> pcm(cycle);
    for (unsigned i = 0; i < cycle; ++i) {
        const double x = twoPi * i / cycle;
        pcm[i] = static_cast<float>(0.2 + 0.3 * std::sin(x) + 0.2 * std::sin(3 * x) + 0.1 * std::sin(5 * x) +
                                    0.1 * std::cos(20 * x));
    }
    const vora::Wavetable t = makeTable(pcm, 48000);
    const unsigned kept[6] = {32, 16, 8, 4, 2, 1};
    for (unsigned level = 0; level < 6; ++level) {
        SCOPED_TRACE(level);
        const float* f = frameOf(t, level, 3);
        double mean = 0;
        for (unsigned i = 0; i < cycle; ++i) mean += f[i];
        EXPECT_NEAR(mean / cycle, 0.0, 1e-6);
        EXPECT_NEAR(harmonic(f, 1), 0.3, 1e-4);
        EXPECT_NEAR(harmonic(f, 3), kept[level] >= 3 ? 0.2 : 0.0, 1e-4);
        EXPECT_NEAR(harmonic(f, 5), kept[level] >= 5 ? 0.1 : 0.0, 1e-4);
        EXPECT_NEAR(harmonic(f, 20), kept[level] >= 20 ? 0.1 : 0.0, 1e-4);
    }
}

TEST(MakeTable, OnlyFramesThatWouldClipAreScaledDown) {
    // Frame 0 a sine of amplitude 0.5, frame 7 a full-scale square.
    std::vector<float> pcm;
    appendCycle(pcm, 1, 0.5f);
    for (unsigned k = 1; k < 7; ++k) appendCycle(pcm, 1, 0.5f);
    for (unsigned i = 0; i < cycle; ++i) pcm.push_back(i < cycle / 2 ? 1.0f : -1.0f);
    const vora::Wavetable t = makeTable(pcm, 48000);

    for (unsigned level = 0; level < 6; ++level) EXPECT_NEAR(framePeak(t, level, 0), 0.5f, 1e-4) << level;

    // The square's fundamental alone (level 5) would peak at 4 / pi; it is the loudest level, so
    // it lands exactly on 1 and every other level of the frame shrinks by the same factor.
    float loudest = 0;
    for (unsigned level = 0; level < 6; ++level) loudest = std::max(loudest, framePeak(t, level, 7));
    EXPECT_NEAR(loudest, 1.0f, 1e-6);
    EXPECT_NEAR(framePeak(t, 5, 7), 1.0f, 1e-6);
    EXPECT_NEAR(harmonic(frameOf(t, 0, 7), 3) / harmonic(frameOf(t, 0, 7), 1), 1.0 / 3, 1e-3);
    EXPECT_NEAR(harmonic(frameOf(t, 0, 7), 1), 1.0, 1e-4);
}

} // namespace
