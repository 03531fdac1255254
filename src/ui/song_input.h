// The SONG page's buttons: a cursor over the four tracks and 64 bars of the arrangement, the
// cell menu that picks a cell's pattern and sound, copy and paste, move mode, the song length,
// and the dispatcher's rules that belong to the page (START, the export key, L2/R2, R2).
#pragma once

#include <string>

extern int songTrack;     // 0..3, 3 = the drums
extern int songCursor;    // bar 0..63
extern bool songMove;     // left/right carry the cell along with the cursor
extern bool songCellMenu; // the cell menu covers the page
extern int cellField;     // 0 = pattern, 1 = preset, 2 = delete

// What X copied and Y pastes.
extern bool clipboardReady;
extern int clipboardPattern;
extern int clipboardPreset;
extern bool clipboardDrums; // copied from the drum track: pastes only there

// What the cell under the cursor refers to, as the cell menu shows it.
extern std::string cellPatternName;
extern std::string cellPresetName;
extern int cellPatternBars; // bars of the stored pattern it names; 1 when it cannot be read

constexpr int patternField = 0;
constexpr int presetField = 1;
constexpr int deleteField = 2;

// Every page global back to its start value.
void resetSongPage();

// One press on the SONG page (no browser), with the audio lock held. Cell changes are refused
// while the transport plays. False for what the frame does itself: L1/R1, MENU and START.
bool songInput(int action);

// Reads the names of the cell under the cursor from the stored files. Without the audio lock.
void refreshCellNames();

// What a SONG page press left to do once the audio lock is released: reading the cell names it
// asked for, and growing the song over the pattern a paste placed, which needs that pattern's
// length from its file. The dispatcher calls it after every `button()`.
void finishSongInput();

// L2/R2 with the cell menu open on a synth track pick PATTERN/PRESET. True when it was taken.
bool songTriggerRule(int action);

// The XY editor and the cell menu keep R2 for themselves instead of it becoming recall.
bool songKeepsR2();

// START plays or stops the transport (a stopped one switches the song on first); the export key,
// and L2 without the cell menu or XY editor, export the song. True when it was taken.
bool songCommandRule(int action, bool down);
