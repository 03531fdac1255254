// The SCOPE page: both output channels over a chosen window, with display gain and freeze.
#pragma once

#include <array>
#include <string>

// Display gains chosen by `scopeGain` (0..4), shared with the signal view's small oscilloscope.
constexpr std::array<float, 5> scopeGains = {1, 2, 4, 8, 16};

// The gain `scopeGain` selects; an index outside the table reads as its nearest end.
float selectedScopeGain();
// Frames on screen for `scopeWindow`: 256, 512, 1024 or 2048.
int scopeWindowFrames();
// "512 SAMPLES   GAIN X2.000000   LIVE" for the current settings.
std::string scopeCaption();

// Copies the trace from the ring under the audio lock unless frozen, then draws panel, grid,
// traces and caption.
void drawScope();
