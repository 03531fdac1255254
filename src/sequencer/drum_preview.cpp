/*
 * Plays one WAV file once as an audition, mixed into the live output. startDrumPreview and
 * stopDrumPreview change the shared sample and cursor under the playback lock. mixDrumPreview runs
 * with the lock already held and moves the cursor through the sample.
 */
#include "sequencer/drum_preview.h"

#include "sequencer/drum_sample_file.h"
#include "shell/audio.h"

#include <utility>

DrumSample drumPreview;
double drumPreviewCursor = 0;

namespace {

constexpr float previewLevel = 0.55f;
constexpr double outputRate = 48000;

} // namespace

bool startDrumPreview(std::string_view name) {
    DrumSample sample;
    // A rate of zero would make the mixer's step zero, so the cursor would never reach the end.
    if (!readDrumSample(name, sample) || sample.rate == 0) return false;
    lockPlayback();
    std::swap(drumPreview, sample);
    drumPreviewCursor = 0;
    unlockPlayback();
    // The previous audition's samples leave with `sample`, outside the lock.
    return true;
}

void stopDrumPreview() {
    lockPlayback();
    // Moving the cursor to the end stops the mixing without freeing the sample while the lock is
    // held.
    drumPreviewCursor = static_cast<double>(drumPreview.pcm.size());
    unlockPlayback();
}

void mixDrumPreview(float* stereo, int frames) {
    const double length = static_cast<double>(drumPreview.pcm.size());
    // Source frames per output frame: a 44.1 kHz file steps 0.91875 frames each output frame.
    const double step = drumPreview.rate / outputRate;
    for (int i = 0; i < frames && drumPreviewCursor < length; ++i) {
        const float value = interpolatedDrumSample(drumPreview, drumPreviewCursor) * previewLevel;
        stereo[2 * i] += value;
        stereo[2 * i + 1] += value;
        drumPreviewCursor += step;
    }
}
