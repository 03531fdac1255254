// The program's patterns and the shared transport: the master roll of track 0 (the clock of the
// whole sequencer), the rolls of tracks 1 and 2, the audition roll of the pattern browser, and
// the start, stop and recording commands of the transport.
//
// Everything here that the audio callback reads is changed by the main thread under the audio
// lock; functions named ...Locked expect the caller to hold it.
#pragma once

#include "sequencer/piano_roll.h"

#include <array>
#include <atomic>

extern PianoRoll pianoRoll;                 // track 0's pattern and the master clock
extern std::array<PianoRoll, 2> extraRolls; // the patterns of tracks 1 and 2
extern PianoRoll audition;                  // a browsed pattern being auditioned
extern bool auditionActive;
extern int clickFrames;                  // frames of count-in click still to sound
extern int exportBars;                   // 1..64, length of WAV and MIDI exports
extern bool exportGrains;                // whether a WAV export includes the grain generator
extern std::atomic<int> visiblePlayhead; // the master playhead, published for drawing
extern std::atomic<int> visibleCountIn;  // the master count-in ticks left, published for drawing
// The playheads of tracks 1 and 2 as they play, published for drawing (-1 while stopped): they
// wrap at their own lengths, which need not divide the master's.
extern std::array<std::atomic<int>, 2> visibleExtraPlayheads;

// Source channels of the program's own notes on an engine.
constexpr int rollPreviewChannel = 17;
constexpr int auditionChannel = 19;

// Whether the master clock runs, read under the audio lock: the audio thread moves the playhead.
// For the main thread's decisions outside the lock; drawing uses the published playheads.
bool masterPlaying();

// The roll of the selected synth track: the one the ROLL page edits and MIDI records into.
PianoRoll& editPattern();
// The published playhead of a synth track's roll, for drawing; -1 while it is stopped.
int visibleTrackPlayhead(int track);
// The roll of a synth track 0..2 (out of range: track 0's).
PianoRoll& trackPattern(int track);

// Y on the ROLL page: plays or releases a note on the selected track under channel 17.
void previewNote(int note, bool on);
// The audition roll's note path: the selected track's engine under channel 19.
void auditionNote(int note, int velocity);
// Ends a running audition and gives the selected engine the master tempo back.
void stopAuditionLocked();
void stopAudition();

// Starts or stops the whole transport (START on the sequencer pages). Audio lock held.
void toggleSharedTransportLocked();
// Stops the extra rolls (their notes released) and the drums; their clocks start again with the
// next real step. Audio lock held.
void resetDrumTransport();
// Starts recording into the edited roll after the master count-in. Audio lock held.
void startRecordingLocked();
// Stops the master roll and releases its notes. Audio lock held.
void stopMasterRollLocked();
// Replaces the edited roll with `pattern` (the transport stops first). Audio lock held.
void replaceEditPatternLocked(PianoRoll&& pattern);
// Sets the master tempo (held to 40..240) and gives it to track 0's engine. Audio lock held.
void setMasterTempoLocked(int bpm);
