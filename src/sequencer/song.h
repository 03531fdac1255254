// The song: up to 64 bars in which each synth track names a sound and a stored pattern per bar
// and the drum track a stored drum pattern, and the four-strip mixer with the XY pad that blends
// the synth tracks and the noise sources, with its recorded motion. Plain values and pure
// functions; the live copies and the audio thread's use of them are in song_playback.
#pragma once

#include "sequencer/piano_roll.h"

#include <array>
#include <cstddef>
#include <vector>

constexpr int songTicksPerBar = PianoRoll::steps;
constexpr int songSynthTracks = 3;
constexpr int songTracks = 4; // the synth tracks, then the drums
constexpr int drumSongTrack = 3;
constexpr int songPatternSlots = 8; // stored pattern slots a cell may name: 1..8
constexpr int songSoundSlots = 32;  // user sound slots a clip cell may name: 1..32

struct SongArrangement {
    static constexpr int slots = 64; // bars

    bool enabled = false;
    // Per synth track and bar: -1 silent, 0 the base sound, 1..32 that track's user sound slot.
    std::array<std::array<int, slots>, songSynthTracks> clips{};
    // Per track and bar: -1 a silent bar, 0 nothing starts here, 1..8 a stored pattern slot.
    std::array<std::array<int, slots>, songTracks> patterns{};
    int bars = 4;

    int ticks() const { return bars * songTicksPerBar; }
    bool operator==(const SongArrangement&) const = default;
};

// Where a track is in the song at a tick: the stored pattern slot that plays (0 none, -1 a silent
// bar) and the tick within it.
struct SongPosition {
    int slot = 0;
    int tick = 0;
    bool operator==(const SongPosition&) const = default;
};

// Tick lengths of the stored patterns, per track (3 = drums) and slot 1..8 (index slot - 1);
// a slot that could not be read counts as one bar.
using SongPatternLengths = std::array<std::array<int, songPatternSlots>, songTracks>;
SongPatternLengths oneBarLengths();

// Looks a track up at a song tick. A stored pattern plays from its bar for its whole length across
// the empty cells after it; a -1 cell silences only its own bar.
SongPosition songPosition(const SongArrangement& song, int track, int tick,
                          const SongPatternLengths& lengths);

// The notes of song clips still sounding: per synth track and pitch, the ticks they have left.
struct ClipPlayback {
    std::array<std::array<int, PianoRoll::pitches>, songSynthTracks> holds{};

    // One tick of track `track`'s clip at its local tick: ends held notes whose time is up (all of
    // them when the clip starts or restarts at 0), then starts the notes of the pattern's row.
    // send(pitch, velocity 0..127), velocity 0 for a note-off.
    template <class Send> void tick(int track, int local, const PianoRoll* pattern, Send&& send) {
        auto& held = holds[static_cast<std::size_t>(track)];
        for (int pitch = 0; pitch < PianoRoll::pitches; ++pitch) {
            int& h = held[static_cast<std::size_t>(pitch)];
            if (h > 0 && (local == 0 || --h == 0)) {
                h = 0;
                send(pitch, 0);
            }
        }
        if (!pattern || local < 0 || local >= pattern->ticks()) return;
        const PianoRoll::Row& row = pattern->notes[static_cast<std::size_t>(local)];
        for (int pitch = 0; pitch < PianoRoll::pitches; ++pitch) {
            const PianoRoll::Note& note = row[static_cast<std::size_t>(pitch)];
            if (note.velocity == 0) continue;
            int& h = held[static_cast<std::size_t>(pitch)];
            if (h > 0) send(pitch, 0);
            h = note.length;
            send(pitch, note.velocity);
        }
    }
    void clear() { holds = {}; }
};

// One strip of the mixer.
struct TrackMix {
    float level = 1; // 0..2, 1 = unity
    float pan = 0;   // -1 (left) .. 1 (right)
    bool mute = false;
    bool solo = false;
    bool operator==(const TrackMix&) const = default;
};

// A recorded pad position at a song tick.
struct XYPoint {
    int tick = 0;
    float x = 0;
    float y = 0;
    bool operator==(const XYPoint&) const = default;
};

struct XYPosition {
    float x = 0;
    float y = 0;
};

// The most motion points a song holds; recording reserves this much room when it starts, so the
// audio thread never has to grow the list.
constexpr std::size_t xyPointCapacity = 12288;

struct SongMixer {
    std::array<TrackMix, songTracks> tracks{};
    bool xyEnabled = false;
    float xyX = 0; // the live pad position, -1..1
    float xyY = 0;
    std::vector<XYPoint> xyMotion; // strictly increasing ticks

    // Adds one stereo frame of a track through its strip (level, pan, mute, solo).
    void add(int track, float left, float right, float& outLeft, float& outRight) const;
    // What add() multiplies a track's left and right by: 0 for a muted or unsoloed track.
    std::array<float, 2> stripGains(int track) const;
    // The pad position at a song tick: the live position before the motion starts (or for a tick
    // below 0), the last point's after it ends, a straight line between two points.
    XYPosition positionAt(int tick) const;
    // Stores the live position at a tick, replacing a point at that tick. False, with nothing
    // stored, when the list is already at its capacity and no point holds that tick.
    bool recordXY(int tick);
    // Whether a track is heard at all: not muted, and soloed when any track is.
    bool audible(int track) const;

    bool operator==(const SongMixer&) const = default;
};

// The four corner gains of the pad at a position: synth tracks 0, 1, 2 and the noise sources.
// All 1 while XY blending is off; otherwise they sum to 1.
std::array<float, 4> xyTargets(const SongMixer& mixer, XYPosition position);
