// The once-per-note and once-per-sound operations of the DSP building blocks; the per-sample
// ones are inline in the header.
#include <vora/dsp.h>

#include <cmath>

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
