/*
 * Turns stored stick positions into sound edits: the event side records the axes, and each
 * applySticks() pass moves the cutoff and an oscillator's position in proportion to the
 * deflection, so a held stick sweeps at a steady rate.
 */
#include "shell/sticks.h"

#include "shell/app.h"
#include "shell/tracks.h"

#include <vora/preset.h>

#include <algorithm>
#include <cmath>

float leftStickX = 0;
float rightStickX = 0;
float rightStickY = 0;

namespace {
// Sticks rarely rest exactly at zero; below this they count as centred.
constexpr float deadZone = 0.18f;
} // namespace

void storeStickAxis(int axis, int value) {
    // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1.
    const float v = static_cast<float>(value) / 32768.0f;
    if (axis == 0) leftStickX = v;
    else if (axis == 3) rightStickX = v;
    else if (axis == 4) rightStickY = v;
}

void resetSticks() { leftStickX = rightStickX = rightStickY = 0; }

bool applySticks() {
    if (page == mixPage) return false;
    vora::Preset& sound = editorPatch();
    bool changed = false;
    if (std::fabs(leftStickX) > deadZone) {
        // Multiplicative, so the sweep is even in octaves: full deflection gives exp(0.03), about
        // 1.03 per pass, so 1000 Hz becomes about 1030 Hz.
        sound.cutoff = std::clamp(sound.cutoff * std::exp(0.03f * leftStickX), 40.0f, 18000.0f);
        changed = true;
    }
    if (std::fabs(rightStickX) > deadZone) {
        // On the first three pages this is the page's own oscillator, elsewhere oscillator 1.
        vora::HybridOscillator& osc = sound.osc[page < 3 ? page : 1];
        // Full deflection crosses the whole 0..1 range in 125 passes.
        osc.position = std::clamp(osc.position + 0.008f * rightStickX, 0.0f, 1.0f);
        changed = true;
    }
    if (changed) apply();
    return changed;
}
