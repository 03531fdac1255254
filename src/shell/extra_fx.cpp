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
    float frame[2] = {left, right};
    process(frame, 1, s, sampleRate);
    left = frame[0];
    right = frame[1];
}

void TapeProcessor::process(float* stereo, int frames, const TapeSettings& s, int sampleRate) {
    if (s.mix <= 0) return;
    const float wowStep = 2.953097f / sampleRate;
    const float flutterStep = 38.32743f / sampleRate;
    const float g = 1 + 5 * s.saturation;
    const float root = std::sqrt(g);
    const float c = 0.025f + 0.57f * s.tone * s.tone;
    // The running state stays in registers over the block; the rings are written as we go.
    float wow = wowPhase, flutter = flutterPhase;
    std::array<float, 2> lows = low;
    std::uint32_t random = noise;
    unsigned at = write;
    for (int frame = 0; frame < frames; ++frame) {
        // About 8 ms of base delay, swung slowly (wow, 0.47 Hz) and quickly (flutter, 6.1 Hz).
        const float d = 400 + 280 * s.wow * std::sin(wow) + 36 * s.flutter * std::sin(flutter);
        wow += wowStep;
        if (wow >= twoPi) wow -= twoPi;
        flutter += flutterStep;
        if (flutter >= twoPi) flutter -= twoPi;
        // The delay stays within 400 +- 316 frames, so the read position is always inside the ring;
        // clamping only guards against settings outside the editor's ranges.
        const float p = static_cast<float>(at + 2048) - (d >= 1 ? std::min(d, 2046.0f) : 1.0f);
        const unsigned i = static_cast<unsigned>(p);
        const float f = p - static_cast<float>(i);
        for (int ch = 0; ch < 2; ++ch) {
            float& x = stereo[2 * frame + ch];
            auto& ring = delay[static_cast<std::size_t>(ch)];
            ring[at] = std::tanh(g * x) / root;
            const float r = ring[i & ringMask] * (1 - f) + ring[(i + 1) & ringMask] * f;
            float& l = lows[static_cast<std::size_t>(ch)];
            l += c * (r - l);
            random = random * 1664525u + 1013904223u;
            const float n = static_cast<float>(random >> 16) / 32768.0f - 1;
            x = x + s.mix * (l + s.hiss * n * 0.025f - x);
        }
        at = (at + 1) & ringMask;
    }
    wowPhase = wow;
    flutterPhase = flutter;
    low = lows;
    noise = random;
    write = at;
}

void ExtraProcessor::tick(float& left, float& right, const ExtraEffects& s, float sampleRate) {
    float frame[2] = {left, right};
    process(frame, 1, s, sampleRate);
    left = frame[0];
    right = frame[1];
}

void ExtraProcessor::process(float* stereo, int frames, const ExtraEffects& s, float sampleRate) {
    const float tremoloStep = s.speed / sampleRate;
    // The running state stays in registers over the block.
    float held[2] = {heldLeft, heldRight};
    int wait = remaining;
    float turn = phase;
    for (int frame = 0; frame < frames; ++frame) {
        float& left = stereo[2 * frame];
        float& right = stereo[2 * frame + 1];
        if (s.crusher > 0) {
            if (wait <= 0) {
                // Beyond 24 bits a float has nothing left to quantise; the clamp also keeps q finite.
                const int depth = static_cast<int>(std::clamp(s.bits - 1, 0.0f, 24.0f));
                const float q = std::exp2(static_cast<float>(depth));
                // std::round rounds halves away from zero.
                held[0] = std::round(std::clamp(left, -1.0f, 1.0f) * q) / q;
                held[1] = std::round(std::clamp(right, -1.0f, 1.0f) * q) / q;
                wait = static_cast<int>(s.hold);
            }
            --wait;
            left += (held[0] - left) * s.crusher;
            right += (held[1] - right) * s.crusher;
        }
        if (s.tremolo > 0) {
            const float gain = 1 - s.tremolo * (0.5f - 0.5f * std::sin(twoPi * turn));
            left *= gain;
            right *= gain;
            turn += tremoloStep;
            if (turn >= 1) turn -= 1;
        }
        if (s.width != 1) {
            const float mid = (left + right) / 2;
            const float side = (left - right) / 2 * s.width;
            left = mid + side;
            right = mid - side;
        }
    }
    heldLeft = held[0];
    heldRight = held[1];
    remaining = wait;
    phase = turn;
}
