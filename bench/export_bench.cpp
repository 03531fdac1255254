// The SONG page's WAV export of a whole song, written file included: 16 bars at 120 BPM (32 s and
// the 2 s tail) in which the three tracks play four-note chords on every eighth with the heaviest
// sound, changing between two variants of it on every bar, over stored drums with a silent bar in
// every four, the pad following a recorded motion through panned strips, the sample layer, tape
// and the extra effects.
//
// Counter "rtf": seconds of exported audio per CPU second.
#include "bench_sounds.h"

#include "files/wav_export.h"
#include "library/patch_slots.h"
#include "sequencer/drum_file.h"
#include "sequencer/drums.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/extra_fx.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"

#include <vora/preset_file.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int songBars = 16;

void writeSong() {
    for (int track = 0; track < 3; ++track) {
        for (int slot = 0; slot < 2; ++slot) {
            vora::Preset sound = benchSounds::heaviestSound();
            sound.cutoff *= slot == 0 ? 0.7f : 1.3f;
            std::string error;
            vora::savePreset(userSoundPath(track, slot), sound, error);
        }
        PianoRoll& roll = trackPattern(track);
        for (int step = 0; step < roll.ticks(); step += 24)
            for (int voice = 0; voice < 4; ++voice)
                roll.notes[static_cast<std::size_t>(step)][40 + 12 * track + 3 * voice + step / 24 % 5] = {
                    100, 24};
    }
    patch = extraPatches[0] = extraPatches[1] = benchSounds::heaviestSound();
    writeDrumFile("drums-1.zanto", factoryDrums(4), DrumFileNames{});
    song.bars = songBars;
    for (std::size_t b = 0; b < songBars; ++b) {
        for (std::size_t t = 0; t < 3; ++t) song.clips[t][b] = 1 + static_cast<int>(b % 2);
        song.patterns[3][b] = b % 4 == 3 ? -1 : 1;
    }
    trackMixer.xyEnabled = true;
    for (int tick = 0; tick < song.ticks(); tick += 6)
        trackMixer.xyMotion.push_back({tick, std::sin(tick * 0.01f), std::cos(tick * 0.013f)});
    for (std::size_t t = 0; t < 4; ++t) trackMixer.tracks[t].pan = -0.6f + 0.4f * static_cast<float>(t);
    sampleEnabled = true;
    tape.mix = 0.6f;
    tape.hiss = 0.3f;
    extraFx.crusher = 0.4f;
    extraFx.tremolo = 0.3f;
}

void songExport(benchmark::State& state) {
    char folder[] = "/tmp/zanto-bench-XXXXXX";
    const std::string previous = std::filesystem::current_path();
    if (!mkdtemp(folder) || !makeDemoBank()) {
        state.SkipWithError("no scratch folder or sample pool");
        return;
    }
    std::filesystem::current_path(folder);
    writeSong();
    const std::int64_t frames = exportLength(liveExportSource(), true).total;
    for (auto _ : state) {
        if (renderExport("song.wav", true) != ExportResult::Saved) state.SkipWithError("export failed");
        std::filesystem::remove("song.wav");
    }
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(frames) / 48000.0,
                                               benchmark::Counter::kIsIterationInvariantRate);
    song = SongArrangement{};
    trackMixer = SongMixer{};
    pianoRoll = PianoRoll{};
    extraRolls = {};
    sampleEnabled = false;
    tape = TapeSettings{};
    extraFx = ExtraEffects{};
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
BENCHMARK(songExport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
