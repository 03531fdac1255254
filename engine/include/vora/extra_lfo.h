// The engine's extra LFOs: LFO 2 and LFO 3 play the thirteen motion shapes, LFO 4 plays a
// user-drawn 16-segment curve. Both smooth their output with a 1 ms one-pole so that steps and
// square edges do not click when they modulate levels or the filter.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace vora {

// Motion shape 0..12 at `phase` (any value; only its fractional part counts). `morph` 0..1
// moves the waveform's midpoint (0.5: unchanged). Shapes past 12 play a sine.
float motionWave(unsigned shape, float phase, float morph);

// LFO 4's curve at `phase`: 16 segments starting at `points`, each bent by its `curves` value
// (-1..1, 0 straight) or held flat when its `steps` entry is non-zero. The last segment runs
// back to point 0.
float curveWave(const std::array<float, 16>& points, const std::array<float, 16>& curves,
                const std::array<unsigned, 16>& steps, float phase);

// The phase and the smoothed output that LFOs 2 to 4 have in common.
class SmoothedLfo {
  public:
    void reset() {
        phase_ = 0;
        value_ = 0;
    }
    float phase() const { return phase_; }
    // Wrapped into 0..1; a non-finite phase becomes 0.
    void setPhase(float phase) { phase_ = wrapped(phase); }
    // What `frames` calls of setPhase(phase() + step) leave, with the phase kept in a register.
    void advance(float step, std::size_t frames) {
        float phase = phase_;
        for (std::size_t f = 0; f < frames; ++f) phase = wrapped(phase + step);
        phase_ = phase;
    }
    float value() const { return value_; }

    // A phase wrapped as setPhase wraps it.
    static float wrapped(float phase) {
        // A phase inside (0, 1), as one moved on by a frame mostly is, is wrapped already: taking
        // away its floor, +0, would leave it as it is.
        if (phase > 0 && phase < 1) return phase;
        const float x = phase - std::floor(phase);
        return x >= 0 && x < 1 ? x : 0;
    }

  protected:
    float phase_ = 0;
    float value_ = 0;
};

class ExtraLfo : public SmoothedLfo {
  public:
    // One sample: returns the smoothed value, then advances the phase by hz / rate.
    float tick(unsigned shape, float hz, float morph, float rate);
};

class CurveLfo : public SmoothedLfo {
  public:
    float tick(const std::array<float, 16>& points, const std::array<float, 16>& curves,
               const std::array<unsigned, 16>& steps, float hz, float rate);
};

} // namespace vora
