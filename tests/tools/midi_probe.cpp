// The MIDI file reader and writer seen from the command line, so that a test can hold them up
// against another Standard MIDI File implementation (tests/files/mido_roundtrip.py):
//
//   zanto_midi_probe read FILE    imports FILE and prints the pattern
//   zanto_midi_probe write FILE   writes a fixed pattern to FILE and prints that pattern
//
// A pattern prints as "bpm N", "bars N", "ignored N" and then one "tick pitch velocity length"
// line per note, in tick and pitch order. A failed read or write exits with status 1.
#include "files/roll_midi.h"

#include <cstdio>
#include <string>

namespace {

void print(const PianoRoll& roll, int ignored) {
    std::printf("bpm %d\nbars %d\nignored %d\n", roll.bpm, roll.bars(), ignored);
    for (int tick = 0; tick < roll.ticks(); ++tick)
        for (int pitch = 0; pitch < PianoRoll::pitches; ++pitch) {
            const PianoRoll::Note& note =
                roll.notes[static_cast<std::size_t>(tick)][static_cast<std::size_t>(pitch)];
            if (note.velocity > 0) std::printf("%d %d %d %d\n", tick, pitch, note.velocity, note.length);
        }
}

// Three bars at an uneven tempo: a chord, a pitch struck again where it ends (its note-off and
// note-on share a tick), the lowest and highest pitch and velocity, a note of one tick, notes
// across bar lines and one that ends exactly at the end of the pattern. No note is cut by the
// next of its pitch or by the end, so every cell comes back from the file as it is.
PianoRoll knownPattern() {
    struct Cell {
        int tick, pitch, velocity, length;
    };
    const Cell cells[] = {
        {0, 60, 100, 48},     {0, 64, 90, 48},  {0, 67, 80, 96},   {48, 60, 101, 48}, {96, 0, 1, 1},
        {100, 127, 127, 300}, {191, 72, 64, 2}, {384, 36, 55, 12}, {500, 48, 77, 76},
    };
    PianoRoll roll;
    roll.resizeBars(3);
    roll.bpm = 97;
    for (const Cell& c : cells)
        roll.notes[static_cast<std::size_t>(c.tick)][static_cast<std::size_t>(c.pitch)] = {
            static_cast<std::uint8_t>(c.velocity), static_cast<std::uint16_t>(c.length)};
    return roll;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "read") {
        PianoRoll roll;
        int ignored = 0;
        if (!rollMidi::read(argv[2], roll, ignored)) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        print(roll, ignored);
        return 0;
    }
    if (mode == "write") {
        const PianoRoll roll = knownPattern();
        if (!rollMidi::write(argv[2], roll, roll.bars())) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        print(roll, 0);
        return 0;
    }
    std::fprintf(stderr, "usage: %s read|write FILE\n", argv[0]);
    return 2;
}
