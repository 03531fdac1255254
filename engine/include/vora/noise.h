// The noise source of a voice: white, pink or brown noise, or a looping sample from the granular
// bank, through a one-pole tone low-pass and a 20 Hz DC blocker.
#pragma once

#include <vora/granular_bank.h>
#include <vora/synth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vora {

// Values of `noiseColor`; any other value plays white noise.
inline constexpr unsigned whiteNoise = 0, pinkNoise = 1, brownNoise = 2, sampleNoise = 3;

struct NoiseState {
    static constexpr unsigned noBank = ~0u;

    std::uint32_t seed = 1;
    bool initialized = false; // reset for this note (the voice's first noise sample)
    unsigned bank = noBank;   // slot the sample cursor belongs to
    float cursor = 0;         // sample read position in frames
    float position = -1;      // start position the cursor was anchored at; -1 = none
    float low = 0;            // tone low-pass state
    float dc = 0;             // DC blocker state
    float brown = 0;
    std::array<float, 3> pink{};

    // Fresh state for a note; a seed of 0 (which xorshift would never leave) becomes 1.
    void reset(std::uint32_t newSeed) {
        *this = NoiseState{};
        seed = newSeed != 0 ? newSeed : 1;
        initialized = true;
    }

    // xorshift32; a value in -1..1.
    float random() {
        std::uint32_t x = seed;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        seed = x;
        return static_cast<float>(x & 0xFFFFFF) / 8388607.5f - 1;
    }

    // The one-pole coefficients of a tone and rate: a caller whose tone holds over a block takes
    // them once instead of dividing five times a sample.
    struct Coefficients {
        float pink20, pink200, pink2000; // the pink bands
        float low;                       // the tone low-pass
        float dc;                        // the DC blocker
    };
    static Coefficients coefficients(float tone, float rate) {
        // Argument order sends a NaN tone to 20 Hz.
        const float f = std::min(std::min(0.45f * rate, 20000.0f), std::max(20.0f, tone));
        return {onePole(20, rate), onePole(200, rate), onePole(2000, rate), onePole(f, rate),
                onePole(20, rate)};
    }

    // One sample. color 0 white, 1 pink, 2 brown, 3 the sample `pcm` (slot `source`) looping from
    // `start` (0..1) at `speed` (0.25..4, 1 = recorded pitch); tone is the low-pass frequency.
    float tick(unsigned color, float tone, GrainSample pcm, unsigned source, float start, float speed,
               float rate) {
        return tick(color, coefficients(tone, rate), pcm, source, start, speed, rate);
    }

    float tick(unsigned color, const Coefficients& k, GrainSample pcm, unsigned source, float start,
               float speed, float rate) {
        float x = random();
        if (color == sampleNoise) {
            if (pcm.data == nullptr || pcm.frames < 2) return 0;
            x = samplePlay(pcm, source, start, speed, rate);
        } else if (color == brownNoise) {
            brown =
                std::clamp(brown * (1 - std::min(6 / rate, 0.1f)) + x * std::sqrt(100 / rate), -1.0f, 1.0f);
            x = brown;
        } else if (color == pinkNoise) {
            // Three one-pole bands at 20, 200 and 2000 Hz summed with the white input tilt the
            // spectrum by about -3 dB per octave across the audible range.
            pink[0] += (x - pink[0]) * k.pink20;
            pink[1] += (x - pink[1]) * k.pink200;
            pink[2] += (x - pink[2]) * k.pink2000;
            x = (0.18f * x + 1.3f * pink[0] + 0.8f * pink[1] + 0.5f * pink[2]) * 1.8f;
        }
        low += (x - low) * k.low;
        dc += (low - dc) * k.dc;
        return std::clamp(low - dc, -1.0f, 1.0f);
    }

  private:
    // Coefficient of a one-pole low-pass at f Hz.
    static float onePole(float f, float rate) { return f / (rate / (2 * pi) + f); }

    static float read(GrainSample pcm, float at) {
        const auto i = static_cast<unsigned>(at);
        const unsigned j = i + 1 < pcm.frames ? i + 1 : 0;
        const float a = pcm.data[i];
        return a + (pcm.data[j] - a) * (at - static_cast<float>(i));
    }

    float samplePlay(GrainSample pcm, unsigned source, float start, float speed, float rate) {
        const auto frames = static_cast<float>(pcm.frames);
        if (!(start >= 0 && start <= 1)) start = 0; // a NaN anchor would never compare as moved
        // Re-anchoring only on a real move of the start keeps the ramp of `noisePosition` (or its
        // float noise) from restarting the sample every sample. A cursor outside the sample (the
        // slot was refilled with a shorter one) is re-anchored too.
        if (source != bank || std::fabs(start - position) > 1e-4f || !(cursor >= 0 && cursor < frames)) {
            bank = source;
            position = start;
            cursor = std::min(0.99999f, std::max(0.0f, start)) * (frames - 1);
        }
        float x = read(pcm, cursor);
        // The last `fade` frames cross-fade into the loop's start so that the wrap is seamless.
        const float fade = std::max(std::min(pcm.rate * 0.004f, frames / 4), 1.0f);
        if (cursor >= frames - fade) {
            const float u = cursor - (frames - fade);
            x = x * (1 - u / fade) + (u / fade) * read(pcm, u);
        }
        cursor += std::min(4.0f, std::max(0.25f, speed)) * pcm.rate / rate;
        if (cursor >= frames) cursor = fade + std::fmod(cursor - frames, std::max(frames - fade, 1.0f));
        return x;
    }
};

// The seed of a note's noise: a hash of the voice's age stamp and its note number.
inline std::uint32_t noiseSeed(std::uint64_t age, int note) {
    return static_cast<std::uint32_t>(age) * 747796405u - static_cast<std::uint32_t>(note) * 1403630843u + 1u;
}

// The sample-noise start of a note: `noisePosition` plus a per-note offset of up to `noiseRandom`
// of the sample, wrapped into 0..1.
inline float noiseStart(float noisePosition, float noiseRandom, std::uint64_t age) {
    const std::uint32_t hash = ((static_cast<std::uint32_t>(age) & 0xFFFF) * 26125u - 3233u) & 0xFFFF;
    const float s = noisePosition + noiseRandom * static_cast<float>(hash) / 65536.0f;
    return s - std::floor(s);
}

// The sample-noise speed of a note: `noiseSpeed`, raised by `keytrack` octaves per octave above
// middle C (note 60).
inline float noisePlaybackSpeed(float noiseSpeed, float keytrack, int note) {
    return noiseSpeed * std::exp2(keytrack * static_cast<float>(note - 60) / 12);
}

} // namespace vora
