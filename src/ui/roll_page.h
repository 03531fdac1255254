// The ROLL page: a cursor over 12 pitches x 16 grid steps of the selected track's pattern, the
// twelve edit modes chosen with B, and the drawing of the page.
#pragma once

#include "sequencer/piano_roll.h"

#include <array>
#include <string>

enum class RollEdit {
    Grid,
    Move,
    Length,
    Velocity,
    Tempo,
    Slot,
    Resolution,
    CountIn,
    Bars,
    Export,
    MidiImport,
    MidiExport,
};
constexpr int rollEditCount = 12;
extern const std::array<const char*, rollEditCount> rollEditNames;

extern int rollStep;      // cursor tick
extern int rollPitch;     // cursor pitch
extern int previewPitch;  // pitch sounding while Y is held; -1 = none
extern RollEdit rollEdit; // what the d-pad and A do
extern int patternSlot;   // 0..7: the song pattern slot of the Slot mode
extern bool rollMenu;     // the roll menu covers the page
extern int menuRow;       // 0..12: the selected row of the roll menu

// Every page global back to its start value.
void resetRollPage();

// The page's buttons; called inside the audio lock. False when the caller goes on with its own
// handling of the button (L1/R1 turn the page, MENU quits), true when the page took it.
bool editRoll(int action, bool down);

// Y released anywhere: the note the page is previewing stops.
void releaseRollPreview();

// After another synth track was selected: the cursor goes to the start of its pattern and
// exports take that pattern's length.
void followSelectedTrack();

// The page body with its help lines and status line: the name keyboard while a pattern is named,
// else the menu while it is open, else the roll of the selected track.
void drawRollPage();
void drawRoll(const PianoRoll& pattern);

// The two help lines under the roll for the current edit mode.
std::string rollFirstHint();
std::string rollSecondHint();
