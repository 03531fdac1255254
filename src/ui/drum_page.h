// The DRUMS page: the step grid of the live drum pattern (eight parts x the steps of its grid)
// and the settings list (kit, factory beat, user slot, the selected part's sound, master level,
// sample kit, resolution and length), with the drawing of both.
#pragma once

extern int drumTrack;     // selected part 0..7
extern int drumCursor;    // selected step of the current grid
extern int drumRow;       // selected settings row 0..12
extern bool drumSettings; // the settings list is shown instead of the grid
extern int drumFactory;   // factory beat 0..5 that A on its row loads

// Settings rows the dispatcher acts on itself before the page sees the button.
constexpr int drumSlotRow = 2;       // A recalls the user slot
constexpr int drumSampleKitRow = 10; // A loads the built-in sample kit

// Every page global back to its start value.
void resetDrumPage();

// The page's buttons; called inside the audio lock, presses only. True for the d-pad, A, B, Y
// and START (which the dispatcher has already acted on), false for the rest.
bool drumInput(int action);

// The page body with its help lines and status line.
void drawDrums();
