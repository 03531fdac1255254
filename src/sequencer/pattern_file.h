// Piano-roll patterns as text files, and the places where they live: numbered quick slots, the
// song's pattern slots and named patterns in "Patterns/".
//
// Version history of the pattern text (the reader takes every version, the writer writes the last):
//   1  one bar of 16 steps, a 24-bit mask of the pitches 48..71 per step, velocity 100
//   2  one bar of 16 steps, velocity and length (in quarter steps) for the pitches 48..71
//   3  one bar of 192 ticks with resolution and count-in, velocity and length for the pitches 48..71
//   4  1..64 bars of 192 ticks, velocity and length for all 128 pitches
#pragma once

#include "sequencer/piano_roll.h"

#include <cstddef>
#include <string>
#include <string_view>

constexpr int patternVersion = 4;

// A 64-bar file of the current version is about 6.3 MB; the cap leaves room for generous
// whitespace while keeping a stray huge file from being loaded into memory.
constexpr std::size_t maxPatternBytes = 16u << 20;

// Quick slot 0 is "pattern.zanto" (read at start-up), slots 1..7 are "pattern-2.zanto" .. "pattern-8.zanto".
std::string patternPath(int slot);
// A pattern slot of the song for synth track 0..2.
std::string songPatternPath(int track, int slot);

// The pattern text of the current version. Values the reader would refuse (a length beyond the
// pattern, a tempo out of range, ...) are clamped into range, so every file written reads back.
std::string encodePattern(const PianoRoll& pattern);
// Decodes the text of any version into `out`, which is changed only when the whole text is valid
// and then only in what a file stores: the rows, the tempo and (from version 3 on) the resolution
// and count-in. Its clock (playhead, sounding notes) is left to its owner.
bool decodePatternText(std::string_view text, PianoRoll& out);

// Replaces the file at `path` through a temporary file; a failure leaves the old file as it was.
bool writePattern(const PianoRoll& pattern, const std::string& path);
// Reads the file at `path` into `pattern`, as decodePatternText does; the file may hold at most
// maxPatternBytes.
bool readPattern(PianoRoll& pattern, const std::string& path);

// ---- Named patterns in "Patterns/" ----

// The longest name the name keyboard types; a saved name may carry a number after it ("-999").
constexpr std::size_t maxPatternNameLength = 24;

// A name a pattern can be saved under: characters the name keyboard types (A-Z, 0-9, '-', ' '),
// at most 24 of them plus the number a save may add.
bool validPatternName(std::string_view name);
// "Patterns/" + name + ".zanto".
std::string namedPatternPath(std::string_view name);

enum class NameClaim {
    Claimed,  // `name` holds the final name, whose (empty) file now exists
    AllTaken, // the name and name-2 .. name-999 are all taken
    Failed,   // the name is unusable as one file name, or the folder cannot be written
};
struct PatternNameClaim {
    NameClaim result = NameClaim::Failed;
    std::string name;
};

// Claims "Patterns/" + name + ".zanto", or else the first free name + "-" + k for k = 2..999, by
// creating the file exclusively: two saves of the same name can never pick the same file. The
// "Patterns" folder must exist.
PatternNameClaim claimPatternName(std::string_view name);
// Writes the pattern over a name claimed with claimPatternName; on failure the claim is removed
// again so that the name is free.
bool writeClaimedPattern(const PianoRoll& pattern, std::string_view name);
