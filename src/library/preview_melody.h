// The clock of the sound preview: eight melody notes on the preview engine, one every 9000
// frames. The audio callback advances it; while it runs, a chunk renders only the preview.
#pragma once

namespace vora {
class Synth;
}

constexpr int previewNoteFrames = 9000;
constexpr int previewFramesTotal = 90000; // after the eighth note's release, two steps of its tail
constexpr float previewMelodyVelocity = 0.74f;
constexpr int previewMelodyChannel = 0;

struct PreviewMelody {
    int previewFrames = 0;      // frames until the next melody step
    int previewIndex = 0;       // next melody note
    int previewRemaining = 0;   // frames of preview left; 0 = no preview
    int previewNoteNumber = -1; // the sounding note, -1 = none

    bool playing() const { return previewRemaining >= 1; }
    // At the head of a chunk: plays the melody step that is due on `engine` and returns how far
    // (1..limit) the chunk may reach before the next step or the end. Only while playing.
    int tick(vora::Synth* engine, int limit);
    // Counts `frames` rendered frames off both counters.
    void elapse(int frames);
    // Back to no preview; the caller silences the engine.
    void clear() { *this = PreviewMelody{}; }
};

// The live preview clock of the sound browser.
extern PreviewMelody presetMelody;
