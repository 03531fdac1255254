// Piano-roll patterns as Standard MIDI Files: a pattern is written as a single-track format 0 file
// at 48 ticks per quarter note (so file ticks equal sequencer ticks), and format 0 or 1 files are
// read back with every channel merged into one pattern of at most 64 bars.
//
// The byte work is pure (encode/decode); the file functions only add bounded reads and writes
// through a temporary file, so the fuzzer reaches the whole parser without touching the disk.
#pragma once

#include "sequencer/piano_roll.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rollMidi {

using Bytes = std::vector<std::uint8_t>;

// Files outside these sizes are refused before parsing: 14 bytes is the smallest header chunk,
// and 2 MiB holds far more than 64 bars of notes while keeping a stray huge file out of memory.
constexpr std::size_t minFileBytes = 14;
constexpr std::size_t maxFileBytes = 2u << 20;
// Written files count 48 ticks per quarter note, the sequencer's own resolution.
constexpr int division = 48;
// Note-ons at or past this sequencer tick (bar 65) are dropped and counted.
constexpr int limit = PianoRoll::maxBars * PianoRoll::steps;

// A cursor over a file image. Every read past `end` yields 0 and clears `ok` instead of reading
// out of bounds, so a parser can read a whole message and check `ok` once.
struct Reader {
    const Bytes& data;
    std::size_t at = 0;
    std::size_t end = 0; // one past the last readable position, at most data.size()
    bool ok = true;

    std::uint8_t byte();
    // `count` (at most 4) bytes as an unsigned big-endian number.
    std::uint32_t big(int count);
    // A variable-length quantity of at most 4 bytes; a longer one yields 0 and clears `ok`.
    std::uint32_t variable();
    // Advances by `size` bytes, or clears `ok` when fewer remain.
    void skip(std::size_t size);
    std::size_t left() const { return end - at; }
};

// The file image of `roll` looped or cut to `bars` (1..64) bars. Empty when there is nothing to
// write: bars out of range or a pattern without notes.
Bytes encode(const PianoRoll& roll, int bars);

// Parses a file image. On success replaces `output` with the imported pattern and sets `ignored`
// to the number of note-ons dropped beyond the 64-bar limit; on failure changes neither.
bool decode(const Bytes& bytes, PianoRoll& output, int& ignored);

// Writes the file through a temporary file and a rename: a failure (including an empty pattern)
// leaves whatever was at `path` as it was and no temporary file behind.
bool write(const std::string& path, const PianoRoll& roll, int bars);

// Reads the file at `path` (at most maxFileBytes) as decode does.
bool read(const std::string& path, PianoRoll& output, int& ignored);

} // namespace rollMidi
