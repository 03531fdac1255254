#include "sequencer/song_live.h"

#include "library/patch_slots.h"
#include "library/preset_paths.h"
#include "library/sound_browser.h"
#include "sequencer/drum_file.h"
#include "sequencer/drums.h"
#include "sequencer/pattern_file.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_steps.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/instrument.h"
#include "shell/midi.h"
#include "shell/tracks.h"

#include <vora/preset_file.h>

#include <algorithm>
#include <utility>

SongArrangement song;
SongMixer trackMixer;
SongPlayback songPlayback;
int& songTick = songPlayback.songTick;
bool& xyRecording = songPlayback.xyRecording;
int& xyLastRecorded = songPlayback.xyLastRecorded;
std::array<float, 4> xyGains = {1, 1, 1, 1};

namespace {

// Replaced only while the transport is stopped, by prepareSong.
std::unique_ptr<SongMaterial> liveMaterial = std::make_unique<SongMaterial>();

bool names(const SongArrangement& arrangement, int track, int value) {
    const auto& cells = arrangement.patterns[static_cast<std::size_t>(track)];
    return std::find(cells.begin(), cells.end(), value) != cells.end();
}

bool usesSound(const SongArrangement& arrangement, int track, int clip) {
    const auto& cells = arrangement.clips[static_cast<std::size_t>(track)];
    return std::find(cells.begin(), cells.end(), clip) != cells.end();
}

// A stored sound may name only its own track's three sample banks; another track's would play
// whatever that track imported.
void keepOwnBanks(vora::Preset& sound, int track) {
    for (auto& osc : sound.osc) {
        const auto first = static_cast<unsigned>(3 * track + 1);
        if (osc.bank != 0 && (osc.bank < first || osc.bank > first + 2)) osc.bank = 0;
    }
}

void loadSongSound(SongMaterial& material, int track, int clip) {
    const auto t = static_cast<std::size_t>(track);
    const auto c = static_cast<std::size_t>(clip - 1);
    vora::Preset sound;
    std::string error;
    bool loaded = vora::loadPreset(userSoundPath(track, clip - 1), sound, error);
    // Layer tracks kept their sounds under "layer-" names before they had slots of their own.
    if (!loaded && track != 0) loaded = vora::loadPreset("layer-" + presetPath(clip - 1), sound, error);
    material.songPresetValid[t][c] = loaded;
    if (!loaded) return;
    keepOwnBanks(sound, track);
    material.songPresets[t][c] = sound;
}

} // namespace

const PianoRoll* SongMaterial::roll(int track, int slot) const {
    if (track < 0 || track >= songSynthTracks || slot < 1 || slot > songPatternSlots) return nullptr;
    const auto t = static_cast<std::size_t>(track);
    const auto s = static_cast<std::size_t>(slot - 1);
    return songRollValid[t][s] ? &songRolls[t][s] : nullptr;
}

const DrumPattern* SongMaterial::drums(int slot) const {
    if (slot < 1 || slot > songPatternSlots || !songDrumValid[static_cast<std::size_t>(slot - 1)])
        return nullptr;
    return &songDrums[static_cast<std::size_t>(slot - 1)];
}

const DrumSamples* SongMaterial::drumSamples(int slot) const {
    if (!drums(slot)) return nullptr;
    return &songDrumSamples[static_cast<std::size_t>(slot - 1)];
}

const vora::Preset* SongMaterial::preset(int track, int clip) const {
    if (track < 0 || track >= songSynthTracks || clip < 1 || clip > songSoundSlots) return nullptr;
    const auto t = static_cast<std::size_t>(track);
    const auto c = static_cast<std::size_t>(clip - 1);
    return songPresetValid[t][c] ? &songPresets[t][c] : nullptr;
}

std::unique_ptr<SongMaterial> loadSongMaterial(const SongArrangement& arrangement) {
    auto material = std::make_unique<SongMaterial>();
    for (int slot = 1; slot <= songPatternSlots; ++slot) {
        const auto s = static_cast<std::size_t>(slot - 1);
        if (names(arrangement, drumSongTrack, slot)) {
            DrumFileNames unused;
            material->songDrumValid[s] =
                readDrumFile("drums-" + std::to_string(slot) + ".zanto", material->songDrums[s], unused,
                             material->songDrumSamples[s]);
            if (material->songDrumValid[s])
                material->lengths[drumSongTrack][s] = material->songDrums[s].ticks();
        }
        for (int track = 0; track < songSynthTracks; ++track) {
            if (!names(arrangement, track, slot)) continue;
            const auto t = static_cast<std::size_t>(track);
            PianoRoll roll;
            if (!readPattern(roll, songPatternPath(track, slot))) continue;
            material->lengths[t][s] = roll.ticks();
            material->songRolls[t][s] = std::move(roll);
            material->songRollValid[t][s] = true;
        }
    }
    for (int track = 0; track < songSynthTracks; ++track)
        for (int clip = 1; clip <= songSoundSlots; ++clip)
            if (usesSound(arrangement, track, clip)) loadSongSound(*material, track, clip);
    return material;
}

const SongMaterial& songMaterial() { return *liveMaterial; }

SongPosition arrangementPosition(int track, int tick) {
    return songPosition(song, track, tick, liveMaterial->lengths);
}

int arrangementPattern(int track, int tick) { return arrangementPosition(track, tick).slot; }

const PianoRoll* arrangedRoll(int track, int slot) { return liveMaterial->roll(track, slot); }

const DrumPattern& arrangedDrums(int slot) {
    const DrumPattern* stored = liveMaterial->drums(slot);
    return stored ? *stored : drums;
}

const DrumSamples& arrangedSamples(int slot) {
    const DrumSamples* stored = liveMaterial->drumSamples(slot);
    return stored ? *stored : drumSamples;
}

void prepareSong() {
    if (!song.enabled || masterPlaying()) return;
    // The arrangement is the main thread's own while the transport is stopped.
    std::unique_ptr<SongMaterial> fresh = loadSongMaterial(song);
    lockPlayback();
    std::swap(liveMaterial, fresh);
    unlockPlayback();
    // The old material is freed here, outside the lock.
}

void resetSong() {
    Sequencer live = liveSequencer();
    Instrument instrument = liveInstrument();
    resetSong(live, instrument);
}

void sharedTransportButton(bool songPage, bool drumsPage) {
    // The playhead belongs to the audio thread: it is read under the lock like everything it writes.
    lockPlayback();
    const bool stopped = !pianoRoll.playing();
    if (stopped && songPage) song.enabled = true;
    unlockPlayback();
    if (stopped && songPage) prepareSong();
    lockPlayback();
    stopAuditionLocked();
    stopPresetPreview();
    if (!pianoRoll.playing() && (drumsPage || songPage)) drums.enabled = true;
    toggleSharedTransportLocked();
    unlockPlayback();
}

void stopXYRecordingLocked() { xyRecording = false; }

namespace {

// Whether a take can start now: the pad blends the tracks and the song runs with its clock past
// its start. Audio lock held, since the audio thread moves the clock.
bool xyTakePossibleLocked() {
    return trackMixer.xyEnabled && song.enabled && pianoRoll.playing() && songTick >= 0;
}

} // namespace

void toggleXYRecording() {
    // The audio thread ends a take by itself (the song looped, the list is full), so whether one
    // runs is read under the lock like the clock.
    lockPlayback();
    const bool wasRecording = xyRecording;
    if (wasRecording) stopXYRecordingLocked();
    const bool possible = xyTakePossibleLocked();
    unlockPlayback();
    if (wasRecording) {
        status = "XY RECORDING STOPPED";
        return;
    }
    if (!possible) {
        status = "ENABLE XY AND START SONG FIRST";
        return;
    }
    // The room for every point the song can hold is made here, so that the audio thread never
    // grows the list; the points move over under the lock, and the old list is freed after it.
    std::vector<XYPoint> room;
    room.reserve(xyPointCapacity);
    lockPlayback();
    if (!xyTakePossibleLocked()) {
        unlockPlayback();
        status = "ENABLE XY AND START SONG FIRST";
        return;
    }
    room.assign(trackMixer.xyMotion.begin(), trackMixer.xyMotion.end());
    std::swap(room, trackMixer.xyMotion);
    const XYPosition at = trackMixer.positionAt(songTick);
    updateXYMix(at.x, at.y);
    xyLastRecorded = songTick;
    songPlayback.xyMotionFull = false;
    const bool stored = trackMixer.recordXY(songTick);
    xyRecording = stored;
    unlockPlayback();
    status = stored ? "XY RECORDING - MOVE RIGHT STICK" : "XY MOTION FULL - CLEAR IT TO RECORD";
}

void updateXYMix(float x, float y) {
    trackMixer.xyX = std::clamp(x, -1.0f, 1.0f);
    trackMixer.xyY = std::clamp(y, -1.0f, 1.0f);
}

void reportSongEventsLocked() {
    if (!songPlayback.xyMotionFull) return;
    songPlayback.xyMotionFull = false;
    status = "XY MOTION FULL - RECORDING STOPPED";
}
