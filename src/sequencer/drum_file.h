// The drum pattern as text, and the drum file: that text followed by the WAV sample name of each
// part, in the user slots "drums-1.zanto" .. "drums-8.zanto" and inside projects.
//
// Version history of the drum text (the reader takes both, the writer writes the last):
//   1  one bar on the 1/16 grid; each part's hits and accents as 16-bit step masks
//   2  1..4 bars and a grid resolution; each part's hits and accents as 768 characters '0'/'1',
//      tick 767 first
#pragma once

#include "sequencer/drum_engine.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

constexpr int drumTextVersion = 2;

// A drum file is about 12.6 KB plus its names; the cap keeps a stray huge file out of memory.
constexpr std::size_t maxDrumFileBytes = 1u << 20;
// The longest sample name a drum file may hold (the system's longest path).
constexpr std::size_t maxDrumNameLength = 4096;

// Each part's sample path below "DrumSamples/"; empty = the part is synthesized.
using DrumFileNames = std::array<std::string, drumParts>;

// Appends the drum text of the current version to `out`. Values out of their range are held to
// it, so everything written reads back.
void writeDrums(std::string& out, const DrumPattern& pattern);
// Reads a drum text of any version from the start of `text`. On success `pattern` holds it and
// `consumed` (if given) the number of characters read; on failure nothing is changed. Every
// value is checked, and the accents keep only ticks that have a hit.
bool readDrums(std::string_view text, DrumPattern& pattern, std::size_t* consumed = nullptr);

// The drum text followed by eight lines, each a quoted sample name.
std::string encodeDrumFile(const DrumPattern& pattern, const DrumFileNames& names);
// Reads a drum file's text; nothing changes unless the pattern and all eight names read.
bool decodeDrumFile(std::string_view text, DrumPattern& pattern, DrumFileNames& names);

// Writes a drum file through a temporary file beside `path`; a failure leaves the old file.
bool writeDrumFile(const std::string& path, const DrumPattern& pattern, const DrumFileNames& names);
// Reads the drum file at `path` and loads every named sample with readDrumSample. Nothing changes
// unless all of it loads; unnamed parts get an empty (synthesized) sample.
bool readDrumFile(const std::string& path, DrumPattern& pattern, DrumFileNames& names, DrumSamples& samples);
