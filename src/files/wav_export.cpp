#include "files/wav_export.h"

#include "files/sound_assets.h"
#include "sequencer/drums.h"
#include "sequencer/grain_live.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/instrument.h"
#include "shell/tracks.h"

#include <vora/file_io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <sys/stat.h>

namespace {

constexpr int renderRate = 48000;
constexpr std::int64_t tailFrames = 2 * renderRate; // releases and effect tails after the last tick
constexpr std::int64_t fadeFrames = 480;            // 10 ms to silence at the very end
constexpr std::int64_t barFramesAtOneBpm = 4LL * 60 * renderRate;
constexpr int maxExportNumber = 999;
constexpr std::size_t headerBytes = 44;
constexpr std::size_t stagingBytes = 256 * 1024;
// An engine's parameter ramp after a new sound: 15 ms at 48 kHz.
constexpr int settleFrames = 720;

// The private state of one render: copies of every clock and table the sequencer changes, fresh
// engines and processors, and the two views over them that the audio callback's code runs on.
struct Render {
    PianoRoll master;
    std::array<PianoRoll, 2> extra;
    DrumPattern drums;
    DrumTransport drumTransport;
    DrumEngine drumEngine{renderRate};
    int clickFrames = 0;
    SongArrangement song;
    std::unique_ptr<SongMaterial> material;
    SongPlayback playback;
    SongMixer mixer;
    std::array<float, 4> xyGains{1, 1, 1, 1};
    std::array<GrainGenerator, 3> generators{};
    std::array<std::unique_ptr<vora::Synth>, 3> engines;
    SampleLayer sampleLayer;
    TapeProcessor tape;
    ExtraProcessor extraProcessor;
    Sequencer sequencer;
    Instrument instrument;
};

bool hasNotes(const PianoRoll& roll) {
    return std::any_of(roll.notes.begin(), roll.notes.end(), [](const PianoRoll::Row& row) {
        return std::any_of(row.begin(), row.end(), [](const PianoRoll::Note& n) { return n.velocity > 0; });
    });
}

bool songOn(const ExportSource& source, bool fullSong) {
    return fullSong || (source.song && source.song->enabled);
}

// A generator that would play in the render on its track's sound as it is now.
bool generatorPlays(const ExportSource& source, int track) {
    if (!source.grains || !source.generators) return false;
    const GrainGenerator& generator = (*source.generators)[static_cast<std::size_t>(track)];
    const vora::Preset* sound = source.sounds[static_cast<std::size_t>(track)];
    return generator.enabled && generator.probability > 0 && sound && hasGranular(*sound);
}

bool drumsPlay(const ExportSource& source) {
    if (!source.drums || !source.drums->enabled) return false;
    return std::any_of(source.drums->tracks.begin(), source.drums->tracks.end(),
                       [](const DrumTrack& t) { return t.hits.any(); });
}

void wireViews(Render& r, const ExportSource& source) {
    Sequencer& s = r.sequencer;
    s.master = &r.master;
    s.extra = {&r.extra[0], &r.extra[1]};
    s.drums = source.drums ? &r.drums : nullptr;
    s.drumTransport = &r.drumTransport;
    s.clickFrames = &r.clickFrames;
    s.song = &r.song;
    s.songMaterial = r.material.get();
    s.songPlayback = &r.playback;
    s.mixer = &r.mixer;
    s.generators = source.grains ? &r.generators : nullptr;
    s.sampleRate = renderRate;

    Instrument& i = r.instrument;
    i.engines = {r.engines[0].get(), r.engines[1].get(), r.engines[2].get()};
    i.sampleLayer = &r.sampleLayer;
    i.sample = source.sample;
    i.sampleSourceRate = source.sampleRate;
    i.sampleGain = source.sampleGain;
    i.drumEngine = &r.drumEngine;
    i.drumPattern = s.drums;
    i.drumSamples = source.drumSamples;
    i.mixer = &r.mixer;
    i.xyGains = &r.xyGains;
    i.clickFrames = &r.clickFrames;
    i.tapeProcessor = &r.tape;
    i.tape = source.tape;
    i.extraProcessor = &r.extraProcessor;
    i.extraFx = source.extraFx;
    i.sampleRate = renderRate;
}

// The state the live transport is in on its first frame after START: every clock at its start,
// the rolls stopped and the master started without a count-in, the song's material read afresh
// as START reads it, the pad's gains resting on the live pad, track 0's engine at the master
// tempo with its synced LFOs restarted.
std::unique_ptr<Render> prepareRender(const ExportSource& source, bool fullSong) {
    auto r = std::make_unique<Render>();
    const auto none = [](int, int) {};
    r->master = *source.master;
    r->master.stop(none);
    for (std::size_t t = 0; t < r->extra.size(); ++t) {
        if (source.extra[t]) r->extra[t] = *source.extra[t];
        r->extra[t].stop(none);
    }
    // A song is started from the SONG page, where START also switches the drums on; its export
    // plays what that START would.
    if (source.drums) r->drums = *source.drums;
    if (fullSong) r->drums.enabled = true;
    if (source.song) r->song = *source.song;
    r->song.enabled = songOn(source, fullSong);
    r->material = r->song.enabled ? loadSongMaterial(r->song) : std::make_unique<SongMaterial>();
    for (std::size_t t = 0; t < r->engines.size(); ++t) r->playback.songBase[t] = *source.sounds[t];
    if (source.mixer) r->mixer = *source.mixer;
    r->xyGains = xyTargets(r->mixer, r->mixer.positionAt(-1));
    if (source.generators) r->generators = *source.generators;
    for (GrainGenerator& generator : r->generators) {
        generator.reset(none);
        generator.clearHistory();
    }
    for (std::size_t t = 0; t < r->engines.size(); ++t) {
        r->engines[t] = makeRenderEngine(source, *source.sounds[t]);
        r->engines[t]->setSourceMix(r->xyGains[t], r->xyGains[3]);
    }
    r->engines[0]->setTempo(PianoRoll::engineTempo(r->master.bpm));
    r->engines[0]->transportStart();
    wireViews(*r, source);
    r->master.start(false);
    return r;
}

void put16(std::string& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

// The 44-byte header of a PCM stereo 16-bit 48 kHz file of `frames` frames.
std::string wavHeader(std::uint32_t frames) {
    std::string header(headerBytes, '\0');
    header.replace(0, 4, "RIFF");
    header.replace(8, 8, "WAVEfmt ");
    header.replace(36, 4, "data");
    put32(header, 4, frames * 4 + 36);
    put32(header, 16, 16);
    put16(header, 20, 1); // PCM
    put16(header, 22, 2); // channels
    put32(header, 24, renderRate);
    put32(header, 28, renderRate * 4); // bytes per second
    put16(header, 32, 4);              // bytes per frame
    put16(header, 34, 16);             // bits per sample
    put32(header, 40, frames * 4);
    return header;
}

// Clipped as the audio callback clips, faded over the file's last frames, truncated to 16 bits,
// appended to `bytes`.
void storeFrames(std::string& bytes, const float* mix, int count, std::int64_t first, std::int64_t total) {
    std::size_t at = bytes.size();
    bytes.resize(at + static_cast<std::size_t>(count) * 4);
    for (int i = 0; i < count; ++i, at += 4) {
        const std::int64_t after = total - 1 - (first + i);
        const float fade = after >= fadeFrames ? 1.0f : static_cast<float>(after) / fadeFrames;
        for (int c = 0; c < 2; ++c) {
            const auto value = static_cast<std::int16_t>(clipOutput(mix[2 * i + c]) * fade * 32767);
            put16(bytes, at + 2 * static_cast<std::size_t>(c), static_cast<std::uint16_t>(value));
        }
    }
}

} // namespace

ExportSource liveExportSource() {
    ExportSource source;
    source.master = &pianoRoll;
    source.extra = {&extraRolls[0], &extraRolls[1]};
    source.sounds = {&patch, &extraPatches[0], &extraPatches[1]};
    source.drums = &drums;
    source.drumSamples = &drumSamples;
    source.song = &song;
    source.mixer = &trackMixer;
    source.generators = &grainGenerators;
    source.grains = exportGrains;
    source.bars = exportBars;
    source.sample = sharedSample();
    source.sampleRate = sampleRate;
    source.sampleGain = sampleEnabled ? sampleLevel : 0.0f;
    source.tape = &tape;
    source.extraFx = &extraFx;
    source.bank = bank.get();
    source.tables = activeTables.data();
    source.tableCount = static_cast<unsigned>(activeTables.size());
    return source;
}

std::string exportStatusText(ExportResult result, const std::string& path) {
    switch (result) {
    case ExportResult::Saved:
        return "SAVED " + path;
    case ExportResult::NothingToRender:
        return "NO PATTERN NOTES OR ACTIVE GRANULAR SOURCE";
    case ExportResult::FolderError:
        return "EXPORT FOLDER ERROR";
    case ExportResult::NameLimit:
        return "EXPORT NAME LIMIT";
    case ExportResult::OpenFailed:
        return "EXPORT OPEN FAILED";
    case ExportResult::Cancelled:
        return "EXPORT CANCELLED";
    case ExportResult::WriteFailed:
        break;
    }
    return "WAV EXPORT FAILED";
}

ExportLength exportLength(const ExportSource& source, bool fullSong) {
    const int bars = std::clamp(songOn(source, fullSong) && source.song ? source.song->bars : source.bars, 1,
                                SongArrangement::slots);
    const int bpm = std::max(source.master->bpm, 1);
    ExportLength length;
    length.pattern = bars * barFramesAtOneBpm / bpm;
    length.total = length.pattern + tailFrames;
    return length;
}

bool exportHasMaterial(const ExportSource& source, bool fullSong) {
    if (songOn(source, fullSong)) return true;
    if (hasNotes(*source.master) || drumsPlay(source)) return true;
    for (const PianoRoll* roll : source.extra)
        if (roll && hasNotes(*roll)) return true;
    for (int t = 0; t < 3; ++t)
        if (generatorPlays(source, t)) return true;
    return false;
}

std::unique_ptr<vora::Synth> makeRenderEngine(const ExportSource& source, const vora::Preset& sound) {
    const FlushDenormals flushed;
    auto engine = std::make_unique<vora::Synth>(static_cast<float>(renderRate));
    engine->setGranularBank(source.bank);
    engine->setWavetableBanks(source.tables, source.tableCount);
    engine->setPreset(sound);
    // A fresh engine glides from its default sound to this one; the live engine it stands for
    // has long arrived there. No note sounds yet, so this renders silence.
    float scratch[chunkFrames * 2];
    for (int done = 0; done < settleFrames; done += chunkFrames)
        engine->render(scratch, static_cast<std::size_t>(std::min(chunkFrames, settleFrames - done)));
    return engine;
}

namespace {

// The render itself, streamed into `file` in pieces of `stagingBytes`: a song of 64 bars at 40 BPM
// is 74 MB of samples, far more than the handheld can hold at once.
ExportResult renderInto(vora::FileWriter& file, bool fullSong, const ExportProgress& progress,
                        const ExportSource& source) {
    const ExportLength length = exportLength(source, fullSong);
    std::unique_ptr<Render> render;
    std::string staged;
    try {
        render = prepareRender(source, fullSong);
        staged.reserve(stagingBytes + chunkFrames * 4);
    } catch (const std::bad_alloc&) {
        return ExportResult::WriteFailed;
    }
    staged = wavHeader(static_cast<std::uint32_t>(length.total));

    const FlushDenormals flushed;
    float mix[chunkFrames * 2];
    for (std::int64_t frame = 0; frame < length.total;) {
        if (frame == length.pattern) endSequence(render->sequencer, render->instrument);
        // Chunks end on the sequence's last frame, so that its end falls between two of them.
        const std::int64_t until = frame < length.pattern ? length.pattern : length.total;
        const int limit = static_cast<int>(std::min<std::int64_t>(until - frame, chunkFrames));
        const int count = renderSequencedChunk(render->sequencer, render->instrument, mix, limit);
        if (count < 1) return ExportResult::WriteFailed; // a clock without tempo
        storeFrames(staged, mix, count, frame, length.total);
        frame += count;
        if (staged.size() >= stagingBytes || frame == length.total) {
            if (!file.write(staged)) return ExportResult::WriteFailed;
            staged.clear();
        }
        if (progress && !progress(frame, length.total)) return ExportResult::Cancelled;
    }
    return file.finish() ? ExportResult::Saved : ExportResult::WriteFailed;
}

} // namespace

ExportResult renderExport(const std::string& path, bool fullSong, const ExportProgress& progress,
                          const ExportSource& source) {
    if (!exportHasMaterial(source, fullSong)) return ExportResult::NothingToRender;
    const std::string temporary = path + ".tmp";
    ExportResult result = ExportResult::WriteFailed;
    {
        vora::FileWriter file;
        if (file.open(temporary)) result = renderInto(file, fullSong, progress, source);
    }
    if (result == ExportResult::Saved && !vora::renameFile(temporary, path)) result = ExportResult::WriteFailed;
    if (result != ExportResult::Saved) vora::discardTemporary(temporary);
    return result;
}

ExportResult claimExportName(bool fullSong, int patternSlot, std::string& path) {
    if (::mkdir("Exports", 0755) != 0 && errno != EEXIST) return ExportResult::FolderError;
    const std::string prefix =
        fullSong ? std::string("Exports/Song-") : "Exports/Pattern-" + std::to_string(patternSlot + 1) + "-";
    for (int n = 1; n <= maxExportNumber; ++n) {
        path = prefix + std::to_string(n) + ".wav";
        switch (vora::createFileExclusive(path)) {
        case vora::CreateResult::Created:
            return ExportResult::Saved;
        case vora::CreateResult::Exists:
            continue;
        case vora::CreateResult::Failed:
            return ExportResult::OpenFailed;
        }
    }
    path.clear();
    return ExportResult::NameLimit;
}

void exportRoll(bool fullSong, int patternSlot, const ExportProgress& progress) {
    // The live transport holds still meanwhile and goes on from where it was.
    pausePlayback(true);
    const ExportSource source = liveExportSource();
    std::string path;
    ExportResult result = exportHasMaterial(source, fullSong) ? claimExportName(fullSong, patternSlot, path)
                                                              : ExportResult::NothingToRender;
    if (result == ExportResult::Saved) {
        result = renderExport(path, fullSong, progress, source);
        // The empty claim goes too, which frees the name again.
        if (result != ExportResult::Saved) std::remove(path.c_str());
    }
    pausePlayback(false);
    status = exportStatusText(result, path);
}
