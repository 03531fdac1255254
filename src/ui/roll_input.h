// The dispatcher's rules for the ROLL page, each a step of the ordered dispatch in input.cpp:
// the menu trigger, the song pattern slots, and the page commands that must not reach the
// generic handler (recording, transport, naming, export and browser commands).
#pragma once

// L2 / R2 (a press, no browser, no name entry): L2 closes the menu, R2 opens it, except that R2
// with the menu closed in Slot mode is left to load the slot. True when it was taken.
bool rollTriggerRule(int action);

// The roll menu keeps R2 to itself: it is not turned into recall while the menu is open.
bool rollKeepsR2();

// Slot mode with the menu closed: SELECT saves the pattern into the song pattern slot, recall
// loads it. Files are read and written outside the audio lock.
bool rollSlotRule(int action, bool down);

// The ROLL page's own commands with no browser open: A in the MIDI and export modes, export,
// X records, START plays or stops, recall opens the pattern browser, SELECT names the pattern.
bool rollCommandRule(int action, bool down);
