// The sequencer tick over explicit state: the rolls, the drums, the audition and the count-in
// click of one transport, sending notes and drum hits to one instrument. The audio callback runs it over the
// live state; an offline render runs it over private copies, so playback and export share every step.
#pragma once

#include "library/preview_melody.h"
#include "sequencer/drum_engine.h"
#include "sequencer/grain_tools.h"
#include "sequencer/piano_roll.h"
#include "sequencer/song.h"

#include <array>

struct Instrument;
struct SongMaterial;
struct SongPlayback;

struct Sequencer {
    PianoRoll* master = nullptr; // track 0's roll and the transport clock
    std::array<PianoRoll*, 2> extra{};
    PianoRoll* audition = nullptr;
    bool* auditionActive = nullptr;
    const DrumPattern* drums = nullptr;     // the drum pattern that plays
    DrumTransport* drumTransport = nullptr; // its clock; drumsStarted says a real step ran
    int* clickFrames = nullptr;
    int selectedTrack = 0; // the track an audition plays on and recording writes into
    // Per pitch the step + 1 where a key still held while recording began; 0 = none.
    const std::array<int, 128>* heldRecording = nullptr;
    // The sound browser's preview melody; while it plays only the preview engine is heard.
    PreviewMelody* preview = nullptr;
    // The song: its cells, the material they name, its running state, and the mixer whose pad
    // motion is recorded into. Without them the rolls and the live drums play on their own.
    const SongArrangement* song = nullptr;
    const SongMaterial* songMaterial = nullptr;
    SongPlayback* songPlayback = nullptr;
    SongMixer* mixer = nullptr;
    // The tracks' grain generators and the phrase preview; null: none.
    std::array<GrainGenerator, 3>* generators = nullptr;
    GrainPreview* grainPreview = nullptr;
    std::array<bool, 3> generatorsRan{}; // which generators the current chunk's clock counts for
    int sampleRate = 48000;

    bool transportPlaying() const { return master->playing(); }
    bool previewing() const { return preview && preview->playing(); }
};

// The view of the program's live sequencer state.
Sequencer liveSequencer();

// Runs whatever clock is due at this frame and returns how many frames (1..limit) may be
// rendered before the next event; 0 only for a stopped clock (a tempo of 0).
int sequencerTick(Sequencer& sequencer, Instrument& instrument, int limit);
// Counts `frames` rendered frames off the running clock.
void sequencerElapse(Sequencer& sequencer, int frames);
// One chunk of the whole program: runs the clocks that are due, then renders up to the next
// event but no more than `limit` frames into `stereo` (unclipped). Returns the frames rendered;
// 0 only when a clock has no tempo. The audio callback and the offline render both go through it.
int renderSequencedChunk(Sequencer& sequencer, Instrument& instrument, float* stereo, int limit);
// Stops the extra rolls (their notes released) and the drums, so the next real step starts them in
// step with the master again.
void resetDrumTransport(Sequencer& sequencer, Instrument& instrument);
// The end of an offline render's sequence: every note the rolls, the song's clips and the
// generators started is released, and no clock of `sequencer` runs again, so the chunks rendered
// after it are the tails alone. Sounds stay as they are and ringing drums ring on (the drum clock
// is let go rather than reset).
void endSequence(Sequencer& sequencer, Instrument& instrument);
