// What the scenarios look for on screen, named once so that every scenario reads the same way.
#pragma once

#include "e2e/screen_reader.h"

#include <cstdio>
#include <string>

namespace e2e {

inline bool showsSplash(const ScreenReader& screen, const Frame& frame) {
    return screen.splashLine(frame) == "HYBRID SYNTH";
}

// The TRACK page with SYNTH `track` (1..3) selected, both in its box and in the header.
inline bool showsTrackPage(const ScreenReader& screen, const Frame& frame, int track) {
    return screen.currentTab(frame) == "TRACK" && screen.pageTitle(frame) == "SELECT SYNTH" &&
           screen.selectedTrackBox(frame) == track - 1 &&
           screen.header(frame) == "EDIT SYNTH " + std::to_string(track);
}

inline bool showsRow(const ScreenReader& screen, const Frame& frame, const std::string& label,
                     const std::string& value) {
    return screen.rowValue(frame, label) == value;
}

// A parameter row's value as the program formats numbers.
inline std::string knobText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", static_cast<double>(value));
    return text;
}

} // namespace e2e
