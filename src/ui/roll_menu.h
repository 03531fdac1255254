// The roll menu: 13 rows over the ROLL page for loading, saving, tempo, length, grid, count-in,
// exports, recording and the track choice.
#pragma once

#include <array>
#include <string>

struct RollMenuItem {
    const char* label;
    std::string (*value)();               // shown at the right of the row; null where none
    void (*change)(int action, int step); // left (-1) / right (+1), under the audio lock; null = none
    void (*open)();                       // A; null = nothing
};

constexpr int rollMenuRowCount = 13;
extern const std::array<RollMenuItem, rollMenuRowCount> rollItems;

// One button while the menu is open on the ROLL page (no browser, no name entry): up/down pick a
// row with wrap-around, left/right change it, A opens it, B closes the menu, MENU quits, every
// other press is ignored. False when the menu does not take the button (it is closed, or a
// release). Call without the audio lock: the rows take it themselves.
bool rollMenuInput(int action, bool down);

// The menu panel with its footer and the status line.
void drawRollMenu();
