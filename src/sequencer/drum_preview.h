// The drum browser's audition: a WAV plays once on top of everything, unpanned and untuned, so a
// sound can be judged before it replaces a part's sample. Only the live output hears it.
#pragma once

#include "sequencer/drum_engine.h"

#include <string_view>

extern DrumSample drumPreview;   // the file being auditioned
extern double drumPreviewCursor; // frames into it; at or past its end nothing plays

// Reads `name` below "DrumSamples/" outside the audio lock and starts it from the beginning.
// False (and the running audition untouched) when it cannot be read.
bool startDrumPreview(std::string_view name);
// Ends the audition at once.
void stopDrumPreview();

// Adds the audition to `frames` frames of interleaved stereo at 48 kHz. Audio lock held.
void mixDrumPreview(float* stereo, int frames);
