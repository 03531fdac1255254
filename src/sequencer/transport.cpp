/*
 * Holds the program's pattern and transport globals and the commands that start, stop, record into
 * and replace them. The master roll pianoRoll is track 0's pattern and clock; extraRolls serve
 * tracks 1 and 2, and editPattern picks among them by selectedSynthTrack. Starting captures the
 * current patches as the song's base sounds, resets drums and extra rolls, stops any sound
 * preview, and starts track 0's engine clock before the roll. Most commands expect the audio lock
 * to be held; masterPlaying and stopAudition take it themselves.
 */
#include "sequencer/transport.h"

#include "library/sound_browser.h"
#include "sequencer/sequencer.h"
#include "sequencer/song_live.h"
#include "shell/audio.h"
#include "shell/instrument.h"
#include "shell/midi.h"
#include "shell/tracks.h"

#include <vora/synth.h>

#include <algorithm>
#include <utility>

PianoRoll pianoRoll;
std::array<PianoRoll, 2> extraRolls;
PianoRoll audition;
bool auditionActive = false;
int clickFrames = 0;
int exportBars = 4;
bool exportGrains = true;
std::atomic<int> visiblePlayhead{-1};
std::atomic<int> visibleCountIn{0};
std::array<std::atomic<int>, 2> visibleExtraPlayheads{-1, -1};

namespace {

constexpr float previewVelocity = 0.79f; // Y on the ROLL page, for tracks 1 and 2
// Track 0's preview travels as a MIDI message, so its velocity is on the 0..127 scale rather than
// the engine's 0..1.
constexpr unsigned trackZeroPreviewVelocity = 100;

// The sounds a song returns the tracks to at its end and in bars that name no sound of their own.
void snapshotSongBase() { songPlayback.songBase = {patch, extraPatches[0], extraPatches[1]}; }

// Track 0's engine keeps its own clock, so each transport start or recording start gives it the
// master tempo and starts it.
void startTrackZeroClock() {
    if (!synth) return;
    synth->setTempo(PianoRoll::engineTempo(pianoRoll.bpm));
    synth->transportStart();
}

} // namespace

// Tracks 1 and 2 read their own published playheads; any other track number reads the master's.
int visibleTrackPlayhead(int track) {
    if (track == 1 || track == 2)
        return visibleExtraPlayheads[static_cast<std::size_t>(track - 1)].load(std::memory_order_relaxed);
    return visiblePlayhead.load(std::memory_order_relaxed);
}

bool masterPlaying() {
    lockPlayback();
    const bool playing = pianoRoll.playing();
    unlockPlayback();
    return playing;
}

PianoRoll& trackPattern(int track) {
    if (track == 1 || track == 2) return extraRolls[static_cast<std::size_t>(track - 1)];
    return pianoRoll;
}

PianoRoll& editPattern() { return trackPattern(selectedSynthTrack); }

// Notes outside 0..127 are ignored. Track 0 goes through message() as a note on (0x90) or note off
// (0x80); tracks 1 and 2 go straight to their engine.
void previewNote(int note, bool on) {
    if (note < 0 || note > 127) return;
    if (selectedSynthTrack == 0) {
        message(on ? 0x90 : 0x80, static_cast<unsigned>(note), on ? trackZeroPreviewVelocity : 0,
                rollPreviewChannel, nullptr);
        return;
    }
    vora::Synth* engine = engineFor(selectedSynthTrack);
    if (!engine) return;
    if (on)
        engine->noteOn(note, previewVelocity, rollPreviewChannel);
    else
        engine->noteOff(note, rollPreviewChannel);
}

// A velocity of 0 releases the note; other velocities are scaled, so 64 gives about 0.5.
void auditionNote(int note, int velocity) {
    vora::Synth* engine = selectedMidiSynth();
    if (!engine) return;
    if (velocity > 0)
        engine->noteOn(note, velocity / 127.0f, auditionChannel);
    else
        engine->noteOff(note, auditionChannel);
}

// Each note the audition holds is released through auditionNote, then the channel is cut for
// anything left, and the engine's tempo is set back to the master's.
void stopAuditionLocked() {
    if (!auditionActive) return;
    audition.stop([](int pitch, int) { auditionNote(pitch, 0); });
    vora::Synth* engine = selectedMidiSynth();
    if (engine) {
        engine->panicChannel(auditionChannel);
        engine->setTempo(PianoRoll::engineTempo(pianoRoll.bpm));
    }
    auditionActive = false;
}

void stopAudition() {
    lockPlayback();
    stopAuditionLocked();
    unlockPlayback();
}

// Builds the live sequencer and instrument views and passes them to the two-argument reset.
void resetDrumTransport() {
    Sequencer live = liveSequencer();
    Instrument instrument = liveInstrument();
    resetDrumTransport(live, instrument);
}

void stopMasterRollLocked() { pianoRoll.stop(rollNote); }

// When stopping, the master roll stops first so its notes are released, then the song restores
// base sounds, then drums and extra rolls reset. When starting, base sounds are captured before
// any song bar can change presets, and the engine clock starts before the roll.
void toggleSharedTransportLocked() {
    if (pianoRoll.playing()) {
        stopMasterRollLocked();
        resetSong();
        resetDrumTransport();
        return;
    }
    snapshotSongBase();
    resetDrumTransport();
    // A sound preview would keep the tracks silent under the music that is starting.
    stopPresetPreview();
    startTrackZeroClock();
    pianoRoll.start(false);
}

void startRecordingLocked() {
    // Stopping first means a running transport restarts into recording; unlike the toggle, the
    // drums are not reset here.
    stopMasterRollLocked();
    recordedStarts.fill(0);
    stopPresetPreview();
    snapshotSongBase();
    startTrackZeroClock();
    pianoRoll.start(true);
}

void replaceEditPatternLocked(PianoRoll&& pattern) {
    stopMasterRollLocked();
    resetDrumTransport();
    // Swapped, not assigned: the old rows leave with `pattern` and are freed by the caller,
    // after it has let go of the audio lock.
    std::swap(editPattern(), pattern);
    // The tempo is sent again because, when track 0 is the edited track, the new master roll
    // brings its own bpm.
    if (synth) synth->setTempo(PianoRoll::engineTempo(pianoRoll.bpm));
}

void setMasterTempoLocked(int bpm) {
    // Out-of-range values are held to the limits, so 300 becomes PianoRoll::maxBpm.
    pianoRoll.bpm = std::clamp(bpm, PianoRoll::minBpm, PianoRoll::maxBpm);
    if (synth) synth->setTempo(PianoRoll::engineTempo(pianoRoll.bpm));
}
