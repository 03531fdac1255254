// The once-per-note and once-per-sound operations of the DSP building blocks; the per-sample
// ones are inline in the header.
#include <vora/dsp.h>

#include "voice_lanes.h"

#include <array>
#include <cmath>
#include <cstring>

namespace vora {

void Envelope::reset() { *this = Envelope{}; }

void Oscillator::reset() { phase_ = 0; }

// A start phase of a whole cycle or more (360 degrees plus a random spread) is wrapped here:
// the per-sample wrap subtracts one cycle at most, so an unwrapped phase of 5 would play five
// samples far out of range, and one of 1e9 would never come back.
// A tiny negative phase rounds up to exactly 1, which is not a valid phase either.
void Oscillator::resetPhase(float p) {
    const float wrapped = std::isfinite(p) ? p - std::floor(p) : 0;
    phase_ = wrapped < 1 ? wrapped : 0;
}

void Filter::reset() { *this = Filter{}; }

// Four frames at a time the sweep's sines, the delays and the mixes run in vector lanes; only the
// ring reads go one by one.
void Chorus::process(const float* x, float* out, std::size_t frames, float mix, float rate, float speed,
                     float depth, float width) {
    if (frames == 0) return;
    quietFrames_ = 0;
    std::size_t f = 0;
    if (mix != 0) {
        const float advance = speed / rate;
        for (; f + 4 <= frames; f += 4) {
            if (stepFour(x + f, out + 2 * f, mix, rate, advance, depth, width)) continue;
            for (std::size_t i = f; i < f + 4; ++i)
                step(x[i], mix, rate, out[2 * i], out[2 * i + 1], speed, depth, width);
        }
    }
    for (; f < frames; ++f) step(x[f], mix, rate, out[2 * f], out[2 * f + 1], speed, depth, width);
}

// Four steps with a mix other than 0, each by step's operations; false, with nothing done, when a
// delay could read a slot that a later one of the four frames writes (the four are written first).
bool Chorus::stepFour(const float* x, float* out, float mix, float rate, float advance, float depth,
                      float width) {
    using lanes::F4;
    using lanes::I4;
    // The vectors are built whole from their four values: filled lane by lane they would go
    // through memory, and the vector load would wait for the four scalar stores to drain.
    std::array<float, 5> steps;
    steps[0] = phase_;
    for (std::size_t i = 0; i < 4; ++i) {
        float p = steps[i] + advance;
        if (p >= 1) p -= 1;
        steps[i + 1] = p;
    }
    const F4 phase{steps[0], steps[1], steps[2], steps[3]};
    const float p = steps[4];
    const auto held = [](F4 delay) {
        return lanes::minOf(lanes::splat(static_cast<float>(ringSize - 1)),
                            lanes::maxOf(lanes::splat(0.0f), delay));
    };
    const F4 delayLeft = held(rate * (baseDelay + depth * lanes::sinTurn(phase)));
    const F4 delayRight = held(rate * (baseDelay + depth * lanes::sinTurn(phase + width)));
    // From 4 samples back to 4 short of the whole ring, frame i reads only slots written before it
    // or long ago.
    constexpr float far = static_cast<float>(ringSize - 5);
    if (!lanes::all((delayLeft >= 4.0f) & (delayLeft <= far) & (delayRight >= 4.0f) & (delayRight <= far)))
        return false;
    F4 in;
    std::memcpy(&in, x, sizeof in);
    for (std::size_t i = 0; i < 4; ++i) buffer_[(write_ + i) & mask] = x[i];
    const I4 slots = (static_cast<std::int32_t>(write_) + I4{0, 1, 2, 3}) & static_cast<std::int32_t>(mask);
    const F4 at = __builtin_convertvector(slots, F4);
    // Chorus::read, lane by lane.
    const auto read = [&](F4 delay) {
        F4 q = at - delay;
        q = lanes::select(q < 0.0f, q + static_cast<float>(ringSize), q);
        const I4 i = __builtin_convertvector(q, I4);
        const F4 frac = q - __builtin_convertvector(i, F4);
        const auto ring = [&](int j, std::size_t next) {
            return buffer_[(static_cast<std::size_t>(i[j]) + next) & mask];
        };
        const F4 a{ring(0, 0), ring(1, 0), ring(2, 0), ring(3, 0)};
        const F4 b{ring(0, 1), ring(1, 1), ring(2, 1), ring(3, 1)};
        return a + (b - a) * frac;
    };
    const F4 left = in * (1 - 0.5f * mix) + mix * 0.5f * read(delayLeft);
    const F4 right = in * (1 - 0.5f * mix) + mix * 0.5f * read(delayRight);
    const F4 first = __builtin_shufflevector(left, right, 0, 4, 1, 5);
    const F4 second = __builtin_shufflevector(left, right, 2, 6, 3, 7);
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + 4, &second, sizeof second);
    write_ = (write_ + 4) & mask;
    phase_ = p;
    return true;
}

void Chorus::reset() {
    buffer_.fill(0);
    write_ = 0;
    phase_ = 0;
    quietFrames_ = ringSize;
}

void Chorus::silence(float* out, std::size_t frames, float mix, float rate, float speed, float depth,
                     float width) {
    const bool copiesSilent = mix == 0 || (quietFrames_ >= ringSize && mix > 0 && mix <= 1);
    if (!copiesSilent) {
        for (std::size_t f = 0; f < frames; ++f)
            step(0.0f, mix, rate, out[2 * f], out[2 * f + 1], speed, depth, width);
    } else {
        // Without a delayed copy, or with a ring of silence, each frame is the input: 0.
        std::fill_n(out, 2 * frames, 0.0f);
        for (std::size_t f = 0; f < frames && quietFrames_ + f < ringSize; ++f)
            buffer_[(write_ + f) & mask] = 0;
        write_ = (write_ + frames) & mask;
        const float advance = speed / rate;
        for (std::size_t f = 0; f < frames; ++f) {
            phase_ += advance;
            if (phase_ >= 1) phase_ -= 1;
        }
    }
    quietFrames_ = std::min(quietFrames_ + frames, ringSize);
}

} // namespace vora
