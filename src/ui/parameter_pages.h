// Row lists of the sound-editing pages, by page group; `editControls` picks among them.
#pragma once

#include "ui/controls.h"

#include <array>
#include <string>

namespace vora {
struct Preset;
}

// Names of the oscillator sources in `vora::OscSource` order ("OFF" .. "ADDITIVE").
extern const std::array<const char*, 7> oscSourceNames;
// Names of the 13 LFO 3 shapes ("SINE" .. "SMOOTH RANDOM"), which also title the LFO view.
extern const std::array<const char*, 13> lfo3ShapeNames;

// Rows of OSC 1, 2 or 3 (`index` 0..2): source, level and tuning, then the rows of the source.
std::vector<Control> oscControls(int index, vora::Preset& preset);
std::vector<Control> filterControls(vora::Preset& preset);
std::vector<Control> lfoControls(vora::Preset& preset);

std::vector<Control> drawControls(vora::Preset& preset);
std::vector<Control> modControls(vora::Preset& preset);
std::vector<Control> mixControls(vora::Preset& preset);
std::vector<Control> noiseControls(vora::Preset& preset);
// Rows of the PRESET page: the user slot that SELECT and recall use.
std::vector<Control> presetControls();

// Value text of the MOD page's TARGET row: the target's name and, for a per-oscillator target,
// " / " and the current source of that oscillator.
std::string modTargetText(const vora::Preset& preset, int target);
// Whether a modulation target does anything with the oscillators' current sources.
bool modTargetFits(const vora::Preset& preset, int target);
