// What the scenarios look for on screen, named once so that every scenario reads the same way.
#pragma once

#include "e2e/screen_reader.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// Key presses on the name keyboard (8 keys a row: A..Z, then 0..9, starting on A) that type `name`.
inline std::vector<std::string> nameKeyPresses(const std::string& name) {
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int perRow = 8;
    std::vector<std::string> presses;
    int key = 0;
    for (char c : name) {
        const int target = static_cast<int>(letters.find(c));
        for (int row = key / perRow; row < target / perRow; ++row) presses.push_back("Down");
        for (int row = key / perRow; row > target / perRow; --row) presses.push_back("Up");
        for (int column = key % perRow; column < target % perRow; ++column) presses.push_back("Right");
        for (int column = key % perRow; column > target % perRow; --column) presses.push_back("Left");
        presses.push_back("Return");
        key = target;
    }
    return presses;
}

} // namespace e2e
