// The names of patterns: the name of the pattern in the editor, the name being typed on the name
// keyboard, and saving the edited pattern under a name in "Patterns/".
#pragma once

#include <string>

extern std::string currentPatternName; // shown on the ROLL page, stored beside song pattern slots
extern std::string patternDraft;       // the name being typed, at most maxPatternNameLength

// Saves the edited pattern as "Patterns/" + the draft + ".zanto". An existing name is never
// overwritten: the first free numbered name (name-2, name-3, ...) is claimed instead. On success
// the pattern takes the name and naming ends; on failure naming stays open with the reason.
void saveNamedPattern();

// SAVE on the name keyboard: saves the pattern or the project being named.
void commitName();
