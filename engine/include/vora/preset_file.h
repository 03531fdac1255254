// The preset text file: one complete sound as a header line and whitespace-separated numbers.
#pragma once

#include <vora/synth.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vora {

// Version history of the preset file. Each version holds everything of the previous one plus:
//   1  waves, classic voice, amplitude and filter envelopes
//   2  four modulation routes
//   3  voice mode, glide, sub oscillator, hard sync, LFO shape, bend range, oscillator mix
//   4  classic engine type with its FM and wavetable settings; sine wave; more route sources
//   5  effects, arpeggiator, macros, wavetable bank
//   6  hybrid switch and three hybrid oscillators
//   7  grain settings; granular source
//   8  41 sample banks
//   9  LFO 2 and LFO 3; more route sources
//   10 per-operator FM, four operators
//   11 noise source; noise envelope route source
//   12 six FM operators, eight algorithms, filter type, LFO clocks, oscillator extensions
//   13 LFO 4 and its curve, pluck and additive sources
//   14 sixteen modulation routes, effect details
//   15 grain region and wavetable bend
inline constexpr int presetVersion = 15;

// Far above any real preset (a few kilobytes); a larger file is refused before it is read.
inline constexpr std::size_t maxPresetBytes = 1 << 20;

// The current-version text of `sanitize(input)`, exactly as `savePreset` writes it. The "C"
// number format is used whatever the process locale is.
std::string formatPreset(const Preset& input);

// Parses preset text of any version from 1 to `presetVersion`. On success stores the sanitized
// sound in `output`; on failure sets `error` to the reason and leaves `output` untouched.
bool parsePreset(std::string_view text, Preset& output, std::string& error);

// Writes `sanitize(input)` to `path` in the current version. The file is written beside the
// target and renamed over it, so a failed save leaves the previous file intact. Failure:
// "Could not write preset".
bool savePreset(const std::string& path, const Preset& input, std::string& error);

// Reads a preset file of any version; see `parsePreset`. A missing, unreadable or oversized file
// fails with "Unsupported preset header".
bool loadPreset(const std::string& path, Preset& output, std::string& error);

} // namespace vora
