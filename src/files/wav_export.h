// The offline render of the pattern or of the whole song to a stereo 16-bit 48 kHz WAV file.
//
// The render runs the audio callback's own sequencer tick and chunk render over private copies
// of every clock, roll, song state, generator and effect, with fresh engines playing the tracks'
// sounds, so the file sounds exactly like playback from the transport's start while the live
// state is only read. At the end of the pattern (or song) every note is released and no clock
// ticks any more; two seconds of tail follow, the last 10 ms fading to silence.
#pragma once

#include "sequencer/drum_engine.h"
#include "sequencer/grain_tools.h"
#include "sequencer/piano_roll.h"
#include "sequencer/song.h"
#include "shell/extra_fx.h"
#include "shell/sample_layer.h"

#include <vora/granular_bank.h>
#include <vora/synth.h>
#include <vora/wavetable.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Everything a render reads; nothing of it is changed. liveExportSource() views the program's
// state; a headless renderer fills one from a project of its own. The master roll and the three
// sounds are required; any other part left null plays nothing (a missing mixer: unity strips).
struct ExportSource {
    const PianoRoll* master = nullptr; // track 0's roll: its tempo is the render's tempo
    std::array<const PianoRoll*, 2> extra{};
    std::array<const vora::Preset*, 3> sounds{}; // the tracks' sounds, the song's base sounds too
    const DrumPattern* drums = nullptr;
    const DrumSamples* drumSamples = nullptr;
    const SongArrangement* song = nullptr; // its material is read from the working folder
    const SongMixer* mixer = nullptr;
    const std::array<GrainGenerator, 3>* generators = nullptr;
    bool grains = true; // the generators play in the render
    int bars = 4;       // the length without a song
    SharedSample sample;
    unsigned sampleRate = 48000; // the shared sample's own rate
    float sampleGain = 0;        // 0 while the sample layer is off
    const TapeSettings* tape = nullptr;
    const ExtraEffects* extraFx = nullptr;
    const vora::GranularBank* bank = nullptr;
    const vora::Wavetable* const* tables = nullptr; // the engines' wavetable banks
    unsigned tableCount = 0;
};

// The program's live state as a source. Read it with playback paused.
ExportSource liveExportSource();

enum class ExportResult {
    Saved,
    NothingToRender,
    FolderError,
    NameLimit,
    OpenFailed,
    WriteFailed,
    Cancelled
};

// The status line's words for a result; Saved gives "SAVED " + path.
std::string exportStatusText(ExportResult result, const std::string& path);

// Told the frames rendered so far and the file's total between chunks; false cancels the render.
using ExportProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

struct ExportLength {
    std::int64_t pattern = 0; // frames of the sequence: bars x 11520000 / bpm
    std::int64_t total = 0;   // with the two seconds of tail
};
// The song's bars when `fullSong` or the source's song is on, else the source's export bars.
ExportLength exportLength(const ExportSource& source, bool fullSong);

// Whether the render would hold anything: always with the song, else notes in any roll, drum hits
// of enabled drums, or a generator that plays in the render on a track with a granular sound.
bool exportHasMaterial(const ExportSource& source, bool fullSong);

// A new engine for a render: the source's sample pool and wavetable banks, `sound` installed and
// its 15 ms ramp run out, as a live engine that has held its sound for a while.
std::unique_ptr<vora::Synth> makeRenderEngine(const ExportSource& source, const vora::Preset& sound);

// Renders the song (`fullSong`, or the source's song is on) or the pattern with the other tracks,
// the drums and the generators, and writes it to `path` through a temporary file renamed into
// place. On any other result than Saved nothing is left at path + ".tmp" and `path` is untouched.
ExportResult renderExport(const std::string& path, bool fullSong, const ExportProgress& progress = {},
                          const ExportSource& source = liveExportSource());

// Claims the first free "Exports/Song-n.wav" (`fullSong`) or "Exports/Pattern-<slot + 1>-n.wav",
// n from 1 to 999, by creating it empty, so that two exports never take one name; Saved means
// `path` is claimed. Creates the folder when it is missing.
ExportResult claimExportName(bool fullSong, int patternSlot, std::string& path);

// The pages' command: with live playback paused, checks there is something to render, claims a
// name and renders into it; the outcome goes to the status line. A failed or cancelled render
// leaves no file behind.
void exportRoll(bool fullSong, int patternSlot, const ExportProgress& progress = {});
