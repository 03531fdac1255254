#include "shell/extra_fx.h"

#include <algorithm>
#include <cmath>

TapeSettings tape;
TapeSettings previewTapeSettings;
TapeProcessor tapeProcessor;
TapeProcessor presetPreviewTape;
ExtraEffects extraFx;
ExtraProcessor extraProcessor;

namespace {
constexpr float twoPi = 6.28318531f;
constexpr unsigned ringMask = 2047;
} // namespace

void TapeProcessor::tick(float& left, float& right, const TapeSettings& s, int sampleRate) {
    if (s.mix <= 0) return;
    // About 8 ms of base delay, swung slowly (wow, 0.47 Hz) and quickly (flutter, 6.1 Hz).
    const float d = 400 + 280 * s.wow * std::sin(wowPhase) + 36 * s.flutter * std::sin(flutterPhase);
    wowPhase += 2.953097f / sampleRate;
    if (wowPhase >= twoPi) wowPhase -= twoPi;
    flutterPhase += 38.32743f / sampleRate;
    if (flutterPhase >= twoPi) flutterPhase -= twoPi;
    const float g = 1 + 5 * s.saturation;
    const float c = 0.025f + 0.57f * s.tone * s.tone;
    // The delay stays within 400 +- 316 frames, so the read position is always inside the ring;
    // clamping only guards against settings outside the editor's ranges.
    const float p = static_cast<float>(write + 2048) - (d >= 1 ? std::min(d, 2046.0f) : 1.0f);
    const unsigned i = static_cast<unsigned>(p);
    const float f = p - static_cast<float>(i);
    float* channels[2] = {&left, &right};
    for (int ch = 0; ch < 2; ++ch) {
        float& x = *channels[ch];
        auto& ring = delay[ch];
        ring[write] = std::tanh(g * x) / std::sqrt(g);
        const float r = ring[i & ringMask] * (1 - f) + ring[(i + 1) & ringMask] * f;
        low[ch] += c * (r - low[ch]);
        noise = noise * 1664525u + 1013904223u;
        const float n = static_cast<float>(noise >> 16) / 32768.0f - 1;
        x = x + s.mix * (low[ch] + s.hiss * n * 0.025f - x);
    }
    write = (write + 1) & ringMask;
}

void ExtraProcessor::tick(float& left, float& right, const ExtraEffects& s, float sampleRate) {
    if (s.crusher > 0) {
        if (remaining <= 0) {
            // Beyond 24 bits a float has nothing left to quantise; the clamp also keeps q finite.
            const int depth = static_cast<int>(std::clamp(s.bits - 1, 0.0f, 24.0f));
            const float q = std::exp2(static_cast<float>(depth));
            // std::round rounds halves away from zero.
            heldLeft = std::round(std::clamp(left, -1.0f, 1.0f) * q) / q;
            heldRight = std::round(std::clamp(right, -1.0f, 1.0f) * q) / q;
            remaining = static_cast<int>(s.hold);
        }
        --remaining;
        left += (heldLeft - left) * s.crusher;
        right += (heldRight - right) * s.crusher;
    }
    if (s.tremolo > 0) {
        const float gain = 1 - s.tremolo * (0.5f - 0.5f * std::sin(twoPi * phase));
        left *= gain;
        right *= gain;
        phase += s.speed / sampleRate;
        if (phase >= 1) phase -= 1;
    }
    if (s.width != 1) {
        const float mid = (left + right) / 2;
        const float side = (left - right) / 2 * s.width;
        left = mid + side;
        right = mid - side;
    }
}
