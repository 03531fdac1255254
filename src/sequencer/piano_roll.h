// A looped note pattern of 1 to 64 bars at 192 ticks per bar, with the clock that plays it.
//
// The clock counts whole audio frames per tick in integers and carries the remainder from tick
// to tick: at 140 BPM a tick is 428.57 frames, so ticks alternate 428 and 429 frames and the beat
// lands on the exact rational frame (rounded down) however long the pattern loops.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Grid steps in ticks shared by the roll and the drums: 1/16, 1/16T, 1/32, 1/32T, 1/64, 1/64T.
constexpr std::array<int, 6> drumDivisions = {12, 8, 6, 4, 3, 2};
extern const std::array<const char*, 6> drumDivisionNames;

struct PianoRoll {
    struct Note {
        std::uint8_t velocity = 0; // 0 = no note
        std::uint16_t length = 9;  // ticks; an empty cell keeps the default 9
        bool operator==(const Note&) const = default;
    };
    using Row = std::array<Note, 128>;

    static constexpr int steps = 192; // ticks per bar, 48 per quarter note
    static constexpr int firstNote = 0;
    static constexpr int pitches = 128;
    static constexpr int channel = 16; // source channel of roll notes on an engine
    static constexpr int maxBars = 64;
    static constexpr int minBpm = 40;
    static constexpr int maxBpm = 240;

    std::vector<Row> notes = std::vector<Row>(steps); // one row per tick
    int bpm = 120;
    int playhead = -1;                // last tick played; -1 = stopped
    int framesToEvent = 0;            // frames until the next tick
    int countInBars = 1;              // 1..3
    int countInTicks = 0;             // count-in ticks still to run
    int resolution = 0;               // index into drumDivisions
    bool recording = false;           // MIDI input is written into the edited roll
    std::array<int, 128> remaining{}; // per pitch: ticks until the sounding note ends
    int frameRemainder = 0;           // the clock's carried fraction of a frame, times bpm x 48

    // The tempo an engine's synced LFOs and arpeggiator follow for a roll's bpm.
    static float engineTempo(int bpm) {
        return static_cast<float>(bpm < minBpm ? minBpm : bpm > maxBpm ? maxBpm : bpm);
    }

    int bars() const { return static_cast<int>(notes.size()) / steps; }
    int ticks() const { return static_cast<int>(notes.size()); }
    void resizeBars(int bars);
    int gridStep() const;
    bool playing() const { return playhead >= 0; }
    // Whether any cell of the last bar holds a note.
    bool lastBarHasNotes() const;

    void start(bool record);

    // Releases every sounding note through send(pitch, 0) and stops the clock.
    template <class Send> void stop(Send&& send) {
        for (int pitch = 0; pitch < pitches; ++pitch)
            if (remaining[static_cast<std::size_t>(pitch)] != 0) send(pitch, 0);
        remaining.fill(0);
        playhead = -1;
        framesToEvent = 0;
        countInTicks = 0;
        recording = false;
    }

    // One tick: times the next one, then (after any count-in) ends notes whose time is up before
    // starting the notes of the new row, so a note of length L sounds for exactly L ticks.
    // send(pitch, velocity) gets velocity 0 for a note-off.
    template <class Send> void advance(int sampleRate, Send&& send) {
        const long long divisor = static_cast<long long>(bpm) * 48;
        if (divisor <= 0) {
            framesToEvent = 0;
            return;
        }
        const long long frames = frameRemainder + static_cast<long long>(sampleRate) * 60;
        framesToEvent = static_cast<int>(frames / divisor);
        frameRemainder = static_cast<int>(frames % divisor);
        if (countInTicks > 0) {
            --countInTicks;
            return;
        }
        for (int pitch = 0; pitch < pitches; ++pitch) {
            int& left = remaining[static_cast<std::size_t>(pitch)];
            if (left > 0 && --left == 0) send(pitch, 0);
        }
        if (notes.empty()) return;
        playhead = (playhead + 1) % ticks();
        const Row& row = notes[static_cast<std::size_t>(playhead)];
        for (int pitch = 0; pitch < pitches; ++pitch) {
            const Note& note = row[static_cast<std::size_t>(pitch)];
            if (note.velocity == 0) continue;
            int& left = remaining[static_cast<std::size_t>(pitch)];
            if (left > 0) send(pitch, 0); // retrigger
            left = note.length > 0 ? note.length : 1;
            send(pitch, static_cast<int>(note.velocity));
        }
    }
};
