// The MIX page body: the four strips' level, pan, mute and solo with the selected cell, and the XY
// pad with its state, the live or recorded position and the corner gains.
#pragma once

#include "sequencer/song.h"

#include <string>

// The page's two help lines, which the frame draws in its usual place.
constexpr const char* mixFirstHint = "D-PAD CELL   A/Y CHANGE   X RESET CELL   START PLAY/STOP";
constexpr const char* mixSecondHint = "B XY ON/OFF   L2 RECORD XY   R2 CLEAR XY (STOPPED)";

// What a cell shows: the level as a whole percentage ("105%"), the pan as hundredths cut toward
// zero ("-35"), mute and solo as "ON" or "OFF".
std::string mixCellText(const TrackMix& strip, int column);

// The body between the tabs and the meter. Takes the audio lock to read where the pad is.
void drawTrackMixer();
