// The drum voices measured from what they play: triggers and chokes, the kick's pitch sweep, the
// decay of every part against its time constant, bounded output at the limits of every setting,
// and hits landing on the exact frames of their ticks.
#include "sequencer/drum_engine.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int rate = 48000;

// One part alone, hit once at full velocity, rendered to the left channel (pan 0 feeds both).
std::vector<float> renderPart(DrumPattern pattern, int part, int frames, int sampleRate = rate) {
    DrumEngine engine(sampleRate);
    engine.trigger(part, pattern, 1.0f);
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (float& value : out) {
        float right = 0;
        engine.mix(value, right, pattern, nullptr);
    }
    return out;
}

DrumPattern loudPattern(int kit) {
    DrumPattern pattern;
    pattern.kit = kit;
    pattern.volume = 1;
    for (DrumTrack& track : pattern.tracks) track.level = 1;
    return pattern;
}

float peakOf(const std::vector<float>& signal, std::size_t from, std::size_t to) {
    float peak = 0;
    for (std::size_t i = from; i < std::min(to, signal.size()); ++i)
        peak = std::max(peak, std::fabs(signal[i]));
    return peak;
}

TEST(DrumEngine, ClosedHatChokesOpenHatOnlyOneWay) {
    struct Case {
        DrumPart ringing, hit;
        bool choked;
    };
    const Case cases[] = {{DrumPart::OpenHat, DrumPart::ClosedHat, true},
                          {DrumPart::ClosedHat, DrumPart::OpenHat, false},
                          {DrumPart::Cymbal, DrumPart::ClosedHat, false},
                          {DrumPart::OpenHat, DrumPart::Cymbal, false},
                          {DrumPart::OpenHat, DrumPart::Clap, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(drumNames[static_cast<std::size_t>(partIndex(c.ringing))] + std::string(" then ") +
                     drumNames[static_cast<std::size_t>(partIndex(c.hit))]);
        const DrumPattern pattern = loudPattern(0);
        DrumEngine engine(rate);
        engine.trigger(partIndex(c.ringing), pattern, 1.0f);
        float left = 0, right = 0;
        for (int i = 0; i < 100; ++i) engine.mix(left, right, pattern, nullptr);
        engine.trigger(partIndex(c.hit), pattern, 1.0f);
        const float amplitude = engine.voices[static_cast<std::size_t>(partIndex(c.ringing))].amplitude;
        if (c.choked)
            EXPECT_EQ(amplitude, 0.0f);
        else
            EXPECT_GT(amplitude, 0.9f);
    }
}

TEST(DrumEngine, StepPlaysAccentsAtFullVelocityAndOtherHitsSofter) {
    struct Case {
        bool hit, accent;
        float amplitude;
    };
    const Case cases[] = {
        {true, true, 1.0f}, {true, false, 0.72f}, {false, true, 0.0f}, {false, false, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hit " << c.hit << " accent " << c.accent);
        DrumPattern pattern;
        pattern.tracks[1].hits.set(37, c.hit);
        pattern.tracks[1].accents.set(37, c.accent);
        DrumEngine engine(rate);
        engine.step(36, pattern);
        EXPECT_EQ(engine.voices[1].amplitude, 0.0f);
        engine.step(37, pattern);
        EXPECT_EQ(engine.voices[1].amplitude, c.amplitude);
        pattern.enabled = false;
        DrumEngine muted(rate);
        muted.step(37, pattern);
        EXPECT_EQ(muted.voices[1].amplitude, 0.0f);
    }
}

// Upward zero crossings of a clean kick (tone 0 leaves no noise) lie where its phase passes a
// whole cycle. The sweep multiplies the frequency f by 1 + h (1 - 42 t)^2 until t = 1/42 s, which
// adds h / 126 of a second's worth of cycles; after it the n-th crossing lies at n / f - h / 126.
// So the positions check the base pitch, the sweep depth and its length at any sample rate; they
// agree within 0.2 ms (the frame-by-frame sum of the sweep), where 10 % more depth moves them 2 ms.
TEST(DrumEngine, KickFallsToItsBaseFrequencyWithinTheSweep) {
    const double base[2] = {48, 51};
    const double depth[2] = {2.8, 4.2};
    for (int sampleRate : {48000, 96000})
        for (int kit = 0; kit < 2; ++kit)
            for (float tune : {-12.0f, 0.0f, 7.0f, 12.0f}) {
                SCOPED_TRACE(testing::Message() << sampleRate << " Hz, kit " << kit << " tune " << tune);
                DrumPattern pattern = loudPattern(kit);
                pattern.tracks[0].tone = 0;
                pattern.tracks[0].tune = tune;
                pattern.tracks[0].decay = 1;
                const std::vector<float> out = renderPart(pattern, 0, sampleRate / 2, sampleRate);
                std::vector<double> crossings; // seconds
                for (std::size_t i = 1; i < out.size(); ++i)
                    if (out[i - 1] < 0 && out[i] >= 0)
                        crossings.push_back(
                            (static_cast<double>(i - 1) + out[i - 1] / (out[i - 1] - out[i])) / sampleRate);
                const double f = base[kit] * std::exp2(tune / 12.0);
                ASSERT_GE(crossings.size(), static_cast<std::size_t>(f / 2 - 2));
                // The first cycle is well above the base pitch ...
                EXPECT_LT(crossings[0], 1 / (1.3 * f));
                // ... and every crossing after the sweep lies where the settled pitch puts it.
                for (std::size_t n = 1; n <= crossings.size(); ++n) {
                    if (crossings[n - 1] < 1 / 42.0) continue;
                    EXPECT_NEAR(crossings[n - 1], static_cast<double>(n) / f - depth[kit] / 126, 2e-4)
                        << "crossing " << n;
                }
            }
}

// The amplitude falls by exp(-1 / (T x rate x (decay x 1.5 + 0.25))) per frame, so 60 dB take
// ln(1000) of those time constants. The window peaks are compared with the loudest one, and the
// voice shapes themselves swing (the body and sweep of the first milliseconds are louder than the
// noise that follows), so the measured time lies in a band around that figure: 0.84 to 1.03 of it
// for every part, kit and setting here, while a decay control scaled wrongly or a hard-wired rate
// moves it by a quarter or more.
TEST(DrumEngine, EveryPartDecaysSixtyDecibelsWithinItsTimeConstant) {
    const float baseDecay[2][drumParts] = {{0.46f, 0.14f, 0.044f, 0.23f, 0.16f, 0.035f, 0.28f, 0.57f},
                                           {0.22f, 0.20f, 0.035f, 0.19f, 0.14f, 0.026f, 0.23f, 0.48f}};
    for (int sampleRate : {48000, 96000})
        for (int kit = 0; kit < 2; ++kit)
            for (int part = 0; part < drumParts; ++part)
                for (float decay : {0.0f, 0.5f, 1.0f}) {
                    SCOPED_TRACE(testing::Message() << sampleRate << " Hz, kit " << kit << " part "
                                                    << drumNames[part] << " decay " << decay);
                    DrumPattern pattern = loudPattern(kit);
                    pattern.tracks[static_cast<std::size_t>(part)].decay = decay;
                    const double tau = baseDecay[kit][part] * (decay * 1.5 + 0.25);
                    const std::vector<float> out = renderPart(
                        pattern, part, static_cast<int>(tau * 12 * sampleRate) + sampleRate / 10, sampleRate);
                    const float loudest = peakOf(out, 0, out.size());
                    ASSERT_GT(loudest, 0.01f);
                    const auto window = static_cast<std::size_t>(sampleRate / 500);
                    std::size_t lastLoud = 0;
                    for (std::size_t at = 0; at < out.size(); at += window)
                        if (peakOf(out, at, at + window) > loudest * 1e-3f) lastLoud = at + window;
                    const double ratio =
                        static_cast<double>(lastLoud) / sampleRate / (tau * std::log(1000.0));
                    EXPECT_LE(ratio, 1.1);
                    EXPECT_GE(ratio, 0.75);
                }
}

TEST(DrumEngine, AVoiceBelowTheSilenceThresholdStopsForGood) {
    DrumPattern pattern = loudPattern(1);
    pattern.tracks[2].decay = 0;
    DrumEngine engine(rate);
    engine.trigger(2, pattern, 1.0f);
    const std::uint32_t before = engine.random;
    float left = 0, right = 0;
    for (int i = 0; i < rate; ++i) engine.mix(left, right, pattern, nullptr);
    EXPECT_LT(engine.voices[2].amplitude, silentAmplitude);
    const std::uint32_t stopped = engine.random;
    EXPECT_NE(stopped, before);
    left = right = 0;
    engine.mix(left, right, pattern, nullptr);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
    EXPECT_EQ(engine.random, stopped); // a silent voice takes no noise and no time
}

// Each voice's own shape is bounded (the high-passed noise by 2), then scaled by 0.29; eight
// parts at once, every setting at a limit, accented, retriggered while ringing.
TEST(DrumEngine, OutputStaysFiniteAndBoundedAtEverySettingLimit) {
    const float shapeBound[drumParts] = {1.15f, 2.8f, 1.6f, 1.6f, 2.0f, 1.1f, 1.25f, 1.6f};
    float bound = 0;
    for (float b : shapeBound) bound += b * 0.29f;
    for (int kit = 0; kit < 2; ++kit)
        for (float tune : {-12.0f, 12.0f})
            for (float decay : {0.0f, 1.0f})
                for (float tone : {0.0f, 1.0f})
                    for (float pan : {-1.0f, 1.0f}) {
                        SCOPED_TRACE(testing::Message()
                                     << kit << " " << tune << " " << decay << " " << tone << " " << pan);
                        DrumPattern pattern = loudPattern(kit);
                        for (DrumTrack& track : pattern.tracks) {
                            track.tune = tune;
                            track.decay = decay;
                            track.tone = tone;
                            track.pan = pan;
                            track.hits.set(0).set(5).set(100);
                            track.accents = track.hits;
                        }
                        DrumEngine engine(rate);
                        float worst = 0;
                        bool finite = true;
                        for (int frame = 0; frame < rate; ++frame) {
                            if (frame % 500 == 0) engine.step(frame / 500, pattern);
                            float left = 0, right = 0;
                            engine.mix(left, right, pattern, nullptr);
                            finite = finite && std::isfinite(left) && std::isfinite(right);
                            worst = std::max({worst, std::fabs(left), std::fabs(right)});
                        }
                        EXPECT_TRUE(finite);
                        EXPECT_LE(worst, bound);
                        EXPECT_GT(worst, 0.05f);
                    }
}

// The frame of tick t with the carried clock: t x rate x 60 / (bpm x 48), rounded down.
long tickFrame(long tick, int bpm) { return tick * rate * 60 / (bpm * 48L); }

std::vector<float> renderBeat(const DrumPattern& pattern, const DrumSamples* samples, int bpm, long frames) {
    DrumEngine engine(rate);
    std::vector<float> out(static_cast<std::size_t>(2 * frames));
    long tick = 0;
    for (long frame = 0; frame < frames; ++frame) {
        while (tickFrame(tick, bpm) == frame)
            engine.step(static_cast<int>(tick++ % pattern.ticks()), pattern);
        engine.mix(out[static_cast<std::size_t>(2 * frame)], out[static_cast<std::size_t>(2 * frame + 1)],
                   pattern, samples);
    }
    return out;
}

// Removing one hit changes nothing before its frame and something on it: so every hit of a
// factory beat starts exactly on the frame of its tick, synthesized or sampled, at a tempo
// whose ticks are whole frames and at one whose ticks carry a remainder.
TEST(DrumEngine, FactoryBeatHitsLandOnTheFramesOfTheirTicks) {
    DrumSamples samples;
    for (std::size_t part = 0; part < drumParts; part += 2) {
        samples[part].rate = 44100;
        for (int i = 0; i < 3000; ++i)
            samples[part].pcm.push_back(0.5f * std::cos(0.05f * static_cast<float>(i)));
    }
    for (int bpm : {120, 137})
        for (const DrumSamples* kit :
             {static_cast<const DrumSamples*>(nullptr), static_cast<const DrumSamples*>(&samples)})
            for (int beat : {0, 3}) {
                const DrumPattern pattern = factoryDrums(beat);
                const long frames = tickFrame(pattern.ticks(), bpm);
                const std::vector<float> full = renderBeat(pattern, kit, bpm, frames);
                for (int part = 0; part < drumParts; ++part)
                    for (int tick = 0; tick < pattern.ticks(); ++tick) {
                        if (!pattern.tracks[static_cast<std::size_t>(part)]
                                 .hits[static_cast<std::size_t>(tick)])
                            continue;
                        SCOPED_TRACE(testing::Message()
                                     << "bpm " << bpm << " beat " << beat << " part " << part << " tick "
                                     << tick << (kit ? " sampled" : ""));
                        DrumPattern without = pattern;
                        without.tracks[static_cast<std::size_t>(part)].hits.reset(
                            static_cast<std::size_t>(tick));
                        const std::vector<float> other = renderBeat(without, kit, bpm, frames);
                        const auto differ = std::mismatch(full.begin(), full.end(), other.begin());
                        ASSERT_NE(differ.first, full.end());
                        EXPECT_EQ((differ.first - full.begin()) / 2, tickFrame(tick, bpm));
                    }
            }
}

TEST(DrumEngine, SampledPartsInterpolateAndEndWithTheirSample) {
    DrumPattern pattern = loudPattern(0);
    pattern.tracks[0].decay = 1;
    DrumSamples samples;
    samples[0].pcm = {0.0f, 1.0f, -1.0f, 0.5f};
    samples[0].rate = 24000; // half a sample per output frame
    DrumEngine engine(rate);
    engine.trigger(0, pattern, 1.0f);
    std::vector<float> out;
    for (int i = 0; i < 10; ++i) {
        float left = 0, right = 0;
        const float amplitude = engine.voices[0].amplitude;
        engine.mix(left, right, pattern, &samples);
        out.push_back(amplitude > 0 ? left / (amplitude * 0.4f) : left);
    }
    const float expected[] = {0.0f, 0.5f, 1.0f, 0.0f, -1.0f, -0.25f, 0.5f, 0.5f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6f) << "frame " << i;
    EXPECT_EQ(engine.voices[0].amplitude, 0.0f);
}

// render() runs part after part over a block; it must add up exactly as mix() frame by frame,
// with the shared noise drawn in the same order, across its inner passes, while voices fall silent
// or reach the end of their sample inside a block, on both kits and with every pan.
TEST(DrumEngine, RenderMatchesMixFrameByFrameExactly) {
    struct Case {
        int kit;
        bool withSamples;
        int blockFrames;
    };
    const Case cases[] = {{0, false, 512}, {1, false, 300}, {0, true, 129}, {1, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "kit " << c.kit << " samples " << c.withSamples << " block " << c.blockFrames);
        DrumPattern pattern = loudPattern(c.kit);
        pattern.volume = 0.8f;
        for (int part = 0; part < drumParts; ++part) {
            DrumTrack& track = pattern.tracks[static_cast<std::size_t>(part)];
            track.decay = part % 3 == 0 ? 0.0f : 0.7f; // some fall silent within the first blocks
            track.tone = 0.14f * static_cast<float>(part);
            track.pan = 0.25f * static_cast<float>(part - 4);
            track.tune = static_cast<float>(part) - 3;
        }
        DrumSamples samples;
        samples[2].pcm = {0.0f, 0.9f, -0.6f, 0.3f, 0.1f};
        samples[2].rate = 8000;
        samples[5].pcm.assign(3000, 0.25f);
        const DrumSamples* used = c.withSamples ? &samples : nullptr;
        DrumEngine byBlock(rate);
        for (int part = 0; part < drumParts; ++part) byBlock.trigger(part, pattern, part % 2 ? 1.0f : 0.7f);
        DrumEngine byFrame = byBlock;
        const int frames = 6000;
        std::vector<float> expected(2 * frames, 0.0f), got(2 * frames, 0.0f);
        for (int f = 0; f < frames; ++f) {
            if (f == 2000) { // a hit while others ring, between two blocks or inside one
                byFrame.trigger(1, pattern, 1.0f);
                byFrame.trigger(7, pattern, 1.0f);
            }
            byFrame.mix(expected[2 * static_cast<std::size_t>(f)],
                        expected[2 * static_cast<std::size_t>(f) + 1], pattern, used);
        }
        for (int start = 0; start < frames; start += c.blockFrames) {
            if (start <= 2000 && 2000 < start + c.blockFrames) {
                const int before = 2000 - start;
                byBlock.render(got.data() + 2 * start, before, pattern, used);
                byBlock.trigger(1, pattern, 1.0f);
                byBlock.trigger(7, pattern, 1.0f);
                byBlock.render(got.data() + 2 * 2000, std::min(c.blockFrames, frames - start) - before,
                               pattern, used);
                continue;
            }
            byBlock.render(got.data() + 2 * start, std::min(c.blockFrames, frames - start), pattern, used);
        }
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "sample " << i;
        EXPECT_EQ(byBlock.random, byFrame.random);
    }
}

TEST(DrumEngine, StepDrumsCutsVoicesWhenTheSlotChangesOrAClipRestarts) {
    struct Case {
        int previousSlot, slot, offset;
        bool cut;
        int display;
    };
    const Case cases[] = {{0, 0, 5, false, 5},   {0, 0, 0, false, 0}, {2, 2, 0, true, 0},
                          {2, 2, 197, false, 5}, {0, 1, 7, true, 7},  {1, -1, 3, true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previousSlot << " -> " << c.slot << " at " << c.offset);
        DrumPattern ringing = loudPattern(0);
        DrumEngine engine(rate);
        engine.trigger(7, ringing, 1.0f);
        DrumTransport transport;
        transport.previousDrumSlot = c.previousSlot;
        stepDrums(engine, transport, c.slot, c.offset, DrumPattern{});
        EXPECT_EQ(engine.voices[7].amplitude == 0.0f, c.cut);
        EXPECT_EQ(transport.previousDrumSlot, c.slot);
        EXPECT_EQ(transport.drumDisplayTick, c.display);
    }
    DrumTransport transport;
    EXPECT_EQ(nextDrumTick(transport, false, 99), 0);
    EXPECT_EQ(nextDrumTick(transport, false, 99), 1);
    EXPECT_EQ(nextDrumTick(transport, true, 40), 40);
    transport.lastDrumTick = 12 * 192 - 1; // wraps where every pattern length ends together
    EXPECT_EQ(nextDrumTick(transport, false, 99), 0);
    EXPECT_TRUE(transport.drumsStarted);
    DrumEngine engine(rate);
    engine.trigger(0, DrumPattern{}, 1.0f);
    resetDrums(engine, transport);
    EXPECT_EQ(engine.voices[0].amplitude, 0.0f);
    EXPECT_EQ(engine.random, DrumEngine::seed);
    EXPECT_FALSE(transport.drumsStarted);
    EXPECT_EQ(transport.lastDrumTick, -1);
}

TEST(DrumEngine, PlayingAllocatesNothing) {
    DrumSamples samples;
    samples[0].pcm.assign(1000, 0.3f);
    samples[0].rate = 44100;
    const DrumPattern pattern = factoryDrums(5);
    DrumEngine engine(rate);
    DrumTransport transport;
    float stereo[2 * 512] = {};
    const AllocationCount count;
    for (int tick = 0; tick < pattern.ticks(); ++tick) {
        stepDrums(engine, transport, tick % 3, nextDrumTick(transport, false, 0), pattern);
        engine.render(stereo, 512, pattern, &samples);
    }
    resetDrums(engine, transport);
    EXPECT_EQ(count.count(), 0);
}

} // namespace
