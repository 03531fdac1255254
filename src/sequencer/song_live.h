// The program's song: the live arrangement and mixer, the material its cells refer to, the state
// of a song that plays, and the main thread's commands on them.
//
// The audio thread reads all of this through the sequencer's view; the main thread changes it
// only under the audio lock (functions named ...Locked expect the caller to hold it), and reads
// stored files only outside it.
#pragma once

#include "sequencer/drum_engine.h"
#include "sequencer/song.h"

#include <vora/synth.h>

#include <array>
#include <memory>

// Everything the song's cells refer to, read from the stored files before the transport starts.
// A slot that could not be read is not valid: its pattern is a silent bar, its drums the live
// drums, its sound the base sound.
struct SongMaterial {
    std::array<std::array<PianoRoll, songPatternSlots>, songSynthTracks> songRolls;
    std::array<std::array<bool, songPatternSlots>, songSynthTracks> songRollValid{};
    std::array<DrumPattern, songPatternSlots> songDrums;
    std::array<DrumSamples, songPatternSlots> songDrumSamples;
    std::array<bool, songPatternSlots> songDrumValid{};
    std::array<std::array<vora::Preset, songSoundSlots>, songSynthTracks> songPresets;
    std::array<std::array<bool, songSoundSlots>, songSynthTracks> songPresetValid{};
    SongPatternLengths lengths = oneBarLengths();

    // Stored pattern `slot` (1..8) of a synth track; null unless it was read.
    const PianoRoll* roll(int track, int slot) const;
    // Stored drum pattern `slot` (1..8) and its samples; null unless it was read.
    const DrumPattern* drums(int slot) const;
    const DrumSamples* drumSamples(int slot) const;
    // User sound `clip` (1..32) of a synth track; null unless it was read.
    const vora::Preset* preset(int track, int clip) const;
};

// Reads everything the arrangement's cells name (main thread, no lock held).
std::unique_ptr<SongMaterial> loadSongMaterial(const SongArrangement& arrangement);

// The state of a song that plays, advanced by the sequencer tick.
struct SongPlayback {
    int songTick = -1; // -1 = the song is not running
    ClipPlayback songNotes;
    std::array<bool, songSynthTracks> songSilence{};    // the bar's clip cell silences the track
    std::array<vora::Preset, songSynthTracks> songBase; // the tracks' sounds when the transport started
    bool xyRecording = false;
    int xyLastRecorded = -1;
    bool xyMotionFull = false; // recording stopped because the motion list reached its capacity
};

extern SongArrangement song;
extern SongMixer trackMixer;
extern SongPlayback songPlayback;
extern int& songTick;
extern bool& xyRecording;
extern int& xyLastRecorded;
// The smoothed corner gains of the XY pad that the audio thread applies (synth tracks, noise).
extern std::array<float, 4> xyGains;

// The material the live song plays from.
const SongMaterial& songMaterial();

// The live song looked up at a tick, with the stored patterns' own lengths.
SongPosition arrangementPosition(int track, int tick);
int arrangementPattern(int track, int tick);
// What plays in a slot: the stored roll (null for slot 0, -1 or an unread slot); the stored drums
// and samples, or the live ones.
const PianoRoll* arrangedRoll(int track, int slot);
const DrumPattern& arrangedDrums(int slot);
const DrumSamples& arrangedSamples(int slot);

// Reads what the song refers to and puts it in place of the old material. Only while the
// transport is stopped; does nothing while the song is off.
void prepareSong();
// Ends song playback: the base sounds come back, clip notes stop, recording ends. Lock held.
void resetSong();
// START on the MIX, DRUMS, SONG and ROLL pages: from the SONG page a stopped transport first
// switches the song on and prepares it; from the DRUMS and SONG pages it switches the drums on.
void sharedTransportButton(bool songPage, bool drumsPage);

// L2 on the MIX page: starts or stops recording the pad into the song's motion.
void toggleXYRecording();
void stopXYRecordingLocked();
// The live pad position, each coordinate held to -1..1. Lock held.
void updateXYMix(float x, float y);
// Tells the player what the audio thread ended on its own (a full motion list). Lock held.
void reportSongEventsLocked();
