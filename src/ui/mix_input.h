// The MIX page's buttons: the selected cell of the four-strip mixer, XY blending on and off, the
// pad's recording and clearing, START, and the right stick that plays the pad.
#pragma once

extern int mixTrack;  // selected strip 0..3: synth tracks 1-3, then the drums
extern int mixColumn; // selected column: 0 level, 1 pan, 2 mute, 3 solo

// Which column is which.
constexpr int mixLevelColumn = 0;
constexpr int mixPanColumn = 1;
constexpr int mixMuteColumn = 2;
constexpr int mixSoloColumn = 3;
constexpr int mixColumns = 4;

// The selection back to its start value.
void resetMixPage();

// One press on the MIX page; called with the audio lock held. True when the page used it: the
// d-pad, A, B, X, Y and R2. L1/R1 go on to page turning; START and L2 are taken earlier, outside
// the lock, by mixCommandRule.
bool mixerInput(int action);

// The generic handler's MIX step: a Y release is ignored, a press without a browser goes to
// mixerInput. True when the handler should stop there.
bool mixPageButton(int action, bool down);

// START (the shared transport) and L2 (recording the pad) on the MIX page without a browser.
// Called without the audio lock. True when taken.
bool mixCommandRule(int action, bool down);

// After a right-stick axis (3 or 4) moved: on the MIX page, with XY blending on and no browser,
// a stick beyond its dead zone sets the live pad position. Takes the audio lock itself.
void moveXYPadWithStick(int axis);
