// Cost of the DSP building blocks per 512-frame block. The "rtf" counter is the real-time
// factor: seconds of 48 kHz audio produced per second of CPU.
#include <vora/dsp.h>

#include <benchmark/benchmark.h>

#include <array>

namespace {

constexpr float rate = 48000;
constexpr int block = 512;

void reportRealTimeFactor(benchmark::State& state) {
    const double samples = static_cast<double>(state.iterations()) * block;
    state.counters["rtf"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
}

// Retriggers every few blocks so attack, decay, sustain and release are all measured.
void envelopeBlock(benchmark::State& state) {
    vora::Envelope env;
    const vora::ADSRSettings settings{0.005f, 0.02f, 0.6f, 0.02f};
    int blocks = 0;
    for (auto _ : state) {
        if (blocks % 8 == 0) env.gate(true);
        if (blocks % 8 == 4) env.gate(false);
        ++blocks;
        float sum = 0;
        for (int i = 0; i < block; ++i) sum += env.tick(settings, rate);
        benchmark::DoNotOptimize(sum);
    }
    reportRealTimeFactor(state);
}
BENCHMARK(envelopeBlock);

// All four waveforms at once: the worst case of a waveform cross-fade.
void oscillatorBlendBlock(benchmark::State& state) {
    vora::Oscillator osc;
    const std::array<float, 4> weights{0.25f, 0.25f, 0.25f, 0.25f};
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < block; ++i) sum += osc.tickBlend(weights, 440, 0.4f, rate);
        benchmark::DoNotOptimize(sum);
    }
    reportRealTimeFactor(state);
}
BENCHMARK(oscillatorBlendBlock);

// The cutoff moves every sample, as it does under envelope and LFO modulation.
void filterBlock(benchmark::State& state) {
    vora::Filter filter;
    vora::Oscillator source;
    std::array<float, block> input{};
    for (float& x : input) x = source.tick(vora::Wave::Saw, 110, 0.5f, rate);
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < block; ++i) {
            sum += filter.tick(input[i], 800 + 4 * static_cast<float>(i), 0.6f, rate, 1, 0.3f);
        }
        benchmark::DoNotOptimize(sum);
    }
    reportRealTimeFactor(state);
}
BENCHMARK(filterBlock);

void chorusBlock(benchmark::State& state) {
    vora::Chorus chorus;
    vora::Oscillator source;
    std::array<float, block> input{};
    for (float& x : input) x = source.tick(vora::Wave::Saw, 110, 0.5f, rate);
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < block; ++i) {
            float left, right;
            chorus.tick(input[i], 0.5f, rate, left, right, 0.32f, 0.003f, 0.25f);
            sum += left + right;
        }
        benchmark::DoNotOptimize(sum);
    }
    reportRealTimeFactor(state);
}
BENCHMARK(chorusBlock);

} // namespace
