/*
 * Runs the preview melody clock: tick starts any due note and bounds the chunk, then elapse counts
 * the rendered frames off both counters.
 */
#include "library/preview_melody.h"

#include "library/sound_library.h"

#include <vora/synth.h>

#include <algorithm>

PreviewMelody presetMelody;

// The sounding note is released before the next one starts. After the eighth note the step still
// restarts its 9000-frame wait, letting the tail ring until previewRemaining reaches zero. The
// result is never below 1.
int PreviewMelody::tick(vora::Synth* engine, int limit) {
    if (previewFrames == 0) {
        if (engine && previewNoteNumber >= 0) engine->noteOff(previewNoteNumber, previewMelodyChannel);
        previewNoteNumber = -1;
        if (previewIndex < static_cast<int>(previewMelody.size())) {
            previewNoteNumber = previewMelody[static_cast<std::size_t>(previewIndex++)];
            if (engine) engine->noteOn(previewNoteNumber, previewMelodyVelocity, previewMelodyChannel);
        }
        previewFrames = previewNoteFrames;
    }
    return std::max(1, std::min({limit, previewFrames, previewRemaining}));
}

void PreviewMelody::elapse(int frames) {
    previewFrames = std::max(0, previewFrames - frames);
    previewRemaining = std::max(0, previewRemaining - frames);
}
