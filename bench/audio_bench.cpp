// The whole audio callback at full load: the engines with eight voices each of the heaviest
// sound, eight sample-layer voices, the tape processor and the extra effects.
//
// Counter "rtf": seconds of 48 kHz stereo output per CPU second.
#include "bench_sounds.h"

#include "shell/audio.h"
#include "shell/extra_fx.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

void fullLoadCallback(benchmark::State& state) {
    makeDemoBank();
    for (int track = 0; track < 3; ++track) {
        auto engine = std::make_unique<vora::Synth>(48000.0f);
        engine->setGranularBank(bank.get());
        engine->setPreset(benchSounds::heaviestSound());
        for (int note = 0; note < 8; ++note) engine->noteOn(48 + 3 * note + track, 0.8f, 0);
        if (track == 0) synth = std::move(engine);
        else extraSynths[track - 1] = std::move(engine);
    }
    sampleEnabled = true;
    for (int note = 0; note < 8; ++note) startSampleVoice(48 + note, 0.8f, 0);
    tape.mix = 0.6f;
    tape.hiss = 0.3f;
    extraFx.crusher = 0.4f;
    extraFx.tremolo = 0.3f;
    extraFx.width = 1.4f;
    // Track 0 always renders and an extra track renders while it is selected (track 1 here). The
    // third engine joins the callback once the extra tracks' patterns play; until then its render
    // is added to every iteration, so the figure is the load of a song with all three playing.
    selectedSynthTrack = 1;
    std::vector<std::int16_t> out(512 * 2);
    std::vector<float> third(512 * 2);
    const auto block = [&] {
        audio(nullptr, reinterpret_cast<unsigned char*>(out.data()), 512 * 4);
        extraSynths[1]->render(third.data(), 512);
    };
    for (int i = 0; i < 20; ++i) block();
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(third.data());
    }
    state.counters["rtf"] = benchmark::Counter(512.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
    synth.reset();
    for (auto& engine : extraSynths) engine.reset();
    selectedSynthTrack = 0;
}
BENCHMARK(fullLoadCallback)->Unit(benchmark::kMicrosecond);

} // namespace
