/*
 * Puts microphone takes ahead of all other input: whileRecording claims every action, releases
 * included, while captureDevice is set, and only when it does not claim one does startsTake look
 * at the press. startsTake sets recordForNoise before calling startRecording, and it ignores
 * releases and every page but NOISE and SAMPLE.
 */
#include "ui/record_input.h"

#include "shell/app.h"
#include "shell/microphone.h"
#include "ui/buttons.h"

namespace {

bool whileRecording(int action, bool down) {
    if (!captureDevice) return false;
    if (!down) return true;
    if (action == aAction || action == bAction || action == recordAction) {
        stopRecording(true);
    } else if (action == menuAction) {
        stopRecording(false);
        running = false;
    }
    return true;
}

bool startsTake(int action, bool down) {
    if (!down) return false;
    const bool noise = page == noisePage && (action == recordAction || action == l2Action);
    // With a browser open, A belongs to the browser's file list whatever row the page was on.
    const bool sample =
        page == samplePage && (action == recordAction || (action == aAction && row == recordRow && !browser));
    if (!noise && !sample) return false;
    recordForNoise = noise;
    startRecording();
    return true;
}

} // namespace

bool recordInput(int action, bool down) { return whileRecording(action, down) || startsTake(action, down); }
