// Writes the two built-in drum sample kits of DrumSamples/Pylon House Core/: a deep kit (warm and
// round: a long sub kick with a soft click, a snare with body, dark hats, a ride) and a punch kit
// (short and bright: a tight kick with a hard transient, a snappy snare, crisp hats, a crash).
//
// Every sound is synthesized here from physical models in miniature: pitch-swept sine bodies for
// kicks, membranes as sums of damped modes at the ratios of a struck circular drum head, metal
// as clusters of inharmonic partials and ring-modulated squares, and noise shaped by filters with
// envelopes of their own. Each file is 48 kHz mono 16-bit, has its DC removed, peaks at about
// -1 dBFS and ends in true silence after a short fade. Random numbers come from a seeded
// xorshift, so every build writes the same bytes.
#include "mono_wave.h"

#include <vora/file_io.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr double pi = twoPi / 2;
constexpr unsigned sampleRate = 48000;
constexpr double rate = sampleRate;
constexpr double peakLevel = 0.89; // about -1 dBFS

using Signal = std::vector<double>;

std::size_t frames(double seconds) { return static_cast<std::size_t>(seconds * rate); }
double timeOf(std::size_t i) { return static_cast<double>(i) / rate; }

// ---------------------------------------------------------------------------------------------
// Building blocks

class Noise {
  public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double operator()() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

  private:
    std::uint32_t state_;
};

// A second-order section in the usual cookbook forms.
class Biquad {
  public:
    enum class Kind { LowPass, HighPass, BandPass };
    Biquad(Kind kind, double frequency, double q) {
        const double w = twoPi * frequency / rate;
        const double alpha = std::sin(w) / (2 * q);
        const double c = std::cos(w);
        double b0 = 0, b1 = 0, b2 = 0;
        switch (kind) {
        case Kind::LowPass:
            b0 = b2 = (1 - c) / 2, b1 = 1 - c;
            break;
        case Kind::HighPass:
            b0 = b2 = (1 + c) / 2, b1 = -(1 + c);
            break;
        case Kind::BandPass:
            b0 = alpha, b1 = 0, b2 = -alpha;
            break;
        }
        const double a0 = 1 + alpha;
        b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0, a1_ = -2 * c / a0, a2_ = (1 - alpha) / a0;
    }
    double operator()(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
        return y;
    }

  private:
    double b0_, b1_, b2_, a1_, a2_;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

Signal filtered(Signal s, Biquad::Kind kind, double frequency, double q = 0.7071) {
    Biquad f(kind, frequency, q);
    for (double& v : s) v = f(v);
    return s;
}

double decayEnvelope(double t, double tau) { return std::exp(-t / tau); }

// Noise with its own envelope: attack of `attack` seconds, then exponential decay.
Signal noiseBurst(std::size_t length, std::uint32_t seed, double attack, double tau) {
    Noise noise(seed);
    Signal s(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = timeOf(i);
        const double rise = attack > 0 ? std::min(t / attack, 1.0) : 1.0;
        s[i] = noise() * rise * decayEnvelope(t, tau);
    }
    return s;
}

// A sine body whose pitch falls exponentially from `start` to `end` Hz with time constant
// `sweep`, like a membrane whose tension relaxes as the strike's displacement dies away.
Signal sweptBody(std::size_t length, double start, double end, double sweep, double tau, double hold = 0) {
    Signal s(length);
    double phase = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = timeOf(i);
        const double f = end + (start - end) * std::exp(-t / sweep);
        phase += f / rate;
        const double envelope = t < hold ? 1.0 : decayEnvelope(t - hold, tau);
        s[i] = std::sin(twoPi * phase) * envelope;
    }
    return s;
}

// One damped partial of a struck object.
struct Mode {
    double ratio; // to the fundamental
    double gain;
    double tau; // seconds
};

// A struck body: each mode a sine with its own decay; the fundamental may sag slightly in
// pitch right after the strike, which is what makes toms and snares sound hit rather than played.
Signal modal(std::size_t length, double fundamental, const std::vector<Mode>& modes, double sag = 0,
             double sagTau = 0.03) {
    Signal s(length, 0.0);
    for (const Mode& m : modes) {
        double phase = 0;
        for (std::size_t i = 0; i < length; ++i) {
            const double t = timeOf(i);
            const double f = fundamental * m.ratio * (1 + sag * std::exp(-t / sagTau));
            phase += f / rate;
            s[i] += m.gain * std::sin(twoPi * phase) * decayEnvelope(t, m.tau);
        }
    }
    return s;
}

// The first modes of an ideal struck circular membrane, relative to its fundamental.
const std::vector<double> membraneRatios = {1.0, 1.594, 2.136, 2.296, 2.653, 2.918};

std::vector<Mode> membrane(double tau, double brightness) {
    std::vector<Mode> modes;
    double gain = 1;
    for (double ratio : membraneRatios) {
        modes.push_back({ratio, gain, tau / std::pow(ratio, 0.8)});
        gain *= brightness;
    }
    return modes;
}

// Six square waves at inharmonic frequencies, summed: the clangorous core of a cymbal or hat.
Signal squareCluster(std::size_t length, const std::array<double, 6>& frequencies) {
    Signal s(length, 0.0);
    std::array<double, 6> phases{};
    for (std::size_t i = 0; i < length; ++i) {
        double sum = 0;
        for (std::size_t k = 0; k < frequencies.size(); ++k) {
            phases[k] += frequencies[k] / rate;
            phases[k] -= std::floor(phases[k]);
            sum += phases[k] < 0.5 ? 1.0 : -1.0;
        }
        s[i] = sum / 6;
    }
    return s;
}

// Many sine partials spread over a band with random detuning, each decaying at its own rate from
// `tau` at the bottom to `highTau` at the top: the shimmering wash of a large cymbal. Above
// `corner` Hz the partials fall off by 3 dB per octave; a thin bright cymbal has a higher corner.
Signal partialWash(std::size_t length, std::uint32_t seed, int count, double low, double high, double tau,
                   double highTau, double corner) {
    Noise noise(seed);
    Signal s(length, 0.0);
    for (int k = 0; k < count; ++k) {
        const double position = (k + 0.5 + 0.45 * noise()) / count;
        const double f = low * std::pow(high / low, position);
        const double partialTau = tau + (highTau - tau) * position;
        const double gain = 1 / std::sqrt(1 + f / corner);
        const double phase0 = noise();
        for (std::size_t i = 0; i < length; ++i) {
            const double t = timeOf(i);
            s[i] += gain * std::sin(twoPi * (f * t + phase0)) * decayEnvelope(t, partialTau);
        }
    }
    return s;
}

Signal& addInto(Signal& to, const Signal& from, double gain = 1, std::size_t offset = 0) {
    if (to.size() < from.size() + offset) to.resize(from.size() + offset, 0.0);
    for (std::size_t i = 0; i < from.size(); ++i) to[i + offset] += gain * from[i];
    return to;
}

Signal multiplied(Signal s, const std::function<double(double)>& envelope) {
    for (std::size_t i = 0; i < s.size(); ++i) s[i] *= envelope(timeOf(i));
    return s;
}

// A short diffuse room: a few feedback combs of prime lengths into two allpasses, fed with the
// dry sound; what a clap in a small hall leaves behind.
Signal room(const Signal& dry, double seconds, double decay, double damping) {
    const std::array<std::size_t, 4> combs = {1117, 1277, 1423, 1559};
    const std::array<std::size_t, 2> allpasses = {223, 557};
    Signal out(dry.size() + frames(seconds), 0.0);
    for (std::size_t length : combs) {
        Signal line(length, 0.0);
        double low = 0;
        const double feedback = std::pow(0.001, static_cast<double>(length) / (decay * rate));
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double x = i < dry.size() ? dry[i] : 0.0;
            const double delayed = line[i % length];
            low += (1 - damping) * (delayed - low);
            line[i % length] = x + feedback * low;
            out[i] += delayed / combs.size();
        }
    }
    for (std::size_t length : allpasses) {
        Signal line(length, 0.0);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double delayed = line[i % length];
            const double input = out[i] + 0.5 * delayed;
            line[i % length] = input;
            out[i] = delayed - 0.5 * input;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Finishing: DC removal, level, and a clean end

// A first-order high-pass at 12 Hz: removes the offset a struck body's first half-cycle leaves
// without touching the lowest kick (about 45 Hz).
Signal withoutDc(Signal s) {
    const double r = std::exp(-twoPi * 12 / rate);
    double x1 = 0, y1 = 0;
    for (double& v : s) {
        const double y = v - x1 + r * y1;
        x1 = v, y1 = y;
        v = y;
    }
    return s;
}

// Cuts the sound where it has fallen 70 dB below its peak (it then lies below the 16-bit floor
// of the normalized file) and fades the last `release` seconds with a raised cosine, so the file
// ends in silence without a step: for a short sound the fade only touches what is already
// inaudible; a cymbal or a sub kick whose natural ring would outlast a useful sample is damped
// over a long release, as a hand on the cymbal would. The first 16 frames fade in so that no
// file starts on a jump.
Signal finished(Signal s, double release) {
    s = withoutDc(std::move(s));
    double peak = 0;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    const double floor = peak * std::pow(10.0, -70.0 / 20);
    std::size_t end = s.size();
    while (end > 0 && std::fabs(s[end - 1]) < floor) --end;
    const std::size_t fade = std::min(frames(std::max(release, 0.012)), end);
    end = std::min(s.size(), end + frames(0.012));
    s.resize(end);
    for (std::size_t i = 0; i < fade; ++i) {
        const double g = 0.5 - 0.5 * std::cos(pi * static_cast<double>(i) / static_cast<double>(fade));
        s[end - 1 - i] *= g;
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(16, end); ++i) s[i] *= static_cast<double>(i) / 16;
    // A decaying sine that starts at zero phase leaves a small net area (about 1 / its angular
    // frequency); it is taken out as a Hann-shaped bump under the loud part of the sound, where
    // it is masked and leaves both ends at zero.
    std::size_t loud = end;
    while (loud > 64 && std::fabs(s[loud - 1]) < peak * 0.01) --loud;
    double sum = 0, windowSum = 0;
    const auto hann = [loud](std::size_t i) {
        return i < loud ? 0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / static_cast<double>(loud))
                        : 0.0;
    };
    for (std::size_t i = 0; i < end; ++i) sum += s[i], windowSum += hann(i);
    for (std::size_t i = 0; i < loud; ++i) s[i] -= sum / windowSum * hann(i);
    peak = 0;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    for (double& v : s) v *= peakLevel / peak;
    s.push_back(0.0);
    return s;
}

Signal saturated(Signal s, double drive) {
    const double norm = std::tanh(drive);
    for (double& v : s) v = std::tanh(drive * v) / norm;
    return s;
}

// ---------------------------------------------------------------------------------------------
// The deep kit

Signal deepKick() {
    const std::size_t length = frames(2.2);
    // A long round sub: 118 Hz falling to 46 Hz, held briefly, then a slow fall.
    Signal body = sweptBody(length, 118, 46, 0.045, 0.32, 0.06);
    body = saturated(std::move(body), 1.4);
    // The soft click: a dull 1.1 kHz tap and a little low-passed noise, gone within 6 ms.
    Signal click = sweptBody(frames(0.02), 1400, 900, 0.004, 0.0025);
    Signal thump = filtered(noiseBurst(frames(0.02), 11, 0.0005, 0.003), Biquad::Kind::LowPass, 2500);
    addInto(body, click, 0.12);
    addInto(body, thump, 0.10);
    return body;
}

Signal bodySnare() {
    const std::size_t length = frames(1.2);
    // The batter head, tuned low, its fundamental sagging a little after the hit.
    Signal s = modal(length, 182, membrane(0.16, 0.62), 0.06, 0.02);
    // The snare wires: noise, mostly mid band, darker than a bright snare, with a slower decay.
    Signal wires = noiseBurst(length, 23, 0.001, 0.13);
    wires = filtered(std::move(wires), Biquad::Kind::HighPass, 900);
    wires = filtered(std::move(wires), Biquad::Kind::LowPass, 5200);
    addInto(s, wires, 0.55);
    return saturated(std::move(s), 1.2);
}

const std::array<double, 6> deepMetal = {263, 379, 432, 587, 611, 811};
const std::array<double, 6> brightMetal = {317, 454, 523, 709, 737, 983};

// A hat: the square cluster band-passed high, with a bit of noise for the sizzle, shaped by a
// fast decay; `cutoff` sets how dark it is.
Signal hat(const std::array<double, 6>& metal, double seconds, double tau, double centre, double cutoff,
           std::uint32_t seed) {
    const std::size_t length = frames(seconds);
    Signal s = squareCluster(length, metal);
    addInto(s, noiseBurst(length, seed, 0, 1e9), 0.35);
    s = filtered(std::move(s), Biquad::Kind::BandPass, centre, 0.9);
    s = filtered(std::move(s), Biquad::Kind::HighPass, centre * 0.6);
    s = filtered(std::move(s), Biquad::Kind::LowPass, cutoff);
    // The stick's first contact is louder than the ring that follows.
    return multiplied(std::move(s),
                      [tau](double t) { return decayEnvelope(t, tau) * (1 + 1.5 * std::exp(-t / 0.002)); });
}

// A hand clap: several bursts of band-passed noise a few milliseconds apart (the hands do not
// meet in one instant), then the room they were clapped in.
Signal clap(double centre, const std::vector<double>& bursts, double tailTau, double roomSeconds,
            std::uint32_t seed) {
    Signal dry(frames(0.25), 0.0);
    Noise noise(seed);
    for (std::size_t k = 0; k < bursts.size(); ++k) {
        const std::size_t at = frames(bursts[k]);
        // A short burst excites the narrow band filter less than the long last one: it starts hotter.
        const double gain = k + 1 == bursts.size() ? 1.0 : 2.2;
        for (std::size_t i = at; i < dry.size(); ++i) {
            const double t = timeOf(i - at);
            const double env = k + 1 == bursts.size() ? decayEnvelope(t, tailTau) : decayEnvelope(t, 0.0035);
            dry[i] += gain * noise() * env * std::min(t / 0.0004, 1.0);
        }
    }
    dry = filtered(std::move(dry), Biquad::Kind::BandPass, centre, 1.4);
    dry = filtered(std::move(dry), Biquad::Kind::HighPass, 500);
    Signal wet = room(dry, roomSeconds, roomSeconds * 0.7, 0.35);
    for (double& v : wet) v *= 0.6;
    addInto(wet, dry, 1.0);
    return wet;
}

// A rim tick: a stick on a hard edge, two short bright modes and a click.
Signal tick(double fundamental, double tau, std::uint32_t seed) {
    const std::size_t length = frames(0.25);
    Signal s = modal(length, fundamental, {{1.0, 1.0, tau}, {1.71, 0.6, tau * 0.7}, {2.93, 0.3, tau * 0.4}});
    Signal click = filtered(noiseBurst(frames(0.01), seed, 0, 0.0012), Biquad::Kind::HighPass, 2000);
    addInto(s, click, 0.5);
    return s;
}

Signal tom(double fundamental, double tau, double sag, double brightness, double stick, std::uint32_t seed) {
    const std::size_t length = frames(2.2);
    Signal s = modal(length, fundamental, membrane(tau, brightness), sag, 0.05);
    Signal hit = filtered(noiseBurst(frames(0.02), seed, 0, 0.003), Biquad::Kind::BandPass, 2500, 0.8);
    addInto(s, hit, stick);
    return saturated(std::move(s), 1.1);
}

// A ride: a wash of many partials, a bell (a few strong partials near the cup's modes that ring
// longest) and the ping of the stick.
Signal ride() {
    const std::size_t length = frames(4.5);
    Signal s = partialWash(length, 41, 48, 420, 11000, 1.1, 0.35, 4500);
    Signal bell =
        modal(length, 742, {{1.0, 1.0, 1.4}, {1.62, 0.55, 1.1}, {2.41, 0.35, 0.8}, {3.17, 0.2, 0.5}});
    addInto(s, bell, 0.45);
    Signal ping = filtered(noiseBurst(frames(0.03), 43, 0, 0.004), Biquad::Kind::HighPass, 4000);
    addInto(s, ping, 1.2);
    return filtered(std::move(s), Biquad::Kind::HighPass, 300);
}

// ---------------------------------------------------------------------------------------------
// The punch kit

Signal punchKick() {
    const std::size_t length = frames(0.9);
    // Tight: 310 Hz snapping down to 56 Hz in a few milliseconds, and a short tail.
    Signal body = sweptBody(length, 310, 56, 0.012, 0.08, 0.02);
    body = saturated(std::move(body), 2.2);
    // The beater: a hard 3.4 kHz tick and a burst of bright noise over the first 2 ms.
    Signal beater = sweptBody(frames(0.01), 4200, 2600, 0.002, 0.0012);
    Signal snap = filtered(noiseBurst(frames(0.01), 61, 0, 0.0012), Biquad::Kind::HighPass, 1800);
    addInto(body, beater, 0.35);
    addInto(body, snap, 0.45);
    return body;
}

Signal snapSnare() {
    const std::size_t length = frames(0.8);
    Signal s = modal(length, 226, membrane(0.07, 0.55), 0.12, 0.008);
    // Bright wires that ring a little longer than the head, and the crack of the stick.
    Signal wires = noiseBurst(length, 67, 0.0005, 0.085);
    wires = filtered(std::move(wires), Biquad::Kind::HighPass, 1800);
    wires = filtered(std::move(wires), Biquad::Kind::LowPass, 11000);
    addInto(s, wires, 0.9);
    Signal crack = filtered(noiseBurst(frames(0.01), 71, 0, 0.0015), Biquad::Kind::BandPass, 3500, 1.0);
    addInto(s, crack, 1.2);
    return saturated(std::move(s), 1.6);
}

// A crash: a dense wash from the low mids to the top, a bright noise layer that blooms after the
// hit, and a long decay.
Signal crash() {
    const std::size_t length = frames(5.4);
    Signal s = partialWash(length, 83, 96, 520, 16000, 1.6, 1.0, 12000);
    Signal sizzle = noiseBurst(length, 89, 0.025, 1.1);
    sizzle = filtered(std::move(sizzle), Biquad::Kind::HighPass, 5000);
    addInto(s, sizzle, 1.1);
    Signal core = filtered(squareCluster(length, brightMetal), Biquad::Kind::HighPass, 2500);
    addInto(s, multiplied(std::move(core), [](double t) { return decayEnvelope(t, 0.5); }), 0.5);
    return filtered(std::move(s), Biquad::Kind::HighPass, 250);
}

struct DrumFile {
    const char* path;
    std::function<Signal()> make;
    double release; // seconds of the final fade
};

const DrumFile kitFiles[] = {
    {"kicks/deep-01.wav", deepKick, 0.5},
    {"snares/body-01.wav", bodySnare, 0.3},
    {"hats/closed-01.wav", [] { return hat(deepMetal, 0.4, 0.045, 6500, 8500, 31); }, 0.05},
    {"hats/open-01.wav", [] { return hat(deepMetal, 2.2, 0.38, 6500, 8500, 37); }, 0.6},
    {"claps/classic-01.wav",
     [] {
         return clap(1150, {0.0, 0.009, 0.017, 0.027}, 0.09, 0.55, 47);
     },
     0.1},
    {"percs/tick-01.wav", [] { return tick(1450, 0.018, 53); }, 0.03},
    {"percs/tom-01.wav", [] { return tom(104, 0.42, 0.18, 0.5, 0.15, 59); }, 0.5},
    {"cymbals/ride-01.wav", ride, 1.5},
    {"kicks/punch-02.wav", punchKick, 0.15},
    {"snares/snap-01.wav", snapSnare, 0.15},
    {"hats/closed-05.wav", [] { return hat(brightMetal, 0.25, 0.022, 9500, 16000, 73); }, 0.03},
    {"hats/open-03.wav", [] { return hat(brightMetal, 1.6, 0.25, 9500, 16000, 79); }, 0.4},
    {"claps/classic-03.wav",
     [] {
         return clap(1650, {0.0, 0.007, 0.015, 0.022}, 0.06, 0.45, 97);
     },
     0.1},
    {"percs/tick-02.wav", [] { return tick(2350, 0.009, 101); }, 0.02},
    {"percs/tom-03.wav", [] { return tom(158, 0.24, 0.3, 0.6, 0.35, 103); }, 0.3},
    {"cymbals/crash-01.wav", crash, 1.8},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <DrumSamples folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path kit = std::filesystem::path(argv[1]) / "Pylon House Core";
    for (const DrumFile& file : kitFiles) {
        const std::filesystem::path path = kit / file.path;
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (!vora::writeFileReplacing(path.string(),
                                      monoWave::encode(finished(file.make(), file.release), sampleRate))) {
            std::fprintf(stderr, "drumgen: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    return 0;
}
