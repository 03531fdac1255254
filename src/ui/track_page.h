// The TRACK page: which of the three synth tracks the editor pages show.
#pragma once

// The page's hint. The frame shows it as the page's first help line (at y 648): drawn at y 632 it
// would cover that line and touch the output meter.
constexpr const char* trackPageHint = "UP/DOWN SELECT   A OPEN OSC 1   L1/R1 PAGE";

// Title and the three track boxes, the selected one highlighted.
void drawTrackSelect();
