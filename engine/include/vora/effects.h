// The per-engine effect chain after the chorus: drive, a stereo ping-pong delay and a small
// comb reverb, one stereo frame at a time.
#pragma once

#include <array>
#include <cstddef>

namespace vora {

class Effects {
  public:
    static constexpr unsigned delayLength = 44100;
    // The longest usable delay: one slot of the ring is written after the read, one more keeps
    // the interpolation partner inside the line.
    static constexpr float maxDelaySamples = 44098;
    static constexpr unsigned combCapacity = 2200;

    // Processes one frame in place. drive 0..1, time in seconds, feedback 0..0.85 (more is used
    // as 0.85), wet 0..0.7 and reverb 0..0.65 are output levels, decay the comb feedback,
    // damping 0..1 the comb low-pass, driveBlend 0 dry .. 1 driven. With drive, wet and reverb
    // all <= 0 the frame passes unchanged and nothing moves.
    void tick(float& l, float& r, float drive, float time, float feedback, float wet, float reverb,
              float rate, float decay, float damping, float driveBlend);
    // `frames` interleaved stereo frames in place with the same settings: the same as ticking them
    // one after another.
    void process(float* stereo, std::size_t frames, float drive, float time, float feedback, float wet,
                 float reverb, float rate, float decay, float damping, float driveBlend);
    // Clears the lines, combs and positions; the smoothed delay time stays.
    void reset();

    float delaySamples() const { return static_cast<float>(delaySamples_); }

  private:
    bool settled(float wanted) const;
    template <bool gliding>
    void delayFrames(const float* c, float* x, std::size_t n, float wanted, float fb, float wetLevel);

    std::array<std::array<float, delayLength>, 2> delay_{};
    std::array<std::array<std::array<float, combCapacity>, 4>, 2> comb_{};
    unsigned write_ = 0;
    std::array<std::array<unsigned, 4>, 2> pos_{};
    std::array<std::array<float, 4>, 2> damp_{};
    // Double: in float the glide's last steps fall below the rounding step near the top of the
    // line and it would stall up to 4 samples short of its target.
    double delaySamples_ = 11025;
};

} // namespace vora
