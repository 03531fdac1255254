// The mip-mapped wavetable: 6 band-limited levels of 8 single-cycle frames of 512 samples, the
// built-in table, the validity check for tables that come from outside, and the sampler that
// picks the level from the played frequency.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace vora {

// "ZANTOWT1" read as a big-endian number.
inline constexpr std::uint64_t wavetableMagic = 0x5A414E544F575431ull;

// A plain fixed-size record; a default one is all zero (and so not valid). Sample s of frame f at
// level L is data[L * 4096 + f * 512 + s]. Level L keeps harmonics 1..32/2^L of level 0, so it
// is alias-free for fundamentals up to 0.45 * rate / 32 * 2^L.
struct Wavetable {
    static constexpr unsigned size = 512;
    static constexpr unsigned frames = 8;
    static constexpr unsigned levels = 6;
    static constexpr unsigned count = size * frames * levels; // 24576

    std::uint64_t magic = 0;
    std::uint32_t version = 0;
    std::uint32_t sourceFrames = 0; // informational: input samples the table was built from
    std::uint32_t sourceRate = 0;
    std::uint32_t frameCount = 0;
    std::array<std::uint32_t, 10> reserved{};
    std::array<float, count> data{};
};

// The program's own table (sine, triangle, saw, square, formant, three-harmonic, 20 % pulse and
// a bumped spectrum), computed on the first call and kept for the life of the process. The first
// call does about a million multiply-adds, so it must not happen on the audio thread: the Synth
// constructor calls it, which makes every later call a plain pointer read.
const Wavetable* builtinWavetable();

// Magic, version 1, frame count 8 and every sample finite with magnitude at most 1.001.
bool validWavetable(const Wavetable& w);

// One sample of the table at `phase` (cycles; any value, wrapped), frame `position` 0..1 (7
// intervals between the 8 frames) and fundamental `hz`. The level is the smoothest one that is
// still alias-free for hz; from the middle of its octave band to the top the result fades
// toward the next smoother level so that a pitch sweep never steps in brightness.
inline float sampleWavetable(const Wavetable& w, float phase, float position, float hz, float rate) {
    constexpr unsigned levelStride = Wavetable::size * Wavetable::frames;
    float edge = 0.45f * rate / 32;
    unsigned level = 0;
    while (hz > edge && level < Wavetable::levels - 1) {
        edge *= 2;
        ++level;
    }

    // Argument order sends a NaN position to frame 0 instead of into the index arithmetic.
    const float q = std::min(1.0f, std::max(0.0f, position)) * (Wavetable::frames - 1);
    const auto frame = static_cast<unsigned>(q);
    const unsigned nextFrame = std::min(frame + 1, Wavetable::frames - 1);
    const float u = q - static_cast<float>(frame);

    float p = phase - std::floor(phase);
    if (!(p >= 0 && p < 1)) p = 0; // NaN or infinite phase, or a tiny negative rounding to 1
    const float t = p * Wavetable::size;
    const auto i = static_cast<unsigned>(t) & (Wavetable::size - 1);
    const unsigned j = (i + 1) & (Wavetable::size - 1);
    const float v = t - std::floor(t);

    const auto value = [&](unsigned l) {
        const float* a = w.data.data() + l * levelStride + frame * Wavetable::size;
        const float* b = w.data.data() + l * levelStride + nextFrame * Wavetable::size;
        const float x = a[i] + (a[j] - a[i]) * v;
        const float y = b[i] + (b[j] - b[i]) * v;
        return x + (y - x) * u;
    };

    const float here = value(level);
    const float blend = std::min(1.0f, std::max(0.0f, 2 * hz / edge - 1));
    if (blend <= 0) return here;
    const float smoother = value(std::min(level, Wavetable::levels - 2) + 1);
    return here + (smoother - here) * blend;
}

} // namespace vora
