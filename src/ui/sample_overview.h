// The sample panel: the waveform of the sample in use, and on a granular oscillator's page the
// grain region and scan position over it.
#pragma once

// Draws the panel at (32, 490, 960 x 109). The sample is bank slot 0 on the SAMPLE page and the
// oscillator's `bank` slot on OSC pages. The 460 columns are recomputed only when the slot
// changes or `waveformDirty` is set; other frames only draw them.
void drawSampleOverview();
