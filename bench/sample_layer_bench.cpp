// The sample layer with all eight voices held on one bent channel, a block of frames at a time:
// every frame interpolates the sample at a foreign rate and fades by the voice's position. The
// voices start again before they could reach the sample's end.
//
// Counter "rtf": seconds of 48 kHz output per CPU second.
#include "shell/sample_layer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int blockFrames = 512;

void sampleLayerVoices(benchmark::State& state) {
    std::vector<float> pcm(96000);
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = 0.5f * std::sin(0.013f * static_cast<float>(i));
    const auto frames = static_cast<unsigned>(pcm.size());
    SampleLayer layer;
    const auto strike = [&] {
        for (int note = 0; note < sampleVoiceCount; ++note) layer.start(48 + 2 * note, 0.8f, 0, 44100);
    };
    strike();
    layer.bends[0] = 0.25f;
    std::array<float, blockFrames> out{};
    int blocks = 0;
    for (auto _ : state) {
        if (++blocks % 64 == 0) strike();
        for (float& x : out) x = layer.tick(pcm.data(), frames, 0.3f);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rtf"] =
        benchmark::Counter(blockFrames / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(sampleLayerVoices);

} // namespace
