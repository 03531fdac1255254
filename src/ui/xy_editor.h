// The XY automation editor over the SONG page: the recorded pad motion as two lanes (x and y)
// against song time, with a point mode that selects, nudges, moves and deletes points and an
// insert mode that places new ones on the curve.
#pragma once

#include <array>

extern bool xyEditor;    // the editor covers the SONG page
extern bool xyEditY;     // up/down change the point's y instead of x
extern int xyPointIndex; // selected point
extern int xyCursor;     // insert cursor, a song tick
extern int xyZoom;       // 0..3, index into xyZoomBars
extern bool xyPlaceMode; // insert mode

constexpr int xyGraphX = 52;
constexpr int xyGraphWidth = 920;
constexpr int xyGraphHeight = 132;
constexpr std::array<int, 4> xyZoomBars = {64, 16, 4, 1}; // bars visible per zoom level

// Every editor global back to its start value.
void resetXYEditor();

// Opens the editor in point mode with the insert cursor at a song tick.
void openXYEditor(int cursorTick);

// One press while the editor is open, with the audio lock held. Point edits are refused while
// the transport plays. False for L1, R1, START and MENU, which the frame handles.
bool editXYAutomation(int action);

// The editor body with its help lines and status line.
void drawXYAutomation();
