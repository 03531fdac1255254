// Cost of each oscillator source for a full voice pool: 8 instances render one 512-frame block
// per iteration. The "rtf" counter is the real-time factor of that pool: seconds of 48 kHz audio
// produced per second of CPU (a source at rtf 20 takes 5 % of a core for all 8 voices).
#include <vora/granular_bank.h>
#include <vora/hybrid_oscillator.h>
#include <vora/noise.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr float rate = 48000;
constexpr int block = 512;
constexpr int voices = 8;

void reportRealTimeFactor(benchmark::State& state) {
    const double seconds = static_cast<double>(state.iterations()) * block / rate;
    state.counters["rtf"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// Eight notes spread over three octaves, each with its own start phase.
struct Pool {
    explicit Pool(const vora::HybridOscillator& osc) {
        for (int v = 0; v < voices; ++v) {
            hz[v] = 110 * std::exp2(static_cast<float>(v) * 5 / 12);
            const vora::HybridStart start =
                vora::hybridStart(static_cast<std::uint64_t>(v + 1), 48 + 5 * v, 0, osc.phase, 1);
            vora::startPhases(state[v], start.phase, start.seed);
            vora::gateOperators(state[v], true);
        }
    }
    std::array<vora::HybridOscState, voices> state{};
    std::array<float, voices> hz{};
};

template <typename Render> void renderPool(benchmark::State& state, Pool& pool, Render render) {
    for (auto _ : state) {
        float sum = 0;
        for (int v = 0; v < voices; ++v) {
            for (int i = 0; i < block; ++i) sum += render(pool.state[v], pool.hz[v], i);
        }
        benchmark::DoNotOptimize(sum);
    }
    reportRealTimeFactor(state);
}

void analogUnison(benchmark::State& state) {
    vora::HybridOscillator osc;
    osc.unison = static_cast<float>(state.range(0));
    osc.stereo = 0.5f;
    Pool pool(osc);
    const std::array<float, 4> saw{1, 0, 0, 0};
    // The settings' plan is made once, as the Synth makes it once per block.
    const vora::AnalogPlan plan = vora::analogPlan(osc, osc);
    renderPool(state, pool, [&](vora::HybridOscState& s, float hz, int) {
        const vora::HybridAnalogOut o = vora::hybridAnalog(s, plan, saw, hz, 0.5f, rate);
        return o.out + o.side;
    });
}
BENCHMARK(analogUnison)->Arg(1)->Arg(3);

// Arguments: fmMode x 100 (0 fixed-ratio, 50 both, 100 per-operator), operator count.
void fm(benchmark::State& state) {
    vora::HybridOscillator osc;
    osc.fmMode = static_cast<float>(state.range(0)) / 100;
    osc.fmSix = state.range(1) == 6 ? 1 : 0;
    osc.algorithm = 0;
    osc.feedback = 0.2f;
    for (vora::FmOperator& op : osc.operators) op.level = 0.8f;
    Pool pool(osc);
    const vora::FmPlan plan = vora::fmPlan(osc, osc, rate);
    renderPool(state, pool, [&](vora::HybridOscState& s, float hz, int) {
        return vora::fmHybridOperator(s, plan, hz, 2, 3, 0.8f);
    });
}
BENCHMARK(fm)->Args({0, 4})->Args({0, 6})->Args({100, 4})->Args({100, 6})->Args({50, 6});

// The same a block at a time, as the Synth renders it (without feedback, four samples at once).
void fmBlock(benchmark::State& state) {
    vora::HybridOscillator osc;
    osc.fmMode = static_cast<float>(state.range(0)) / 100;
    osc.fmSix = state.range(1) == 6 ? 1 : 0;
    osc.algorithm = 2;
    for (vora::FmOperator& op : osc.operators) op.level = 0.8f;
    Pool pool(osc);
    const vora::FmPlan plan = vora::fmPlan(osc, osc, rate);
    std::array<float, block> legacy{}, depth{}, out{};
    legacy.fill(2);
    depth.fill(3);
    for (auto _ : state) {
        for (int v = 0; v < voices; ++v) {
            std::array<float, block> hz{};
            hz.fill(pool.hz[v]);
            vora::fmHybridBlock(pool.state[v], plan, hz.data(), legacy.data(), depth.data(), 0.8f, 1, block,
                                out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
    reportRealTimeFactor(state);
}
BENCHMARK(fmBlock)->Args({0, 4})->Args({100, 6});

// Argument: warp mode (0 none, 1 pivot, 2 mirror, 3 sine bend); the position sweeps.
void wavetable(benchmark::State& state) {
    vora::HybridOscillator osc;
    osc.warpMode = static_cast<float>(state.range(0));
    osc.wtBend = 0.3f;
    Pool pool(osc);
    const vora::Wavetable& table = *vora::builtinWavetable();
    renderPool(state, pool, [&](vora::HybridOscState& s, float hz, int i) {
        return vora::hybridWavetable(s, osc, osc, table, nullptr, 1, 0.6f, static_cast<float>(i) / block, hz,
                                     rate);
    });
}
BENCHMARK(wavetable)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// Four overlapping grains (0.25 s at 40 per second) from a bank slot, with pitch and pan spread.
void granular(benchmark::State& state) {
    const vora::GranularBankPtr bank = vora::makeGranularBank();
    bank->frames[0] = 48000;
    bank->rates[0] = 48000;
    for (unsigned i = 0; i < 48000; ++i) bank->samples[i] = std::sin(static_cast<float>(i) * 0.05f);
    vora::HybridOscillator osc;
    osc.grainShape = static_cast<float>(state.range(0));
    osc.grainPitch = 0.2f;
    osc.stereo = 0.5f;
    osc.scan = 0.1f;
    Pool pool(osc);
    const vora::GrainPlan plan = vora::grainPlan(osc, osc, bank->sample(0));
    const vora::GranularState::Timing timing = vora::GranularState::timing(0.25f, 40, plan.scan, rate);
    // A block at a time, as the Synth renders it.
    std::array<float, block> hz{}, position{}, out{}, side{};
    position.fill(0.3f);
    for (auto _ : state) {
        for (int v = 0; v < voices; ++v) {
            hz.fill(pool.hz[v]);
            pool.state[v].grain.tickBlock(plan.region, timing, hz.data(), position.data(), plan.spray,
                                          plan.reverse, rate, plan.shape, plan.pitch, plan.stereo, 1, block,
                                          out.data(), side.data());
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(side.data());
    }
    reportRealTimeFactor(state);
}
BENCHMARK(granular)->Arg(0)->Arg(1);

void pluck(benchmark::State& state) {
    vora::HybridOscillator osc;
    Pool pool(osc);
    const vora::PluckPlan plan = vora::pluckPlan(osc, osc);
    renderPool(state, pool, [&](vora::HybridOscState& s, float hz, int) {
        return vora::hybridPluck(s, plan, hz, 2, 0.35f, 0.23f, rate);
    });
}
BENCHMARK(pluck);

void additive(benchmark::State& state) {
    vora::HybridOscillator osc;
    osc.additiveDrive = 0.3f;
    Pool pool(osc);
    renderPool(state, pool, [&](vora::HybridOscState& s, float hz, int) {
        return vora::hybridAdditive(s, osc, osc, hz, 0.2f, 0.5f, 0.001f, rate);
    });
}
BENCHMARK(additive);

// Argument: noise colour (0 white, 1 pink, 2 brown, 3 a looping sample).
void noise(benchmark::State& state) {
    const auto color = static_cast<unsigned>(state.range(0));
    std::vector<float> sample(48000);
    for (std::size_t i = 0; i < sample.size(); ++i) sample[i] = std::sin(static_cast<float>(i) * 0.01f);
    const vora::GrainSample pcm{sample.data(), static_cast<unsigned>(sample.size()), 44100};
    std::array<vora::NoiseState, voices> states{};
    for (int v = 0; v < voices; ++v) states[v].reset(vora::noiseSeed(static_cast<std::uint64_t>(v), 60 + v));
    for (auto _ : state) {
        float sum = 0;
        for (int v = 0; v < voices; ++v) {
            for (int i = 0; i < block; ++i) sum += states[v].tick(color, 8000, pcm, 10, 0.2f, 1.3f, rate);
        }
        benchmark::DoNotOptimize(sum);
    }
    reportRealTimeFactor(state);
}
BENCHMARK(noise)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

} // namespace
