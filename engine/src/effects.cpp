// Drive, ping-pong delay and comb reverb of one engine.
#include <vora/effects.h>

#include <vora/dsp.h>

#include <algorithm>
#include <cmath>

namespace vora {
namespace {

// Fixed comb lengths in samples (independent of the rate); each right comb is 23 samples
// longer than its left partner so that the two channels' reflections never line up.
constexpr std::array<std::array<unsigned, 4>, 2> combLengths{
    {{1557, 1617, 1783, 1999}, {1580, 1640, 1806, 2022}}};
static_assert(2022 <= Effects::combCapacity);

// About 2000 samples to cover 63 % of a delay-time change: echoes bend in pitch instead of
// clicking when the time moves.
constexpr double delayGlide = 0.0005;
constexpr float maxFeedback = 0.85f;
constexpr float maxWet = 0.7f;
constexpr float maxReverb = 0.65f;
constexpr float combInput = 0.2f;
// Keeps the comb loops out of denormal numbers once the reverb has died away.
constexpr float denormalGuard = 1e-20f;

// Argument order makes NaN read as the lower bound.
float clampLevel(float x, float high) { return std::min(high, std::max(0.0f, x)); }

} // namespace

void Effects::tick(float& l, float& r, float drive, float time, float feedback, float wet, float reverb,
                   float rate, float decay, float damping, float driveBlend) {
    if (drive <= 0 && wet <= 0 && reverb <= 0) return;

    const float wanted = std::min(maxDelaySamples, std::max(1.0f, time * rate));
    delaySamples_ += (wanted - delaySamples_) * delayGlide;

    const float g = 1 + 6 * clampLevel(drive, 1);
    const float norm = 1 / std::sqrt(g);
    const std::array<float, 2> in{l, r};
    std::array<float, 2> c{};
    // The fast tanh (error below 3e-7) for both saturators: the library's cost as much as the
    // delay and reverb together.
    for (int ch = 0; ch < 2; ++ch) c[ch] = in[ch] + (fastTanh(g * in[ch]) * norm - in[ch]) * driveBlend;

    // Double precision: near the top of the line a float position would keep only 1/128 of a
    // sample, which would make slow delay-time glides step audibly.
    const double p = static_cast<double>(write_) + delayLength - delaySamples_;
    const auto whole = static_cast<unsigned>(p);
    const auto u = static_cast<float>(p - whole);
    const unsigned i = whole % delayLength;
    const unsigned j = i + 1 == delayLength ? 0 : i + 1;
    const std::array<float, 2> tap{delay_[0][i] + (delay_[0][j] - delay_[0][i]) * u,
                                   delay_[1][i] + (delay_[1][j] - delay_[1][i]) * u};

    // Each line is fed by its own channel plus the other line's echo: echoes alternate sides.
    const float fb = clampLevel(feedback, maxFeedback);
    delay_[0][write_] = c[0] + tap[1] * fb;
    delay_[1][write_] = c[1] + tap[0] * fb;

    const float wetLevel = clampLevel(wet, maxWet);
    const float reverbLevel = clampLevel(reverb, maxReverb);
    std::array<float, 2> out{};
    for (int ch = 0; ch < 2; ++ch) {
        const float x = c[ch] + tap[ch] * wetLevel;
        float room = 0;
        for (int k = 0; k < 4; ++k) {
            float& slot = comb_[ch][k][pos_[ch][k]];
            const float y = slot;
            damp_[ch][k] = damping * damp_[ch][k] + (1 - damping) * y;
            slot = combInput * x + decay * damp_[ch][k] + denormalGuard;
            if (++pos_[ch][k] == combLengths[ch][k]) pos_[ch][k] = 0;
            room += y;
        }
        out[ch] = fastTanh(c[ch] + tap[ch] * wetLevel + room * reverbLevel);
    }
    l = out[0];
    r = out[1];
    write_ = write_ + 1 == delayLength ? 0 : write_ + 1;
}

void Effects::reset() {
    for (auto& line : delay_) line.fill(0);
    for (auto& channel : comb_) {
        for (auto& comb : channel) comb.fill(0);
    }
    write_ = 0;
    for (auto& channel : pos_) channel.fill(0);
    for (auto& channel : damp_) channel.fill(0);
}

} // namespace vora
