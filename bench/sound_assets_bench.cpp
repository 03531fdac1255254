// Cost of turning audio files into sound: decoding an 8 MiB WAV, building a wavetable from a full
// 262 144-sample file, and the part of a load that holds the audio lock (silencing track 0 and
// swapping the prepared material in), which is what the audio thread may have to wait for.
//
// The lockedSwap times are the time under the audio lock per load; compare them with the 10.7 ms
// that one 512-frame block lasts at 48 kHz.
#include "files/sound_assets.h"
#include "files/wavetable_builder.h"
#include "shell/tracks.h"

#include <vora/wavetable_io.h>

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::size_t maxBytes = vora::maxWaveFileBytes;

void put16(std::string& b, unsigned v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8 & 0xFF));
}
void put32(std::string& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// An 8 MiB file (to the byte) of a 16-bit, 24-bit or float encoding; odd sizes leave the last
// partial frame to a filler chunk.
std::string eightMebibyteWave(unsigned tag, unsigned channels, unsigned bits) {
    const unsigned align = channels * bits / 8;
    const std::size_t frames = (maxBytes - 44 - 8) / align;
    const std::size_t dataBytes = frames * align;
    std::string b = "RIFF";
    put32(b, static_cast<std::uint32_t>(maxBytes - 8));
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, tag);
    put16(b, channels);
    put32(b, 48000);
    put32(b, 48000 * align);
    put16(b, align);
    put16(b, bits);
    b += "data";
    put32(b, static_cast<std::uint32_t>(dataBytes));
    for (std::size_t i = 0; i < frames * channels; ++i) {
        const double v = 0.5 * std::sin(static_cast<double>(i) * 0.01);
        if (tag == 3) {
            put32(b, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
        } else {
            const auto q = static_cast<std::int32_t>(v * (1 << (bits - 1)));
            for (unsigned k = 0; k < bits / 8; ++k) b.push_back(static_cast<char>(q >> (8 * k) & 0xFF));
        }
    }
    b += "junk";
    put32(b, static_cast<std::uint32_t>(maxBytes - b.size() - 4));
    b.resize(maxBytes, 0);
    return b;
}

void decodeEightMebibytes(benchmark::State& state) {
    const auto tag = static_cast<unsigned>(state.range(0));
    const std::string bytes =
        eightMebibyteWave(tag, static_cast<unsigned>(state.range(1)), static_cast<unsigned>(state.range(2)));
    std::vector<float> mono;
    unsigned rate = 0;
    std::string error;
    for (auto _ : state) {
        if (!vora::decodeWave(bytes, mono, rate, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(mono.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
// Arguments: format tag, channels, bits.
BENCHMARK(decodeEightMebibytes)
    ->Args({1, 1, 16})
    ->Args({1, 2, 24})
    ->Args({3, 2, 32})
    ->Unit(benchmark::kMillisecond);

std::vector<float> fullSlot(bool packed) {
    std::vector<float> pcm(packed ? 262144 : 262143);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.003));
    return pcm;
}

// Packed: 512 single cycles; unpacked: one sample short, so the whole file is one cycle.
void makeTableFullFile(benchmark::State& state) {
    const std::vector<float> pcm = fullSlot(state.range(0) != 0);
    for (auto _ : state) {
        vora::Wavetable table = makeTable(pcm, 48000);
        benchmark::DoNotOptimize(table.data.data());
    }
}
BENCHMARK(makeTableFullFile)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The program's engines and pool, as start-up makes them. An earlier benchmark may have left the
// pool but not the engines (the whole-callback load frees its engines), so the engines decide.
void prepareEngines() {
    if (synth && extraSynths[0] && extraSynths[1] && presetPreview) return;
    makeDemoBank();
    synth = std::make_unique<vora::Synth>(48000.0f);
    for (auto& engine : extraSynths) engine = std::make_unique<vora::Synth>(48000.0f);
    presetPreview = std::make_unique<vora::Synth>(48000.0f);
    for (vora::Synth* engine :
         {synth.get(), extraSynths[0].get(), extraSynths[1].get(), presetPreview.get()}) {
        engine->setGranularBank(bank.get());
        installWavetableBanks(*engine);
    }
    patch.hybrid = true;
    selectedSynthTrack = 0;
}

PreparedAsset preparedFullSlot(AssetRole role) {
    PreparedAsset asset;
    asset.role = role;
    asset.oscillator = role == AssetRole::Noise ? noiseAssetTarget : role == AssetRole::SharedSample ? -1 : 1;
    asset.slot = role == AssetRole::Noise          ? noiseSlot(0)
                 : role == AssetRole::SharedSample ? sharedSampleSlot
                                                   : oscillatorSlot(0, 1);
    asset.rate = 48000;
    asset.pcm = fullSlot(true);
    if (role == AssetRole::Wavetable)
        asset.table = std::make_unique<vora::Wavetable>(makeTable(asset.pcm, 48000));
    return asset;
}

// What runs between lockPlayback() and unlockPlayback() for one load of a full slot, into a
// slot whose pages are already in memory (every load after the first into that slot).
void lockedSwap(benchmark::State& state) {
    prepareEngines();
    const PreparedAsset asset = preparedFullSlot(static_cast<AssetRole>(state.range(0)));
    for (auto _ : state) installPrepared(asset);
}
// Roles: 0 wavetable, 1 granular, 2 noise, 3 shared sample.
BENCHMARK(lockedSwap)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same for the first load into a slot of a fresh pool, whose pages the system still has
// to supply while the lock is held.
void lockedSwapFreshPool(benchmark::State& state) {
    prepareEngines();
    const PreparedAsset asset = preparedFullSlot(AssetRole::Granular);
    for (auto _ : state) {
        state.PauseTiming();
        makeDemoBank();
        state.ResumeTiming();
        installPrepared(asset);
    }
}
BENCHMARK(lockedSwapFreshPool)->Unit(benchmark::kMicrosecond)->Iterations(50)->UseRealTime();

// A whole load of an 8 MiB file from the card: stat, read, decode, build, swap.
void loadAssetEightMebibytes(benchmark::State& state) {
    prepareEngines();
    char folder[] = "/tmp/zanto-bench-XXXXXX";
    if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::filesystem::create_directory("Samples");
    std::ofstream("Samples/big.wav", std::ios::binary) << eightMebibyteWave(1, 2, 16);
    const bool wavetable = state.range(0) != 0;
    for (auto _ : state) {
        if (!loadAsset("big.wav", 0, wavetable ? vora::OscSource::Wavetable : vora::OscSource::Granular))
            state.SkipWithError("load failed");
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
BENCHMARK(loadAssetEightMebibytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
