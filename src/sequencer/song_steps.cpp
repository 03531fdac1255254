/*
 * Drives the song arrangement from the sequencer's tick. songTickStep advances the song clock, and
 * at each bar start barStart reads every synth track's cell, flags negative cells as silent
 * (cutting their channels) and gives the engine either the cell's stored preset or the track's
 * base sound. songClipStep then plays each track's clip pattern through the shared songNotes on
 * the clip channel, reading the silence flags barStart set, so within a tick the clock step must
 * come before the clip step. resetSong and releaseClipNotes undo this state in two ways: the first
 * restores base sounds, and the second only lets the held notes ring out.
 */
#include "sequencer/song_steps.h"

#include "sequencer/sequencer.h"
#include "sequencer/song_live.h"
#include "shell/instrument.h"

#include <vora/synth.h>

namespace {

// Source channel of clip notes on each engine, kept apart from the roll's channel so that
// resetSong can cut clip notes alone.
constexpr int clipChannel = 20;
// Pattern lengths used by sequencedPosition when no song material is loaded; built once at static
// initialisation.
const SongPatternLengths unreadLengths = oneBarLengths();
constexpr int rollChannel = PianoRoll::channel;

// Every public step checks this first: a song must exist, its playback state must exist, and the
// song must be switched on.
bool songRunning(const Sequencer& s) { return s.song && s.songPlayback && s.song->enabled; }

// Applies bar `bar` to each synth track: cell < 0 silences the track, cell 0 gives the base sound,
// and cell > 0 gives the preset stored for that cell when material holds one, else the base sound.
void barStart(Sequencer& s, Instrument& instrument, int bar) {
    SongPlayback& play = *s.songPlayback;
    for (int t = 0; t < songSynthTracks; ++t) {
        const auto track = static_cast<std::size_t>(t);
        const int cell = s.song->clips[track][static_cast<std::size_t>(bar)];
        // Set even for tracks without an engine, because rollHeard and songClipStep read this flag
        // for every track.
        play.songSilence[track] = cell < 0;
        vora::Synth* engine = instrument.engines[track];
        if (!engine) continue;
        // A silenced bar cuts the roll's and the clips' notes at once, and on track 0 it also
        // resets the sample layer's roll channel.
        if (cell < 0) {
            engine->panicChannel(rollChannel);
            engine->panicChannel(clipChannel);
            if (t == 0 && instrument.sampleLayer) instrument.sampleLayer->resetChannel(rollChannel);
        }
        const vora::Preset* stored = cell > 0 && s.songMaterial ? s.songMaterial->preset(t, cell) : nullptr;
        // Every bar start, changed or not: the engine ramps to the same sound without a step.
        engine->setPreset(stored ? *stored : play.songBase[track]);
    }
}

// Records the XY pad on even song ticks during a single pass of the song. A tick lower than the
// last recorded one means the song wrapped, and that ends the take.
void recordStep(Sequencer& s) {
    SongPlayback& play = *s.songPlayback;
    if (!play.xyRecording || !s.mixer) return;
    const int tick = play.songTick;
    if (tick < play.xyLastRecorded) {
        play.xyRecording = false; // the song looped: one pass is one take
        return;
    }
    // Only even ticks are recorded, for example 0, 2 and 4; -1 is the stopped clock.
    if (tick < 0 || tick % 2 != 0) return;
    // When the mixer refuses a tick, recording ends and the motion is flagged as full.
    if (!s.mixer->recordXY(tick)) {
        play.xyRecording = false;
        play.xyMotionFull = true;
        return;
    }
    play.xyLastRecorded = tick;
}

} // namespace

// Without a running song, every track plays its own roll: slot 0 and the tick unchanged.
SongPosition sequencedPosition(const Sequencer& s, int track, int tick) {
    if (!songRunning(s)) return {0, tick};
    return songPosition(*s.song, track, tick, s.songMaterial ? s.songMaterial->lengths : unreadLengths);
}

int sequencedSongTick(const Sequencer& s) { return s.songPlayback ? s.songPlayback->songTick : -1; }

// A track's own roll sounds when there is no playback state at all, or when the track is not
// silenced and the song places slot 0 (no clip) on it at the current tick.
bool rollHeard(const Sequencer& s, int track) {
    if (!s.songPlayback) return true;
    if (s.songPlayback->songSilence[static_cast<std::size_t>(track)]) return false;
    return sequencedPosition(s, track, s.songPlayback->songTick).slot == 0;
}

void songTickStep(Sequencer& s, Instrument& instrument) {
    if (!songRunning(s)) return;
    SongPlayback& play = *s.songPlayback;
    const int ticks = s.song->ticks();
    // The clock wraps at the song's length; a 2-bar song goes from tick 2*songTicksPerBar-1 back
    // to 0. From the stopped value -1 the first step lands on 0, which triggers bar 0's start.
    play.songTick = ticks > 0 ? (play.songTick + 1) % ticks : 0;
    // Sounds change only on exact bar boundaries, and tick / songTicksPerBar is the bar index.
    if (play.songTick % songTicksPerBar == 0) barStart(s, instrument, play.songTick / songTicksPerBar);
    recordStep(s);
}

void songClipStep(Sequencer& s, Instrument& instrument) {
    if (!songRunning(s)) return;
    SongPlayback& play = *s.songPlayback;
    for (int t = 0; t < songSynthTracks; ++t) {
        const SongPosition clip = sequencedPosition(s, t, play.songTick);
        // Inside a clip the clip's own tick is used; otherwise the tick within the current bar is
        // used.
        const int local = clip.slot > 0 ? clip.tick : play.songTick % songTicksPerBar;
        const bool silent = play.songSilence[static_cast<std::size_t>(t)];
        const PianoRoll* pattern =
            clip.slot > 0 && !silent && s.songMaterial ? s.songMaterial->roll(t, clip.slot) : nullptr;
        // A velocity of 0 means note off; other velocities are scaled from 0..127 to 0..1, so 127
        // gives 1.0.
        play.songNotes.tick(t, local, pattern, [&](int pitch, int velocity) {
            if (velocity > 0)
                instrument.noteOn(t, pitch, velocity / 127.0f, clipChannel);
            else
                instrument.noteOff(t, pitch, clipChannel);
        });
    }
}

// Engines get their base sound back and have their clip channel cut only if the clock had run
// (songTick >= 0). The held notes, the clock and the silence flags are cleared in every case.
void resetSong(Sequencer& s, Instrument& instrument) {
    if (!s.songPlayback) return;
    SongPlayback& play = *s.songPlayback;
    play.xyRecording = false;
    if (play.songTick >= 0) {
        for (int t = 0; t < songSynthTracks; ++t) {
            vora::Synth* engine = instrument.engines[static_cast<std::size_t>(t)];
            if (!engine) continue;
            engine->setPreset(play.songBase[static_cast<std::size_t>(t)]);
            engine->panicChannel(clipChannel);
        }
    }
    play.songNotes.clear();
    play.songTick = -1;
    play.songSilence.fill(false);
}

// Sends a note off for every pitch still counted in holds on each track, so sounds ring out
// through their release instead of being cut. The note state is then emptied.
void releaseClipNotes(Sequencer& s, Instrument& instrument) {
    if (!s.songPlayback) return;
    ClipPlayback& clips = s.songPlayback->songNotes;
    for (int t = 0; t < songSynthTracks; ++t)
        for (int pitch = 0; pitch < PianoRoll::pitches; ++pitch)
            if (clips.holds[static_cast<std::size_t>(t)][static_cast<std::size_t>(pitch)] > 0)
                instrument.noteOff(t, pitch, clipChannel);
    clips.clear();
}
