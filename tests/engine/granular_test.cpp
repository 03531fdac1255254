// The sample pool and the granular source: slot views, grain scheduling and overlap, reverse
// playback inside a region, the built-in sine source, and safety with broken inputs.
#include "source_measure.h"

#include <vora/granular.h>
#include <vora/hybrid_oscillator.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vora {
namespace {

constexpr float rate = 48000;

TEST(GranularBank, NewBankIsAlignedEmptyAndMarked) {
    const GranularBankPtr bank = makeGranularBank();
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bank.get()) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bank->samples.data()) % 64, 0u);
    EXPECT_EQ(bank->magic, 0x5A414E4752414E32ull);
    EXPECT_EQ(bank->count, 1u);
    EXPECT_EQ(bank->frames[0], 0u);
    EXPECT_EQ(bank->offsets[40], 0u);
    EXPECT_EQ(bank->reserved[1], 0u);
    EXPECT_EQ(bank->samples[GranularBank::poolCapacity - 1], 0.0f);
}

TEST(GranularBank, OutOfRangeSlotsReadSlotZero) {
    const GranularBankPtr bank = makeGranularBank();
    bank->count = 3;
    for (unsigned slot = 0; slot < 3; ++slot) {
        bank->offsets[slot] = slot * GranularBank::capacity;
        bank->frames[slot] = 100 + slot;
        bank->rates[slot] = 44100 + slot;
    }
    struct Case {
        unsigned slot, expected;
    };
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{3, 0}, Case{50, 0}, Case{~0u, 0}}) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        const GrainSample s = bank->sample(c.slot);
        EXPECT_EQ(s.data, bank->samples.data() + c.expected * GranularBank::capacity);
        EXPECT_EQ(s.frames, 100 + c.expected);
        EXPECT_EQ(s.rate, static_cast<float>(44100 + c.expected));
    }
    bank->count = 1000; // a damaged record reads no further than its 41 slots
    EXPECT_EQ(bank->sample(45).data, bank->samples.data());
}

TEST(GranularRegion, RestrictsToTheRegionAndKeepsTwoFrames) {
    std::vector<float> data(1000);
    const GrainSample whole{data.data(), 1000, 48000};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float start, end;
        unsigned first, frames;
    };
    const Case cases[] = {
        {0, 1, 0, 1000}, {0.5f, 0.75f, 500, 250}, {0.9f, 0.1f, 900, 2}, // end before start
        {1, 1, 998, 2},  {-3, 7, 0, 1000},        {nan, nan, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        const GrainSample r = grainRegion(whole, c.start, c.end);
        EXPECT_EQ(r.data, data.data() + c.first);
        EXPECT_EQ(r.frames, c.frames);
        EXPECT_EQ(r.rate, 48000);
    }
    const GrainSample one{data.data(), 1, 48000};
    EXPECT_EQ(grainRegion(one, 0.5f, 1).frames, 1u); // too short to restrict: kept and silent
}

// ---------------------------------------------------------------------------------------------
// Scheduling

struct GrainRun {
    std::vector<int> starts; // samples at which a grain started
    int mostActive = 0;
};

GrainRun run(GranularState& g, GrainSample source, float size, float density, int samples) {
    GrainRun r;
    for (int n = 0; n < samples; ++n) {
        std::array<bool, 4> before{};
        for (int i = 0; i < 4; ++i) before[i] = g.grains[i].active && g.grains[i].phase > 0;
        g.tick(source, 440, 0.3f, size, density, 0.2f, 0, false, rate, 1, 0, 0);
        int active = 0;
        for (int i = 0; i < 4; ++i) {
            const Grain& grain = g.grains[i];
            // A grain that has played exactly one sample started at this one.
            if (grain.phase == grain.phaseStep && !before[i]) r.starts.push_back(n);
            active += grain.active ? 1 : 0;
        }
        r.mostActive = std::max(r.mostActive, active);
    }
    return r;
}

TEST(GranularScheduling, StartIntervalIsAtLeastAQuarterOfTheGrain) {
    struct Case {
        float size, density;
        int interval; // samples
        int overlap;
    };
    const Case cases[] = {
        {0.25f, 40, 3000, 4}, // 1/40 s raised to a quarter of 0.25 s: four overlapping
        {0.05f, 10, 4800, 1}, // grains end before the next starts
        {0.1f, 20, 2400, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " s at " + std::to_string(c.density) + " per second");
        GranularState g;
        const GrainRun r = run(g, builtinGrainSource(), c.size, c.density, 12 * c.interval);
        ASSERT_GE(r.starts.size(), 10u);
        for (std::size_t i = 0; i < r.starts.size(); ++i)
            EXPECT_EQ(r.starts[i], static_cast<int>(i) * c.interval);
        EXPECT_EQ(r.mostActive, c.overlap);
    }
}

TEST(GranularScheduling, DueGrainIsSkippedWhenAllFourPlay) {
    GranularState g;
    for (Grain& grain : g.grains) {
        grain.active = true;
        grain.sample = builtinGrainSource();
        grain.phaseStep = 1e-6f;
    }
    // Density 10: a grain every 4800 samples.
    g.tick(builtinGrainSource(), 440, 0, 0.05f, 10, 0, 0, false, rate, 0, 0, 0);
    EXPECT_FLOAT_EQ(g.until, 4799); // the slot was used up although nothing started
    g.grains[2].active = false;
    for (int n = 0; n < 4799; ++n)
        g.tick(builtinGrainSource(), 440, 0, 0.05f, 10, 0, 0, false, rate, 0, 0, 0);
    EXPECT_FALSE(g.grains[2].active); // not queued: waits for the next due time
    g.tick(builtinGrainSource(), 440, 0, 0.05f, 10, 0, 0, false, rate, 0, 0, 0);
    EXPECT_TRUE(g.grains[2].active);
}

// ---------------------------------------------------------------------------------------------
// Playback

// A ramp sample read with a flat-topped window: the output is the read value, so its steps
// show the direction and the wraps show that the region is the loop.
TEST(GranularPlayback, ReadsTheRegionForwardOrBackward) {
    std::vector<float> ramp(1000);
    for (int i = 0; i < 1000; ++i) ramp[i] = static_cast<float>(i) / 1000;
    const GrainSample region = grainRegion({ramp.data(), 1000, rate}, 0.5f, 0.75f);
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reverse" : "forward");
        GranularState g;
        std::vector<float> out;
        // Middle C at the sample's own rate: one frame per sample. Density 1: a single grain.
        for (int n = 0; n < 12000; ++n) {
            out.push_back(g.tick(region, grainReferenceHz, 0.5f, 0.25f, 1, 0, 0, reverse, rate, 3, 0, 0));
        }
        int wraps = 0;
        for (int n = 1001; n < 11000; ++n) { // the flat top of the trapezoid window
            ASSERT_GE(out[n], 0.5f);
            ASSERT_LT(out[n], 0.75f);
            const float step = out[n] - out[n - 1];
            if (std::fabs(step - (reverse ? -0.001f : 0.001f)) < 1e-5f) continue;
            // A wrap: the cursor passes between the region's last and first frames.
            ++wraps;
            EXPECT_GT(reverse ? step : -step, 0.1f) << "sample " << n;
        }
        EXPECT_NEAR(wraps, 10000 / 250 * 2, 4); // each wrap interpolates across the seam once
    }
}

TEST(GranularPlayback, BuiltinSourcePlaysASineAtTheNotePitch) {
    for (float hz : {110.0f, 440.0f, 1234.5f}) {
        SCOPED_TRACE(hz);
        GranularState g;
        std::vector<float> out;
        for (int n = 0; n < 12000; ++n) {
            out.push_back(g.tick(builtinGrainSource(), hz, 0, 0.25f, 1, 0, 0, false, rate, 3, 0, 0));
        }
        EXPECT_NEAR(measure::crossingHz(out, rate), hz, hz * 1e-4);
    }
}

TEST(GranularPlayback, OneFrameSampleIsSilent) {
    const float one = 0.7f;
    GranularState g;
    for (const GrainSample s : {GrainSample{&one, 1, 48000}, GrainSample{&one, 0, 48000}, GrainSample{}}) {
        for (int n = 0; n < 100; ++n) {
            ASSERT_EQ(g.tick(s, 440, 0, 0.05f, 40, 0, 0, false, rate, 0, 0, 1), 0);
            ASSERT_EQ(g.side, 0);
        }
    }
}

// Stereo spreads the grains in pan; the side is the pan-weighted part of the same grains.
TEST(GranularPlayback, StereoSpreadGivesASideSignal) {
    GranularState mono, wide;
    float sideEnergy = 0, monoSide = 0;
    for (int n = 0; n < 20000; ++n) {
        mono.tick(builtinGrainSource(), 440, 0, 0.1f, 30, 0.5f, 0, false, rate, 1, 0, 0);
        monoSide += std::fabs(mono.side);
        wide.tick(builtinGrainSource(), 440, 0, 0.1f, 30, 0.5f, 0, false, rate, 1, 0, 1);
        sideEnergy += wide.side * wide.side;
    }
    EXPECT_EQ(monoSide, 0);
    EXPECT_GT(sideEnergy, 1);
}

TEST(GranularPlayback, ExtremeInputsStayFiniteAndBounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {nan, inf, -inf, -1, 0, 1e9f};
    HybridOscillator osc;
    osc.grainPitch = 96; // eight octaves of random pitch
    osc.grainSpray = 1;
    osc.stereo = 1;
    for (float v : values) {
        SCOPED_TRACE(v);
        GranularState g;
        for (int n = 0; n < 3000; ++n) {
            const float y = g.tick(builtinGrainSource(), v, v, v, v, v, v, n % 2 == 0, rate, 7, v, v);
            ASSERT_TRUE(std::isfinite(y));
            ASSERT_LE(std::fabs(y), 4);
            ASSERT_TRUE(std::isfinite(g.side));
            const float z = g.tick(builtinGrainSource(), 440, v, 0.01f, 40, osc.grainSpray, v, true, rate, 1,
                                   osc.grainPitch, osc.stereo);
            ASSERT_TRUE(std::isfinite(z));
            ASSERT_LE(std::fabs(z), 4);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Blocks

// tickBlock gives what tick gives frame after frame, to the bit: the outputs it adds to, the
// side, and the whole cloud state, across grain starts, wraps at the region's ends (a short
// region read fast), reversed and pitch-spread grains, all four slots busy, every window, and
// grains of an earlier window still sounding when the window changes, grains started a
// fractional count of frames apart, and a scan standing still (its speed 0 or -0).
TEST(GranularBlock, ABlockEqualsTickingItsFrames) {
    std::vector<float> ramp(1000);
    for (int i = 0; i < 1000; ++i)
        ramp[i] = std::sin(static_cast<float>(i) * 0.05f) + static_cast<float>(i) / 2000;
    const GrainSample whole{ramp.data(), 1000, rate};
    const GrainSample shortRegion = grainRegion(whole, 0.3f, 0.35f);
    struct Case {
        const char* name;
        GrainSample source;
        float hz, size, density, spray;
        bool reverse;
        unsigned shape, warmShape; // the window of the block and of the grains started before it
        float pitch, stereo;
        float speed = 0.3f; // of the scan
    };
    const Case cases[] = {
        {"parabola", whole, 300, 0.05f, 20, 0.1f, false, 0, 0, 0, 0},
        {"hann, reversed, spread in pitch and pan", whole, 500, 0.08f, 30, 0.5f, true, 1, 1, 7, 0.8f},
        {"triangle on a short region read fast", shortRegion, 9000, 0.03f, 40, 1, false, 2, 2, 0, 0.3f},
        {"trapezoid, every slot busy", whole, 200, 0.25f, 40, 0.2f, true, 3, 3, 2, 1},
        {"window changed while grains sound", whole, 400, 0.2f, 30, 0.3f, false, 2, 1, 0, 0.5f},
        {"pitch beyond the step limit", shortRegion, 1e9f, 0.02f, 40, 0, true, 0, 0, 0, 0},
        // 48000 / 37 frames: the countdown carries a fraction, also across block ends.
        {"grains not a whole count of frames apart", whole, 350, 0.05f, 37, 0.2f, false, 0, 0, 0, 0.4f},
        {"still scan", whole, 300, 0.05f, 20, 0.1f, false, 0, 0, 0, 0.6f, 0.0f},
        {"still scan, speed -0", whole, 300, 0.05f, 20, 0.1f, true, 1, 1, 0, 0, -0.0f},
    };
    const auto same = [](float a, float b) {
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GranularState::Timing timing = GranularState::timing(c.size, c.density, c.speed, rate);
        GranularState framewise, blockwise;
        for (int n = 0; n < 3000; ++n) {
            for (GranularState* g : {&framewise, &blockwise}) {
                g->tick(c.source, timing, c.hz, 0.4f, c.spray, c.reverse, rate, c.warmShape, c.pitch,
                        c.stereo);
            }
        }
        std::vector<float> hz(256), position(256);
        std::size_t length = 1;
        for (int block = 0; block < 60; ++block) {
            const std::size_t n = length;
            length = length * 7 % 255 + 1; // 1, 8, 57, 145, ...
            for (std::size_t f = 0; f < n; ++f) {
                hz[f] = c.hz *
                        (1 + 0.01f * std::sin(static_cast<float>(block * 256 + static_cast<int>(f)) * 0.01f));
                position[f] =
                    0.5f + 0.4f * std::sin(static_cast<float>(block) + static_cast<float>(f) * 0.003f);
            }
            std::vector<float> outA(n, 0.25f), sideA(n, -0.5f), outB = outA, sideB = sideA;
            const float weight = 0.7f;
            for (std::size_t f = 0; f < n; ++f) {
                outA[f] += weight * framewise.tick(c.source, timing, hz[f], position[f], c.spray, c.reverse,
                                                   rate, c.shape, c.pitch, c.stereo);
                sideA[f] += framewise.side * weight;
            }
            blockwise.tickBlock(c.source, timing, hz.data(), position.data(), c.spray, c.reverse, rate,
                                c.shape, c.pitch, c.stereo, weight, n, outB.data(), sideB.data());
            for (std::size_t f = 0; f < n; ++f) {
                ASSERT_TRUE(same(outA[f], outB[f])) << "block " << block << " frame " << f;
                ASSERT_TRUE(same(sideA[f], sideB[f])) << "block " << block << " frame " << f;
            }
            ASSERT_TRUE(same(framewise.until, blockwise.until));
            ASSERT_TRUE(same(framewise.scan, blockwise.scan));
            ASSERT_TRUE(same(framewise.side, blockwise.side));
            ASSERT_EQ(framewise.seed, blockwise.seed);
            for (std::size_t i = 0; i < 4; ++i) {
                const Grain& a = framewise.grains[i];
                const Grain& b = blockwise.grains[i];
                ASSERT_EQ(a.active, b.active) << i;
                ASSERT_EQ(a.played, b.played) << i;
                ASSERT_TRUE(same(a.cursor, b.cursor) && same(a.phase, b.phase)) << i;
            }
        }
    }
}

} // namespace
} // namespace vora
