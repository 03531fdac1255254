// The drum machine's sound: one voice per part, either a small synthesizer of the "808" or "909"
// character or the playback of a WAV sample, mixed frame by frame. A plain value: the live
// callback owns one, an offline render copies one, and neither allocates while playing.
#pragma once

#include "sequencer/drum_pattern.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A part's sample: mono, every value within -1..1, at its own rate. Empty = the part is synthesized.
struct DrumSample {
    std::vector<float> pcm;
    unsigned rate = 48000;
};
using DrumSamples = std::array<DrumSample, drumParts>;

// The velocity of a plain hit; an accented hit plays at 1.
constexpr float unaccentedVelocity = 0.72f;
// A voice below this amplitude is silent and costs nothing.
constexpr float silentAmplitude = 0.0001f;

struct DrumEngine {
    struct Voice {
        float age = 0;   // seconds since the trigger
        float phase = 0; // 0..1
        float amplitude = 0;
        float frequency = 0; // Hz
        float decay = 1;     // amplitude multiplier per frame
        float low = 0;       // low-passed noise
        float metallic = 0;  // second phase 0..1 of the metallic parts
        double cursor = 0;   // sample position in frames
    };

    static constexpr double tau = 6.283185307179586;
    static constexpr std::uint32_t seed = 2531241493u;

    std::array<Voice, drumParts> voices{};
    std::uint32_t random = seed; // the noise source all synthesized parts share
    int sampleRate = 48000;

    explicit DrumEngine(int rate = 48000) : sampleRate(rate) {}

    // Silences every voice and restarts the noise, as a fresh engine of the same rate.
    void reset() { *this = DrumEngine(sampleRate); }
    // Starts part `index` with the sound settings of `pattern`.
    void trigger(int index, const DrumPattern& pattern, float velocity);
    // Triggers the parts that have a hit at `tick`, accented ones at full velocity.
    void step(int tick, const DrumPattern& pattern);
    // Adds `frames` stereo frames of every ringing voice into interleaved stereo; `samples` may be
    // null (all parts synthesized).
    void render(float* stereo, int frames, const DrumPattern& pattern, const DrumSamples* samples);
    // render() of one frame.
    void mix(float& left, float& right, const DrumPattern& pattern, const DrumSamples* samples);

  private:
    // What every frame of a render shares of a part: its sample and track settings as the mix
    // applies them, taken once instead of once per frame.
    struct PartMix {
        const DrumSample* sample = nullptr; // nullptr: synthesized
        double cursorStep = 0;              // sample frames per output frame
        float volumeLevel = 0;              // pattern volume x track level
        float level = 0, tone = 0;
        float leftGain = 1, rightGain = 1; // of the pan
    };
    using PartMixes = std::array<PartMix, drumParts>;

    PartMixes partMixes(const DrumPattern& pattern, const DrumSamples* samples) const;
    // render() in passes of at most this many frames, each drawing its noise ahead.
    static constexpr int passFrames = 128;
    void renderPass(float* stereo, int frames, const PartMixes& parts, const DrumPattern& pattern);
    float noise();
};

// The value of `sample` at the fractional frame `cursor` (linear between two frames, the last
// frame repeating); the caller keeps `cursor` below the length. Inline: the mix reads one a frame.
inline float interpolatedDrumSample(const DrumSample& sample, double cursor) {
    const std::size_t length = sample.pcm.size();
    const auto index = static_cast<std::size_t>(cursor);
    const float a = sample.pcm[index];
    const float b = sample.pcm[std::min(index + 1, length - 1)];
    return a + (b - a) * static_cast<float>(cursor - static_cast<double>(index));
}

// Transport state of the drums beside the master clock.
struct DrumTransport {
    bool drumsStarted = false;
    int lastDrumTick = -1;
    int previousDrumSlot = -1; // the song slot of the last step; -1 = none yet
    int drumDisplayTick = -1;  // the tick of the pattern last stepped; -1 = none
};

// The drum part of resetting the transport: every voice silent, the drum clock back to its start.
void resetDrums(DrumEngine& engine, DrumTransport& transport);

// One drum step of the sequencer tick. `slot` and `offset` place the step in the song (slot -1 =
// a silent bar, 0 = the live pattern, n = stored pattern n; offset = ticks into the clip); without
// a song they are 0 and the drum tick. `pattern` is what plays in that slot (unused for -1).
// A change of slot, or a stored clip starting again, cuts the voices still ringing.
void stepDrums(DrumEngine& engine, DrumTransport& transport, int slot, int offset,
               const DrumPattern& pattern);

// Advances the drum clock by one real step and returns its tick: the song's tick while a song
// plays, else one past the last.
int nextDrumTick(DrumTransport& transport, bool songEnabled, int songTick);
