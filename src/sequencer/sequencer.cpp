#include "sequencer/sequencer.h"

#include "sequencer/drums.h"
#include "sequencer/grain_live.h"
#include "sequencer/song_live.h"
#include "sequencer/song_steps.h"
#include "sequencer/transport.h"
#include "shell/instrument.h"
#include "shell/midi.h"
#include "shell/tracks.h"

#include <vora/synth.h>

#include <algorithm>

namespace {

constexpr int ticksPerBeat = 48;

// What plays in a drum slot: a stored pattern the song read, else the live drums; none in a
// silent bar.
const DrumPattern* arrangedDrumsOf(const Sequencer& s, const Instrument& instrument, int slot) {
    if (slot < 0) return nullptr;
    const DrumPattern* stored = s.songMaterial ? s.songMaterial->drums(slot) : nullptr;
    return stored ? stored : instrument.drumPattern;
}

const DrumSamples* arrangedSamplesOf(const Sequencer& s, const Instrument& instrument, int slot) {
    const DrumSamples* stored = s.songMaterial ? s.songMaterial->drumSamples(slot) : nullptr;
    return stored ? stored : instrument.drumSamples;
}

void trackSend(Instrument& instrument, int track, int channel, int pitch, int velocity) {
    if (velocity > 0)
        instrument.noteOn(track, pitch, velocity / 127.0f, channel);
    else
        instrument.noteOff(track, pitch, channel);
}

// A key held while recording was written to its nearest grid line, which may lie just ahead:
// the player already hears the key, so the roll does not strike the same note again there.
bool heldByRecording(const Sequencer& s, const PianoRoll& roll, int track, int pitch) {
    return s.master->recording && track == s.selectedTrack && s.heldRecording &&
           (*s.heldRecording)[static_cast<std::size_t>(pitch)] == roll.playhead + 1;
}

// The note path of a roll: note-offs always; note-ons unless the player is holding that very
// note, or the song silences the track or plays a clip on it.
void rollSend(const Sequencer& s, Instrument& instrument, const PianoRoll& roll, int track, int pitch,
              int velocity) {
    if (velocity > 0 && (heldByRecording(s, roll, track, pitch) || !rollHeard(s, track))) return;
    trackSend(instrument, track, PianoRoll::channel, pitch, velocity);
}

void stopExtraRoll(PianoRoll& roll, Instrument& instrument, int track) {
    roll.stop([&](int pitch, int) { instrument.noteOff(track, pitch, PianoRoll::channel); });
}

void extraRollsTick(Sequencer& s, Instrument& instrument, bool counting) {
    const PianoRoll& master = *s.master;
    for (int t = 1; t <= 2; ++t) {
        PianoRoll* roll = s.extra[static_cast<std::size_t>(t - 1)];
        if (!roll) continue;
        if (counting) {
            if (roll->playing()) stopExtraRoll(*roll, instrument, t);
            continue;
        }
        if (!roll->playing()) {
            roll->start(false);
            if (vora::Synth* engine = instrument.engines[static_cast<std::size_t>(t)])
                engine->setTempo(PianoRoll::engineTempo(master.bpm));
        }
        roll->bpm = master.bpm;
        roll->advance(s.sampleRate,
                      [&](int pitch, int velocity) { rollSend(s, instrument, *roll, t, pitch, velocity); });
    }
}

// The drums after a real step: the song's drum cell, or the live pattern on the drums' own clock.
void drumTick(Sequencer& s, Instrument& instrument) {
    if (!s.drumTransport) return;
    const bool songOn = s.song && s.song->enabled && s.songPlayback;
    const int tick = nextDrumTick(*s.drumTransport, songOn, sequencedSongTick(s));
    const SongPosition at =
        songOn && tick >= 0 ? sequencedPosition(s, drumSongTrack, tick) : SongPosition{0, tick};
    // A silent bar only stops the voices; the pattern passed for it is not played.
    const DrumPattern* pattern =
        at.slot < 0 ? instrument.drumPattern : arrangedDrumsOf(s, instrument, at.slot);
    if (instrument.drumEngine && pattern)
        stepDrums(*instrument.drumEngine, *s.drumTransport, at.slot, at.tick, *pattern);
}

// Where the pad's gains head: the recorded motion at the song's tick, or the live pad while
// recording, before the motion starts and while no song runs.
std::array<float, 4> xyTargetsNow(const Sequencer& s) {
    if (!s.mixer) return {1, 1, 1, 1};
    const bool recording = s.songPlayback && s.songPlayback->xyRecording;
    return xyTargets(*s.mixer, s.mixer->positionAt(recording ? -1 : sequencedSongTick(s)));
}

// One tick of the master clock: the click of the count-in; after it the song's clock, track 0's
// step, the song's clips, the extra rolls in lock-step (stopped while counting in, started on the
// first real step) and the drums.
void masterTick(Sequencer& s, Instrument& instrument) {
    PianoRoll& master = *s.master;
    if (master.countInTicks > 0 && master.countInTicks % ticksPerBeat == 0 && s.clickFrames)
        *s.clickFrames = clickLength;
    const bool counting = master.countInTicks != 0;
    if (!counting) songTickStep(s, instrument);
    master.advance(s.sampleRate,
                   [&](int pitch, int velocity) { rollSend(s, instrument, master, 0, pitch, velocity); });
    if (!counting) songClipStep(s, instrument);
    extraRollsTick(s, instrument, counting);
    if (!counting) drumTick(s, instrument);
    // The pad's gains step once per tick, by the share of their glide that the tick lasts.
    instrument.glideXYGains(xyTargetsNow(s), master.framesToEvent);
}

} // namespace

Sequencer liveSequencer() {
    Sequencer live;
    live.master = &pianoRoll;
    live.extra = {&extraRolls[0], &extraRolls[1]};
    live.audition = &audition;
    live.auditionActive = &auditionActive;
    live.drums = &drums;
    live.drumTransport = &drumTransport;
    live.clickFrames = &clickFrames;
    live.selectedTrack = selectedSynthTrack;
    live.heldRecording = &recordedStarts;
    live.preview = &presetMelody;
    live.song = &song;
    live.songMaterial = &songMaterial();
    live.songPlayback = &songPlayback;
    live.mixer = &trackMixer;
    live.generators = &grainGenerators;
    live.grainPreview = &grainPreview;
    live.sampleRate = 48000;
    return live;
}

namespace {

// The transport's clocks: an audition holds the transport still while it plays.
int transportTick(Sequencer& s, Instrument& instrument, int count) {
    if (s.auditionActive && *s.auditionActive) {
        PianoRoll& roll = *s.audition;
        if (roll.framesToEvent == 0)
            roll.advance(s.sampleRate, [&](int pitch, int velocity) {
                trackSend(instrument, s.selectedTrack, auditionChannel, pitch, velocity);
            });
        return std::min(count, roll.framesToEvent);
    }
    if (!s.master->playing()) {
        if (s.drumTransport && s.drumTransport->drumsStarted) {
            resetSong(s, instrument);
            resetDrumTransport(s, instrument);
        }
        return count;
    }
    if (s.master->framesToEvent == 0) masterTick(s, instrument);
    return std::min(count, s.master->framesToEvent);
}

// A note of a generator or of the phrase preview on a track's engine, on the grain channel.
void grainNote(Instrument& instrument, int track, int note, int velocity) {
    vora::Synth* engine =
        track >= 0 && track < 3 ? instrument.engines[static_cast<std::size_t>(track)] : nullptr;
    if (!engine) return;
    if (velocity > 0)
        engine->noteOn(note, static_cast<float>(velocity) / 127.0f, GrainGenerator::channel);
    else
        engine->noteOff(note, GrainGenerator::channel);
}

// The phrase preview and the generators: each acts when its countdown ran out, and the chunk
// ends where the next one is due. A generator whose track cannot play it (an audition, no
// granular oscillator in the sound, switched off) is stopped with its note released.
int grainTick(Sequencer& s, Instrument& instrument, int count) {
    const int bpm = s.master->bpm;
    if (s.grainPreview && s.grainPreview->playing()) {
        GrainPreview& preview = *s.grainPreview;
        const int track = preview.track;
        if (preview.until == 0)
            preview.advance(bpm, s.sampleRate,
                            [&](int note, int velocity) { grainNote(instrument, track, note, velocity); });
        count = std::min(count, std::max(preview.until, 1));
    }
    s.generatorsRan = {};
    if (!s.generators) return count;
    const bool auditioning = s.auditionActive && *s.auditionActive;
    for (int t = 0; t < 3; ++t) {
        GrainGenerator& generator = (*s.generators)[static_cast<std::size_t>(t)];
        const vora::Synth* engine = instrument.engines[static_cast<std::size_t>(t)];
        const auto play = [&](int note, int velocity) { grainNote(instrument, t, note, velocity); };
        if (auditioning || !generator.enabled || !engine || !hasGranular(engine->preset())) {
            if (generator.note >= 0 || generator.until != 0) generator.reset(play);
            continue;
        }
        if (generator.until == 0) {
            // A generator that never played starts its walk from its seed.
            if (generator.written == 0 && generator.random == 1) generator.random = generator.seedState();
            generator.advance(bpm, s.sampleRate, play);
        }
        count = std::min(count, std::max(generator.until, 1));
        s.generatorsRan[static_cast<std::size_t>(t)] = true;
    }
    return count;
}

} // namespace

int sequencerTick(Sequencer& s, Instrument& instrument, int limit) {
    int count = transportTick(s, instrument, limit);
    if (count < 1) return count;
    count = grainTick(s, instrument, count);
    if (!s.previewing()) return count;
    return s.preview->tick(instrument.previewEngine, count);
}

void sequencerElapse(Sequencer& s, int frames) {
    if (s.auditionActive && *s.auditionActive)
        s.audition->framesToEvent -= frames;
    else if (s.master->playing())
        s.master->framesToEvent -= frames;
    if (s.grainPreview && s.grainPreview->playing()) s.grainPreview->until -= frames;
    for (std::size_t t = 0; t < s.generatorsRan.size(); ++t)
        if (s.generatorsRan[t] && s.generators) (*s.generators)[t].until -= frames;
    if (s.previewing()) s.preview->elapse(frames);
}

int renderSequencedChunk(Sequencer& s, Instrument& instrument, float* stereo, int limit) {
    const int count = sequencerTick(s, instrument, std::min(limit, chunkFrames));
    if (count < 1) return 0;
    ChunkMode mode;
    mode.transportPlaying = s.transportPlaying();
    mode.preview = s.previewing();
    // While a browsed pattern is auditioned only that pattern is heard, not the drums.
    if (!(s.auditionActive && *s.auditionActive)) {
        const int drumSlot = sequencedPosition(s, drumSongTrack, sequencedSongTick(s)).slot;
        mode.drums = arrangedDrumsOf(s, instrument, drumSlot);
        mode.drumSamples = arrangedSamplesOf(s, instrument, drumSlot);
    }
    // A stopped transport has no ticks to step the pad's gains on; the chunks do it instead.
    if (!mode.transportPlaying) instrument.glideXYGains(xyTargetsNow(s), count);
    sequencerElapse(s, count);
    instrument.renderChunk(stereo, count, mode);
    return count;
}

void resetDrumTransport(Sequencer& s, Instrument& instrument) {
    for (int t = 1; t <= 2; ++t)
        if (PianoRoll* roll = s.extra[static_cast<std::size_t>(t - 1)]) stopExtraRoll(*roll, instrument, t);
    if (s.drumTransport && instrument.drumEngine) resetDrums(*instrument.drumEngine, *s.drumTransport);
}

void endSequence(Sequencer& s, Instrument& instrument) {
    s.master->stop([&](int pitch, int) { instrument.noteOff(0, pitch, PianoRoll::channel); });
    for (int t = 1; t <= 2; ++t)
        if (PianoRoll* roll = s.extra[static_cast<std::size_t>(t - 1)]) stopExtraRoll(*roll, instrument, t);
    releaseClipNotes(s, instrument);
    if (s.generators)
        for (int t = 0; t < 3; ++t)
            (*s.generators)[static_cast<std::size_t>(t)].reset(
                [&](int note, int velocity) { grainNote(instrument, t, note, velocity); });
    // A stopped master with a drum clock attached would reset the drums on the next chunk, as a
    // live stop does; the generators would go on playing without a transport.
    s.drumTransport = nullptr;
    s.generators = nullptr;
    s.generatorsRan = {};
}
