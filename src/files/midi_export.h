// The ROLL page's MIDI export: the selected track's pattern, looped or cut to the export length,
// as a new numbered file in "Exports/".
#pragma once

#include <string>

// Writes "Exports/Pattern-<slot + 1>-<k>.mid" with the first k (1..999) whose name is free; the
// name is claimed atomically, so two exports never write the same file. Reports on the status line.
void exportMidiPattern(int patternSlot);
