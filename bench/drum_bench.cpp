// The drum engine with all eight voices ringing: half of them play samples (at a foreign rate, so
// every frame interpolates), half are synthesized; the voices are struck again every block so
// none ever falls silent. Also each path alone, eight voices of one kind.
//
// Counter "rtf": seconds of 48 kHz stereo output per CPU second.
#include "sequencer/drum_engine.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

constexpr int blockFrames = 512;

DrumSamples benchSamples(bool every) {
    DrumSamples samples;
    std::uint32_t x = 22222;
    for (std::size_t part = 0; part < drumParts; ++part) {
        if (!every && part % 2 == 1) continue;
        samples[part].rate = 44100;
        samples[part].pcm.resize(96000);
        for (float& v : samples[part].pcm) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            v = static_cast<float>(x >> 8) / 8388608.0f - 1.0f;
        }
    }
    return samples;
}

void runDrums(benchmark::State& state, const DrumSamples* samples) {
    DrumPattern pattern = factoryDrums(1);
    for (DrumTrack& track : pattern.tracks) {
        track.decay = 1;
        track.tune = 3;
    }
    DrumEngine engine(48000);
    std::array<float, 2 * blockFrames> out{};
    for (auto _ : state) {
        // The open hat after the closed one, so the choke does not silence it.
        for (int part = 0; part < drumParts; ++part) engine.trigger(part, pattern, 1.0f);
        engine.trigger(partIndex(DrumPart::OpenHat), pattern, 1.0f);
        out.fill(0);
        engine.render(out.data(), blockFrames, pattern, samples);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rtf"] =
        benchmark::Counter(blockFrames / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DrumsHalfSampled(benchmark::State& state) {
    const DrumSamples samples = benchSamples(false);
    runDrums(state, &samples);
}
BENCHMARK(BM_DrumsHalfSampled);

void BM_DrumsAllSynthesized(benchmark::State& state) { runDrums(state, nullptr); }
BENCHMARK(BM_DrumsAllSynthesized);

void BM_DrumsAllSampled(benchmark::State& state) {
    const DrumSamples samples = benchSamples(true);
    runDrums(state, &samples);
}
BENCHMARK(BM_DrumsAllSampled);

} // namespace
