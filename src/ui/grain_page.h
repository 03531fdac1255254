// The GRAIN GEN page: the selected track's generator settings, its own buttons (PLAY, step
// editing, the loop preview, the copy into the roll) and the panel of its last 16 steps.
#pragma once

#include "ui/controls.h"

#include <SDL.h>

#include <string>
#include <vector>

// Where the phrase panel draws, for the pages' drawing tests.
constexpr int grainTextX = 44;
constexpr int grainHeadingY = 496;
constexpr int grainInfoY = 578;

// Rows of the page: PLAY, ROOT MIDI, SCALE, OCTAVES, RATE, PROBABILITY, GATE PERCENT, STEP SPREAD,
// SEED. Stepping them needs the audio lock, as every row edit does.
std::vector<Control> grainControls();

// The page's buttons ahead of R2 recall: B edit mode, the step editing keys in edit mode, X copy,
// Y preview, PLAY on row 0. L1, R1 and START end edit mode and the preview but are not consumed.
// True when the action was consumed.
bool grainGenRule(int action, bool down);

// Stops the phrase preview and ends step editing: what leaving the page does, whichever way.
void leaveGrainPage();

// Note name and octave as the cells show them: MIDI 60 is "C4", 61 "C#4".
std::string grainNoteName(int note);

// The cell of phrase step `index` (0..15) in the panel.
SDL_Rect grainHistoryCell(int index);

// The panel under the rows: heading, the 16 remembered steps, and the selected step in edit mode.
void drawGrainHistory();
