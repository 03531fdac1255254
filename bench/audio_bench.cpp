// The whole audio callback at full load: the engines with eight voices each of the heaviest
// sound, eight sample-layer voices, eight ringing drum voices (half of them sampled), the tape
// processor and the extra effects (with the three grain generators at their shortest step); the
// same load with the transport playing three 64-bar patterns of dense chords; and under a 64-bar
// song changing every track's sound on every bar.
//
// Counter "rtf": seconds of 48 kHz stereo output per CPU second.
#include "bench_sounds.h"

#include "library/patch_slots.h"
#include "sequencer/drum_file.h"
#include "sequencer/drums.h"
#include "sequencer/grain_live.h"
#include "sequencer/pattern_file.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/audio.h"
#include "shell/extra_fx.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"

#include <vora/preset_file.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

void prepareFullLoad() {
    makeDemoBank();
    for (int track = 0; track < 3; ++track) {
        auto engine = std::make_unique<vora::Synth>(48000.0f);
        engine->setGranularBank(bank.get());
        engine->setPreset(benchSounds::heaviestSound());
        for (int note = 0; note < 8; ++note) engine->noteOn(48 + 3 * note + track, 0.8f, 0);
        if (track == 0)
            synth = std::move(engine);
        else
            extraSynths[track - 1] = std::move(engine);
    }
    sampleEnabled = true;
    for (int note = 0; note < 8; ++note) startSampleVoice(48 + note, 0.8f, 0);
    tape.mix = 0.6f;
    tape.hiss = 0.3f;
    extraFx.crusher = 0.4f;
    extraFx.tremolo = 0.3f;
    extraFx.width = 1.4f;
    // The longest decay on every part; four parts play two-second samples.
    drums = DrumPattern{};
    for (DrumTrack& track : drums.tracks) track.decay = 1;
    for (std::size_t part = 0; part < drumSamples.size(); part += 2) {
        drumSamples[part].pcm.resize(96000);
        for (std::size_t i = 0; i < drumSamples[part].pcm.size(); ++i)
            drumSamples[part].pcm[i] = 0.5f * std::sin(0.01f * static_cast<float>(i * (part + 1)));
    }
}

void releaseFullLoad() {
    drums = DrumPattern{};
    drumSamples = {};
    drumEngine.reset();
    pianoRoll = PianoRoll{};
    extraRolls = {};
    synth.reset();
    for (auto& engine : extraSynths) engine.reset();
}

// Every track renders in every block, so the three engines are all in the figure.
void runCallback(benchmark::State& state) {
    std::vector<std::int16_t> out(512 * 2);
    const auto block = [&] { audio(nullptr, reinterpret_cast<unsigned char*>(out.data()), 512 * 4); };
    // Every part is struck again well before it could fall silent, so all eight drum voices ring.
    const auto strikeDrums = [] {
        for (int part = 0; part < drumParts; ++part) drumEngine.trigger(part, drums, 1.0f);
    };
    strikeDrums();
    for (int i = 0; i < 20; ++i) block();
    int blocks = 0;
    for (auto _ : state) {
        if (++blocks % 16 == 0) strikeDrums();
        block();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rtf"] =
        benchmark::Counter(512.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

// With the three grain generators at their shortest step, a sixteenth at 240 BPM.
void fullLoadCallback(benchmark::State& state) {
    prepareFullLoad();
    pianoRoll.bpm = 240;
    for (GrainGenerator& generator : grainGenerators) {
        generator.enabled = 1;
        generator.division = 0;
        generator.probability = 100;
    }
    runCallback(state);
    grainGenerators = {};
    releaseFullLoad();
}

// Four-note chords on every eighth of 64 bars on each track, each held until the next one: four
// voices start while four release, and the chunks end on every tick.
void fullLoadWithPatterns(benchmark::State& state) {
    prepareFullLoad();
    for (int track = 0; track < 3; ++track) {
        PianoRoll& roll = trackPattern(track);
        roll.resizeBars(PianoRoll::maxBars);
        for (int step = 0; step < roll.ticks(); step += 24)
            for (int voice = 0; voice < 4; ++voice)
                roll.notes[static_cast<std::size_t>(step)][40 + 12 * track + 3 * voice + step / 24 % 5] = {
                    100, 24};
    }
    pianoRoll.bpm = 140;
    toggleSharedTransportLocked();
    runCallback(state);
    releaseFullLoad();
}

// The song at full load: the full load's held voices under a 64-bar song in which all three
// tracks change sound on every bar between two variants of the heaviest sound, stored drums with
// a silent bar in every four, the pad following a recorded motion and every strip panned. The
// stored material is written to a scratch folder and read as the program reads it.
void fullLoadWithSong(benchmark::State& state) {
    prepareFullLoad();
    char folder[] = "/tmp/zanto-bench-XXXXXX";
    const std::string previous = std::filesystem::current_path();
    if (!mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    std::filesystem::current_path(folder);
    for (int track = 0; track < 3; ++track) {
        for (int slot = 0; slot < 2; ++slot) {
            vora::Preset sound = benchSounds::heaviestSound();
            sound.cutoff *= slot == 0 ? 0.7f : 1.3f;
            sound.osc[0].level *= slot == 0 ? 0.8f : 1.0f;
            std::string error;
            vora::savePreset(userSoundPath(track, slot), sound, error);
        }
    }
    writeDrumFile("drums-1.zanto", factoryDrums(4), DrumFileNames{});
    song.enabled = true;
    song.bars = 64;
    for (std::size_t b = 0; b < 64; ++b) {
        for (std::size_t t = 0; t < 3; ++t) song.clips[t][b] = 1 + static_cast<int>(b % 2);
        song.patterns[3][b] = b % 4 == 3 ? -1 : 1;
    }
    trackMixer.xyEnabled = true;
    for (int tick = 0; tick < song.ticks(); tick += 6)
        trackMixer.xyMotion.push_back({tick, std::sin(tick * 0.01f), std::cos(tick * 0.013f)});
    for (std::size_t t = 0; t < 4; ++t) trackMixer.tracks[t].pan = -0.6f + 0.4f * static_cast<float>(t);
    prepareSong();
    // A bar a second: at 512 frames a block, every track changes sound every 94 blocks.
    pianoRoll.bpm = 240;
    toggleSharedTransportLocked();
    runCallback(state);
    toggleSharedTransportLocked();
    std::vector<std::int16_t> out(512 * 2);
    audio(nullptr, reinterpret_cast<unsigned char*>(out.data()), 512 * 4); // ends the song
    song = SongArrangement{};
    trackMixer = SongMixer{};
    releaseFullLoad();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
BENCHMARK(fullLoadWithSong)->Unit(benchmark::kMicrosecond);
BENCHMARK(fullLoadWithPatterns)->Unit(benchmark::kMicrosecond);
BENCHMARK(fullLoadCallback)->Unit(benchmark::kMicrosecond);

} // namespace
