// The master chain's processors: tape (wow, flutter, saturation, tone, hiss) and the extra
// effects (bit-crusher with sample-and-hold, tremolo, stereo width).
#pragma once

#include <array>
#include <cstdint>

struct TapeSettings {
    float mix = 0; // 0 bypasses the processor entirely
    float saturation = 0.28f;
    float tone = 0.55f;
    float wow = 0.18f;
    float flutter = 0.10f;
    float hiss = 0;
};

struct TapeProcessor {
    std::array<std::array<float, 2048>, 2> delay{}; // one ring per channel
    std::array<float, 2> low{};                     // tone low-pass state per channel
    unsigned write = 0;
    float wowPhase = 0;     // radians
    float flutterPhase = 0; // radians
    std::uint32_t noise = 1;

    void tick(float& left, float& right, const TapeSettings& settings, int sampleRate);
    // tick() over `frames` interleaved stereo frames, in place.
    void process(float* stereo, int frames, const TapeSettings& settings, int sampleRate);
};

struct ExtraEffects {
    float crusher = 0; // wet amount of the bit-crusher, 0 = off
    float bits = 8;
    float hold = 4; // frames each crushed value is held
    float tremolo = 0;
    float speed = 4; // tremolo rate in Hz
    float width = 1; // stereo width, 1 = unchanged
};

struct ExtraProcessor {
    float phase = 0;
    float heldLeft = 0;
    float heldRight = 0;
    int remaining = 0;

    void tick(float& left, float& right, const ExtraEffects& settings, float sampleRate);
    // tick() over `frames` interleaved stereo frames, in place.
    void process(float* stereo, int frames, const ExtraEffects& settings, float sampleRate);
};

extern TapeSettings tape;
extern TapeSettings previewTapeSettings;
extern TapeProcessor tapeProcessor;
extern TapeProcessor presetPreviewTape;
extern ExtraEffects extraFx;
extern ExtraProcessor extraProcessor;
