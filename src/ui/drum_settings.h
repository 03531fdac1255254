// The settings list of the DRUMS page: thirteen rows, each a text and a left/right change.
#pragma once

#include <string>

constexpr int drumSettingRows = 13;

// What row `row` shows, for the current pattern, part and page state.
std::string drumSettingText(int row);

// Left (-1) or right (+1) on row `row`. Call it inside the audio lock: it changes the pattern.
void changeDrumSetting(int row, int step);
