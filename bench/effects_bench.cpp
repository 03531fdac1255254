// Cost per 512-frame block of the engine's effect chain (everything on), the arpeggiator's
// per-sample clock and the extra LFOs. The "rtf" counter is the real-time factor: seconds of
// 48 kHz audio produced per second of CPU.
#include <vora/arpeggiator.h>
#include <vora/effects.h>
#include <vora/extra_lfo.h>
#include <vora/synth.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

namespace {

constexpr float rate = 48000;
constexpr int block = 512;

void reportRealTimeFactor(benchmark::State& state) {
    const double samples = static_cast<double>(state.iterations()) * block;
    state.counters["rtf"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
}

// Drive, a gliding delay with feedback and the reverb all running: the chain's worst case.
void effectsBlock(benchmark::State& state) {
    auto fx = std::make_unique<vora::Effects>();
    std::array<float, block> input{};
    std::uint32_t seed = 0x2545f491u;
    for (float& x : input) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        x = 0.5f * (static_cast<float>(seed) / 2147483648.0f - 1.0f);
    }
    int blocks = 0;
    for (auto _ : state) {
        const float time = (blocks++ / 64) % 2 ? 0.25f : 0.4f;
        float sum = 0;
        for (int i = 0; i < block; ++i) {
            float l = input[i], r = -input[i];
            fx->tick(l, r, 0.5f, time, 0.6f, 0.5f, 0.5f, rate, 0.76f, 0.65f, 1);
            sum += l + r;
        }
        benchmark::DoNotOptimize(sum);
    }
    reportRealTimeFactor(state);
}
BENCHMARK(effectsBlock);

// The arpeggiator is ticked every sample; steps (with their sort of the key list) come every
// 1/64 note at 240 BPM over eight keys in four octaves.
void arpeggiatorBlock(benchmark::State& state) {
    vora::Arpeggiator arp;
    for (unsigned k = 0; k < 8; ++k) arp.press(48 + 5 * (7 - k), 0.8f, 0, false);
    unsigned notes = 0;
    for (auto _ : state) {
        for (int i = 0; i < block; ++i) notes += arp.tick(true, 5, 12, 4, 0.6f, false, 240, rate).count;
        benchmark::DoNotOptimize(notes);
    }
    reportRealTimeFactor(state);
}
BENCHMARK(arpeggiatorBlock);

// LFO 2, LFO 3 (smooth random, morphed) and LFO 4 together, as the engine runs them per frame.
void extraLfoBlock(benchmark::State& state) {
    const vora::Preset preset;
    vora::ExtraLfo lfo2, lfo3;
    vora::CurveLfo lfo4;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < block; ++i) {
            sum += lfo4.tick(preset.lfo4Points, preset.lfo4Curve, preset.lfo4Step, 3, rate);
            sum += lfo2.tick(0, 5, 0.5f, rate);
            sum += lfo3.tick(12, 2, 0.3f, rate);
        }
        benchmark::DoNotOptimize(sum);
    }
    reportRealTimeFactor(state);
}
BENCHMARK(extraLfoBlock);

} // namespace
