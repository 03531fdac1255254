// The signal view under the parameter rows: a 960 x 109 panel at (32, 490) that shows what the
// current page shapes (LFO, envelopes, drawn points, wavetable frames, sample) or else the output.
#pragma once

#include <string>

// The panel's title row: its title from the left edge, the oscillator's file line from the right.
constexpr int signalTitleY = 498;
constexpr int signalTitleLeft = 52;
constexpr int signalTitleRight = 972;

// Title of the LFO view for the selected LFO of the edited sound.
std::string lfoViewTitle();
// The selected LFO at phase 0..1, as the view draws it (-1..1).
float lfoViewValue(float phase);
// Frame of the oscillator's table that its `position` is nearest to (0..7).
int nearestWavetableFrame(float position);

void drawSignalView();
