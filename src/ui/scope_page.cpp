#include "ui/scope_page.h"

#include "shell/audio.h"
#include "ui/buttons.h"
#include "ui/palette.h"
#include "ui/text.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int points = 448; // two pixels apart across the 896-pixel trace area
constexpr int ringSize = 2048;
constexpr int traceLeft = 64;
constexpr int leftCentre = 271;
constexpr int rightCentre = 475;
constexpr float traceHeight = 90; // pixels from the centre line to full scale

// The last capture per channel; while frozen it is drawn again unchanged.
std::array<std::array<float, points>, 2> capture{};

// Spreads `window` frames ending at the ring's write position over the 448 points.
void captureRing(int window) {
    const int end = static_cast<int>(scopeWrite % ringSize);
    for (int i = 0; i < points; ++i) {
        const int index = (end + ringSize - window + i * window / points) % ringSize;
        for (int c = 0; c < 2; ++c)
            capture[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                scopeRing[static_cast<std::size_t>(c)][static_cast<std::size_t>(index)];
    }
}

int traceY(int centre, float sample, float gain) {
    float v = sample * gain;
    v = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    return static_cast<int>(static_cast<float>(centre) - v * traceHeight);
}

void drawTrace(const std::array<float, points>& values, int centre, SDL_Color colour, float gain) {
    for (int i = 0; i + 1 < points; ++i)
        line(traceLeft + 2 * i, traceY(centre, values[static_cast<std::size_t>(i)], gain),
             traceLeft + 2 * i + 2, traceY(centre, values[static_cast<std::size_t>(i) + 1], gain), colour);
}

void channelLabel(int y, const std::string& text, SDL_Color colour) {
    panel(66, y, static_cast<int>(text.size()) * glyphWidth + 4, glyphHeight, palette::panels.r,
          palette::panels.g, palette::panels.b);
    drawText(68, y, text, 1, colour);
}

} // namespace

float selectedScopeGain() {
    return scopeGains[static_cast<std::size_t>(
        std::clamp(scopeGain, 0, static_cast<int>(scopeGains.size()) - 1))];
}

int scopeWindowFrames() { return 256 << std::clamp(scopeWindow, 0, 3); }

std::string scopeCaption() {
    return std::to_string(scopeWindowFrames()) + " SAMPLES   GAIN X" + std::to_string(selectedScopeGain()) +
           "   " + (scopeFrozen ? "FROZEN" : "LIVE");
}

void drawScope() {
    if (!scopeFrozen) {
        lockPlayback();
        captureRing(scopeWindowFrames());
        unlockPlayback();
    }
    panel(32, 148, 960, 442, palette::panels.r, palette::panels.g, palette::panels.b);
    for (int k = 0; k <= 8; ++k) panel(traceLeft + 112 * k, 162, 1, 411, 42, 61, 74);
    panel(traceLeft, leftCentre, 897, 1, 60, 80, 94);
    panel(traceLeft, rightCentre, 897, 1, 60, 80, 94);
    const float gain = selectedScopeGain();
    drawTrace(capture[0], leftCentre, palette::statusText, gain);
    drawTrace(capture[1], rightCentre, palette::accent, gain);
    // On a patch of the panel, after the traces, so that a full-scale trace never runs through
    // the words that tell the channels apart.
    channelLabel(174, "LEFT", palette::statusText);
    channelLabel(378, "RIGHT", palette::accent);
    drawText(32, 624, scopeCaption(), 1, palette::secondary);
}
