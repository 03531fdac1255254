// Cost of the whole engine: the reference workload (eight classic analog voices struck every 2 s
// for a minute), the heaviest single sound, every oscillator source, the matrix and the effects,
// each with eight sounding voices.
//
// Counters: "rtf" is the real-time factor (seconds of 48 kHz stereo audio per CPU second);
// "voiceSeconds" is voice-seconds rendered per CPU second (sounding voices times their time).
#include "bench_sounds.h"

#include <vora/granular_bank.h>
#include <vora/synth.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using benchSounds::heaviestSound;
using benchSounds::referenceSound;
using benchSounds::withEffects;

constexpr float rate = 48000;
constexpr std::size_t block = 512;
constexpr std::array<int, 8> chord{48, 52, 55, 59, 60, 64, 67, 71};

// The reference workload: the chord struck every 2 s and held 1.9 s, 60 s per iteration.
void referenceWorkload(benchmark::State& state) {
    constexpr std::size_t cycle = 96000;
    constexpr std::size_t held = 91200;
    constexpr std::size_t total = 60 * 48000;
    std::vector<float> out(2 * block);
    double voiceSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto synth = std::make_unique<vora::Synth>(rate);
        synth->setPreset(referenceSound());
        state.ResumeTiming();
        for (std::size_t frame = 0; frame < total;) {
            const std::size_t inCycle = frame % cycle;
            if (inCycle == 0) {
                for (int note : chord) synth->noteOn(note, 0.8f, 0);
            } else if (inCycle == held) {
                for (int note : chord) synth->noteOff(note, 0);
            }
            // Chunks end at the next note event, as in the audio callback.
            const std::size_t next = inCycle < held ? held : cycle;
            const std::size_t n = std::min(block, next - inCycle);
            synth->render(out.data(), n);
            voiceSeconds += synth->activeVoices() * static_cast<double>(n) / rate;
            frame += n;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rtf"] =
        benchmark::Counter(static_cast<double>(total) / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["voiceSeconds"] = benchmark::Counter(voiceSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(referenceWorkload)->Unit(benchmark::kMillisecond);

// A sample for the granular and noise sources: two seconds of a bright, slowly changing tone.
vora::GranularBankPtr sampleBank() {
    vora::GranularBankPtr bank = vora::makeGranularBank();
    bank->count = 2;
    bank->frames[1] = 96000;
    bank->rates[1] = 48000;
    bank->offsets[1] = 0;
    for (unsigned i = 0; i < 96000; ++i) {
        const float t = static_cast<float>(i) / rate;
        bank->samples[i] =
            0.5f * std::sin(2 * vora::pi * 220 * t) * (1 + 0.5f * std::sin(2 * vora::pi * 1.3f * t)) +
            0.2f * std::sin(2 * vora::pi * 1234 * t);
    }
    return bank;
}

// Eight held voices of `sound`, rendered in blocks; one iteration is one block.
void heldVoices(benchmark::State& state, const vora::Preset& sound) {
    static const vora::GranularBankPtr bank = sampleBank();
    auto synth = std::make_unique<vora::Synth>(rate);
    synth->setGranularBank(bank.get());
    synth->setPreset(sound);
    for (int note : chord) synth->noteOn(note, 0.8f, 0);
    std::vector<float> out(2 * block);
    for (int i = 0; i < 20; ++i) synth->render(out.data(), block); // past the attacks
    double voiceSeconds = 0;
    for (auto _ : state) {
        synth->render(out.data(), block);
        voiceSeconds += synth->activeVoices() * static_cast<double>(block) / rate;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rtf"] =
        benchmark::Counter(static_cast<double>(block) / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["voiceSeconds"] = benchmark::Counter(voiceSeconds, benchmark::Counter::kIsRate);
}

void heaviestSoundVoices(benchmark::State& state) { heldVoices(state, heaviestSound()); }
BENCHMARK(heaviestSoundVoices);

void classicEngine(benchmark::State& state) {
    vora::Preset p = referenceSound();
    p.type = static_cast<vora::SynthType>(state.range(0));
    heldVoices(state, p);
}
BENCHMARK(classicEngine)->ArgName("type")->DenseRange(0, 2);

// Oscillator A alone playing source 1..6 (analog, FM, wavetable, granular, pluck, additive).
void hybridSource(benchmark::State& state) {
    vora::Preset p = referenceSound();
    p.hybrid = true;
    p.osc[0].source = static_cast<vora::OscSource>(state.range(0));
    p.osc[0].bank = 1;
    heldVoices(state, p);
}
BENCHMARK(hybridSource)->ArgName("source")->DenseRange(1, 6);

void sixOperatorFm(benchmark::State& state) {
    vora::Preset p = referenceSound();
    p.hybrid = true;
    p.osc[0].source = vora::OscSource::FM;
    p.osc[0].fmSix = 1;
    p.osc[0].fmMode = static_cast<float>(state.range(0));
    heldVoices(state, p);
}
BENCHMARK(sixOperatorFm)->ArgName("fmMode")->DenseRange(0, 1);

// The reference sound with all 16 routes active.
void matrix(benchmark::State& state) {
    vora::Preset p = referenceSound();
    for (int i = 0; i < 16; ++i) {
        p.matrix[i] = {static_cast<vora::ModSource>(1 + i % 10), static_cast<vora::ModTarget>((i * 3) % 8),
                       0.05f};
    }
    heldVoices(state, p);
}
BENCHMARK(matrix);

void effects(benchmark::State& state) { heldVoices(state, withEffects(referenceSound())); }
BENCHMARK(effects);

void noiseSource(benchmark::State& state) {
    vora::Preset p = referenceSound();
    p.noiseLevel = 0.5f;
    p.noiseColor = static_cast<unsigned>(state.range(0));
    p.noiseBank = 1;
    heldVoices(state, p);
}
BENCHMARK(noiseSource)->ArgName("color")->DenseRange(0, 3);

} // namespace
