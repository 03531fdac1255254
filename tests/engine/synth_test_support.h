// Helpers shared by the Synth tests: offline rendering, pitch and step measurements, and the
// plain sounds the tests start from.
#pragma once

#include <vora/synth.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vora::test {

inline constexpr float rate = 48000;

// Renders `frames` frames in audio-callback-sized blocks; returns them interleaved.
inline std::vector<float> render(Synth& synth, std::size_t frames) {
    std::vector<float> out(2 * frames);
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min<std::size_t>(512, frames - done);
        synth.render(out.data() + 2 * done, n);
        done += n;
    }
    return out;
}

inline std::vector<float> left(const std::vector<float>& stereo) {
    std::vector<float> out(stereo.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i];
    return out;
}

inline std::vector<float> renderLeft(Synth& synth, std::size_t frames) { return left(render(synth, frames)); }

// Fundamental frequency of x[from, from + length) by normalized autocorrelation: the shortest
// lag whose correlation comes within 5 % of the best, refined by a parabola through its
// neighbours. Good to a few hundredths of a percent for steady tones of 50 Hz to 2 kHz.
inline double pitchOf(const std::vector<float>& x, std::size_t from, std::size_t length) {
    const auto minLag = static_cast<std::size_t>(rate / 2000);
    const auto maxLag = static_cast<std::size_t>(rate / 50);
    std::vector<double> r(maxLag + 2, 0.0);
    for (std::size_t lag = minLag - 1; lag <= maxLag + 1; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = from; i < from + length; ++i) {
            xy += static_cast<double>(x[i]) * x[i + lag];
            xx += static_cast<double>(x[i]) * x[i];
            yy += static_cast<double>(x[i + lag]) * x[i + lag];
        }
        r[lag] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
    }
    const double best =
        *std::max_element(r.begin() + static_cast<long>(minLag), r.begin() + static_cast<long>(maxLag));
    std::size_t lag = minLag;
    while (lag < maxLag && !(r[lag] >= 0.95 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])) ++lag;
    const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
    const double denominator = a - 2 * b + c;
    const double shift = denominator != 0 ? 0.5 * (a - c) / denominator : 0;
    return rate / (static_cast<double>(lag) + shift);
}

// Largest sample-to-sample step of x in [from, to).
inline float maxStep(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float step = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to && i < x.size(); ++i) {
        step = std::max(step, std::fabs(x[i] - x[i - 1]));
    }
    return step;
}

inline float peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float p = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

// A classic voice that plays a plain sine through a wide-open filter, with no LFO, chorus or
// effects: what comes out is easy to measure.
inline Preset sinePreset() {
    Preset p;
    p.wave1 = Wave::Sine;
    p.wave2 = Wave::Sine;
    p.detune = 0;
    p.oscMix = 0;
    p.pwm = 0;
    p.vibrato = 0;
    p.chorus = 0;
    p.cutoff = 20000;
    p.resonance = 0;
    p.filterEnv = 0;
    p.gain = 1;
    p.amp = {0.01f, 0.1f, 1, 0.2f};
    return p;
}

// The same sine from hybrid oscillator A (analog, sine wave) alone.
inline Preset hybridSinePreset() {
    Preset p = sinePreset();
    p.hybrid = true;
    p.osc[0].wave = Wave::Sine;
    return p;
}

} // namespace vora::test
