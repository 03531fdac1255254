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
}

} // namespace vora
