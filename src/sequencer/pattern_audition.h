// Entries of the pattern browser: decoding one into a pattern, and auditioning it on the selected
// track while the transport holds still.
#pragma once

#include "sequencer/piano_roll.h"

#include <string>

// Loads the browser entry `selected` into `pattern`: "Saved/" + file name reads from
// "Patterns/", "Slot " + n + ".zanto" (n = 1..8) reads quick slot n - 1, and any other entry is
// a Standard MIDI File below "MIDI/" (the user's, or "Factory/" + genre + "/" + name).
// `ignored` receives the number of notes an import had to drop. False (and `pattern` untouched)
// when the entry does not decode.
bool decodePattern(const std::string& selected, PianoRoll& pattern, int& ignored);

// Y in the pattern browser: stops a running audition, or starts auditioning `selected`.
void previewPattern(const std::string& selected);
