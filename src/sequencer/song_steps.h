// The song's part of the sequencer tick, over the sequencer's explicit state: the song clock with
// its sound changes at bar starts, the clip notes, the XY recording, and the end of a song.
#pragma once

#include "sequencer/song.h"

struct Sequencer;
struct Instrument;

// The song as the sequencer sees it: a track at a song tick (slot 0 and the tick itself while no
// song is set up or it is off).
SongPosition sequencedPosition(const Sequencer& s, int track, int tick);
// The song's clock, -1 while it is not running.
int sequencedSongTick(const Sequencer& s);
// Whether track t's own roll may start notes now: the song neither silences the track nor plays
// a clip on it.
bool rollHeard(const Sequencer& s, int track);

// One song tick after the count-in: the clock moves on and at a bar start each synth track gets
// the sound of its cell. Then the pad is recorded on even ticks while recording.
void songTickStep(Sequencer& s, Instrument& instrument);
// The notes of the stored patterns that the song plays on each synth track, on channel 20.
void songClipStep(Sequencer& s, Instrument& instrument);
// Ends song playback: base sounds back, clip notes released, recording off.
void resetSong(Sequencer& s, Instrument& instrument);
// Releases the clip notes still sounding, leaving the sounds as they are, so that they ring out.
void releaseClipNotes(Sequencer& s, Instrument& instrument);
