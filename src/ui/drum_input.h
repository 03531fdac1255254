// The dispatcher's rules for the DRUMS page, each a step of the ordered dispatch in input.cpp:
// the sample kit and the user slots, whose files are read and written outside the audio lock,
// the L2/R2 view switch, and START.
#pragma once

// A press of A with the settings shown on the sample-kit row: the built-in kit is read, then
// swapped in under the lock. True when it was taken.
bool drumKitRule(int action, bool down);

// L2 shows the step grid, R2 the settings. True when it was taken.
bool drumTriggerRule(int action);

// A with the settings shown on the user-slot row recalls the slot: the action to dispatch.
int drumRecallAlias(int action, bool down);

// START plays or stops the transport (a stopped one unmutes the drums first), SELECT saves the
// user slot with its ".name" file, recall loads it, X names the browser still to come.
bool drumCommandRule(int action, bool down);
