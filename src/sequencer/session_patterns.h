// The patterns of the three tracks kept across a restart: written when the program ends, read
// when it starts, so a pattern typed on the ROLL page is never lost by quitting.
#pragma once

#include <string>

// Track 0's is quick slot 0, "pattern.zanto"; tracks 1 and 2 have files of their own.
std::string sessionPatternPath(int track);

// Reads each track's file that is valid into its roll (the master's sets `exportBars`), and the
// pattern name from "pattern.zanto.name". Call before the audio output opens.
void readSessionPatterns();
// Writes the three rolls and the pattern name. Call after the audio output closed. False when a
// file could not be written (the previous one stays).
bool writeSessionPatterns();
