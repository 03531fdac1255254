// Writes the factory material of Samples/: wavetables into Factory-WT/ and grain sources into
// Factory-Grain/, all synthesized here (with the engine's own oscillators, filters and noise
// where they fit) and written as 16-bit mono WAV files at 48 kHz.
//
// Wavetables are eight single cycles of 512 samples that morph from the first to the last; each
// cycle is band-limited to the 32 harmonics the wavetable builder keeps, so what the file holds
// is what an oscillator plays. Grain sources are a few seconds long; the tonal ones are pitched
// at middle C, because the granular source plays a sample at its recorded pitch for that note.
// Every random number comes from a seeded xorshift, so the output is the same on every run.
#include "mono_wave.h"

#include <vora/dsp.h>
#include <vora/file_io.h>
#include <vora/noise.h>
#include <vora/spectral_oscillator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double twoPi = 6.283185307179586;
constexpr unsigned sampleRate = 48000;
constexpr float rate = static_cast<float>(sampleRate);
constexpr unsigned cycle = 512;
constexpr unsigned frames = 8;
constexpr unsigned harmonics = 32;
constexpr double middleC = 261.6255653;
constexpr double peakLevel = 0.89; // about -1 dBFS

using Signal = std::vector<double>;

Signal normalized(Signal s, double peak = peakLevel) {
    double top = 0;
    for (double v : s) top = std::max(top, std::fabs(v));
    if (top > 0)
        for (double& v : s) v *= peak / top;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Wavetables

using Cycle = std::array<double, cycle>;
using Spectrum = std::array<double, harmonics + 1>; // index = harmonic number, 0 unused

// A cycle from harmonic amplitudes: `sine` in sine phase, `cosine` in cosine phase.
Cycle fromHarmonics(const Spectrum& sine, const Spectrum& cosine = {}) {
    Cycle c{};
    for (unsigned h = 1; h <= harmonics; ++h) {
        if (sine[h] == 0 && cosine[h] == 0) continue;
        for (unsigned i = 0; i < cycle; ++i) {
            const double x = twoPi * h * i / cycle;
            c[i] += sine[h] * std::sin(x) + cosine[h] * std::cos(x);
        }
    }
    return c;
}

// A time-domain shape over one cycle (t in 0..1), analysed at eight times the resolution and
// rebuilt from harmonics 1..32. The Lanczos factors soften the cut at 32 so that sharp edges
// do not ring.
Cycle bandLimited(const std::function<double(double)>& shape) {
    constexpr unsigned points = cycle * 8;
    std::vector<double> x(points);
    for (unsigned i = 0; i < points; ++i) x[i] = shape(static_cast<double>(i) / points);
    Spectrum sine{}, cosine{};
    for (unsigned h = 1; h <= harmonics; ++h) {
        double s = 0, c = 0;
        for (unsigned i = 0; i < points; ++i) {
            const double a = twoPi * h * i / points;
            s += x[i] * std::sin(a);
            c += x[i] * std::cos(a);
        }
        const double u = static_cast<double>(h) / (harmonics + 1);
        const double sigma = std::sin(u * twoPi / 2) / (u * twoPi / 2);
        sine[h] = 2 * s / points * sigma;
        cosine[h] = 2 * c / points * sigma;
    }
    return fromHarmonics(sine, cosine);
}

// Eight frames, each scaled to the same peak so that a position sweep keeps its loudness.
Signal wavetable(const std::function<Cycle(double)>& frameAt) {
    Signal out;
    for (unsigned f = 0; f < frames; ++f) {
        const Cycle c = frameAt(static_cast<double>(f) / (frames - 1));
        const Signal one = normalized(Signal(c.begin(), c.end()));
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// A saw whose harmonics open up: 1, 2, 3, 5, 8, 13, 21 and finally all 32.
Cycle harmonicSweep(double x) {
    static constexpr unsigned counts[frames] = {1, 2, 3, 5, 8, 13, 21, 32};
    const unsigned n = counts[static_cast<unsigned>(std::lround(x * (frames - 1)))];
    Spectrum s{};
    for (unsigned h = 1; h <= n; ++h) s[h] = 1.0 / h;
    return fromHarmonics(s);
}

// Vowels sung on A2 (110 Hz): each harmonic weighted by three formant resonances.
Cycle vowel(double x) {
    struct Formants {
        double f1, f2, f3;
    };
    // oo, oh, uh, ah, ae, eh, ih, ee
    static constexpr Formants vowels[frames] = {{300, 870, 2240},  {570, 840, 2410},  {520, 1190, 2390},
                                                {730, 1090, 2440}, {660, 1720, 2410}, {530, 1840, 2480},
                                                {390, 1990, 2550}, {270, 2290, 3010}};
    const Formants& v = vowels[static_cast<unsigned>(std::lround(x * (frames - 1)))];
    const auto peak = [](double hz, double centre, double width) {
        const double d = (hz - centre) / width;
        return 1 / (1 + d * d);
    };
    Spectrum c{};
    for (unsigned h = 1; h <= harmonics; ++h) {
        const double hz = 110.0 * h;
        const double envelope = peak(hz, v.f1, 90) + 0.6 * peak(hz, v.f2, 120) + 0.3 * peak(hz, v.f3, 170);
        c[h] = envelope / std::sqrt(static_cast<double>(h));
    }
    return fromHarmonics({}, c);
}

// Hard sync: a saw restarted by the cycle, its own frequency rising from 1 to 4.5 times.
Cycle syncSweep(double x) {
    const double ratio = 1 + 3.5 * x;
    return bandLimited([ratio](double t) {
        const double p = ratio * t;
        return 2 * (p - std::floor(p)) - 1;
    });
}

// A sine through a sine folder with the drive rising from 1 to 7.
Cycle foldSweep(double x) {
    const double drive = 1 + 6 * x;
    return bandLimited([drive](double t) { return std::sin(twoPi / 4 * drive * std::sin(twoPi * t)); });
}

// A pulse narrowing from a square to a 6 % spike.
Cycle pulseSweep(double x) {
    const double width = 0.5 - 0.44 * x;
    return bandLimited([width](double t) { return t < width ? 1.0 : -1.0; });
}

// Drawbar registrations on harmonics 1, 2, 3, 4, 6, 8, 10, 12, 16, from a soft flute to full.
Cycle drawbars(double x) {
    static constexpr unsigned footage[9] = {1, 2, 3, 4, 6, 8, 10, 12, 16};
    static constexpr double registrations[frames][9] = {
        {8, 0, 0, 0, 0, 0, 0, 0, 0}, {8, 8, 0, 0, 0, 0, 0, 0, 0}, {8, 8, 6, 0, 0, 0, 0, 0, 0},
        {8, 6, 8, 6, 0, 0, 0, 0, 0}, {8, 8, 8, 8, 4, 0, 0, 0, 0}, {8, 8, 8, 8, 8, 6, 0, 0, 0},
        {8, 8, 8, 8, 8, 8, 6, 4, 0}, {8, 8, 8, 8, 8, 8, 8, 8, 8}};
    const auto& r = registrations[static_cast<unsigned>(std::lround(x * (frames - 1)))];
    Spectrum s{};
    for (unsigned k = 0; k < 9; ++k) s[footage[k]] = std::pow(10.0, (r[k] - 8) * 3 / 20) * (r[k] > 0);
    return fromHarmonics(s);
}

// Two-operator FM at ratio 1:1, the index growing from 0 to 4.5.
Cycle fmIndex(double x) {
    const double index = 4.5 * x;
    return bandLimited([index](double t) { return std::sin(twoPi * t + index * std::sin(twoPi * t)); });
}

// Phase distortion: a cosine read through a bent phase, from a pure sine to a bright saw.
Cycle phaseDistortion(double x) {
    const double knee = 0.5 - 0.46 * x;
    return bandLimited([knee](double t) {
        const double p = t < knee ? t * 0.5 / knee : 0.5 + (t - knee) * 0.5 / (1 - knee);
        return -std::cos(twoPi * p);
    });
}

// ---------------------------------------------------------------------------------------------
// Grain sources

struct Random {
    std::uint32_t state;
    double next() { // 0..1
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state & 0xFFFFFF) / 16777216.0;
    }
    double bipolar() { return 2 * next() - 1; }
};

std::size_t length(double seconds) { return static_cast<std::size_t>(seconds * sampleRate); }

// Short linear fades at both ends, so that a grain or loop never starts on a step.
Signal faded(Signal s, double inSeconds = 0.002, double outSeconds = 0.02) {
    const std::size_t in = std::min(length(inSeconds), s.size()),
                      out = std::min(length(outSeconds), s.size());
    for (std::size_t i = 0; i < in; ++i) s[i] *= static_cast<double>(i) / in;
    for (std::size_t i = 0; i < out; ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / out;
    return s;
}

// A band-pass of the engine's filter, settled on its mode before the first real sample.
struct BandPass {
    vora::Filter filter;
    BandPass() {
        for (int i = 0; i < 2048; ++i) filter.tick(0, 1000, 0.5f, rate, 3, 0);
    }
    double tick(double x, double hz, double resonance) {
        return filter.tick(static_cast<float>(x), static_cast<float>(hz), static_cast<float>(resonance), rate,
                           3, 0);
    }
};

// A plucked string on middle C, ringing out, from the engine's struck-string partials.
Signal pluck() {
    vora::SpectralOscillator string;
    string.resetPhase(0);
    const vora::SpectralOscillator::Partials unused{};
    Random noise{0x1234567};
    Signal s(length(2.5));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double tone = string.tick(static_cast<float>(middleC), rate, true, 2.2f, 0.5f, 0.18f, 0.75f,
                                        0.0004f, unused, 0, 0.5f, 0);
        // The pick's scrape: a few milliseconds of noise at the attack.
        const double scrape = noise.bipolar() * 0.15 * std::exp(-static_cast<double>(i) / 150);
        s[i] = tone + scrape;
    }
    return faded(s, 0.0005, 0.05);
}

// A C major arpeggio of plucks over three seconds, each string left to ring under the next.
Signal harpArpeggio() {
    static constexpr int steps[] = {0, 4, 7, 12, 16, 12, 7, 4};
    std::array<vora::SpectralOscillator, 3> strings{};
    std::array<double, 3> pitch{};
    const vora::SpectralOscillator::Partials unused{};
    Signal s(length(3.0));
    const std::size_t stepLength = s.size() / std::size(steps);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::size_t note = i / stepLength;
        if (i % stepLength == 0 && note < std::size(steps)) {
            strings[note % 3].resetPhase(0);
            pitch[note % 3] = middleC * std::exp2(steps[note] / 12.0);
        }
        double sum = 0;
        for (unsigned k = 0; k < 3; ++k) {
            if (pitch[k] == 0) continue;
            sum += strings[k].tick(static_cast<float>(pitch[k]), rate, true, 1.6f, 0.3f, 0.3f, 0.55f, 0,
                                   unused, 0, 0.5f, 0);
        }
        s[i] = sum;
    }
    return faded(s);
}

// A bowed string on middle C: a band-limited saw with vibrato and bow noise, through three body
// resonances, swelling in and easing off.
Signal bowed() {
    vora::Oscillator saw;
    std::array<BandPass, 3> body;
    static constexpr double bodyHz[3] = {280, 520, 1500};
    static constexpr double bodyGain[3] = {0.9, 0.7, 0.5};
    Random noise{0xBADC0DE};
    vora::Filter bowFilter;
    Signal s(length(3.0));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double vibrato = std::min(t / 0.8, 1.0) * 0.006 * std::sin(twoPi * 5.4 * t);
        const double hz = middleC * (1 + vibrato);
        const double bowNoise = bowFilter.tick(static_cast<float>(noise.bipolar()), 3000, 0.1f, rate, 0, 0);
        const double x =
            saw.tick(vora::Wave::Saw, static_cast<float>(hz), 0.5f, rate) * 0.8 + bowNoise * 0.12;
        double y = 0.25 * x;
        for (unsigned k = 0; k < 3; ++k) y += bodyGain[k] * body[k].tick(x, bodyHz[k], 0.6);
        const double swell = std::min(t / 0.35, 1.0) * (1 - 0.25 * std::max(0.0, t - 2.2));
        s[i] = y * swell;
    }
    return faded(s);
}

// Three voices singing "ah" on middle C, slightly apart in pitch, each a glottal pulse train
// through five formant resonances that drift towards "oh".
Signal choir() {
    static constexpr double ah[5] = {730, 1090, 2440, 3400, 4200};
    static constexpr double oh[5] = {570, 840, 2410, 3400, 4200};
    static constexpr double gains[5] = {1.0, 0.6, 0.35, 0.2, 0.12};
    static constexpr double detune[3] = {-0.004, 0.0, 0.005};
    std::array<vora::Oscillator, 3> pulses;
    std::array<BandPass, 5> formants;
    Random breath{0xC0FFEE};
    Signal s(length(3.0));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        double source = 0;
        for (unsigned v = 0; v < 3; ++v) {
            const double vibrato = 0.005 * std::sin(twoPi * (5.1 + 0.4 * v) * t + v);
            const double hz = middleC * (1 + detune[v] + vibrato);
            // A narrow pulse is rich in harmonics like the glottis; the formants shape it.
            source += pulses[v].tick(vora::Wave::Pulse, static_cast<float>(hz), 0.12f, rate);
        }
        source += 0.08 * breath.bipolar();
        const double drift = 0.5 - 0.5 * std::cos(twoPi * t / 6);
        double y = 0;
        for (unsigned k = 0; k < 5; ++k)
            y += gains[k] * formants[k].tick(source, ah[k] + (oh[k] - ah[k]) * drift, 0.85);
        s[i] = y * std::min(t / 0.25, 1.0);
    }
    return faded(s);
}

// Breath through a mouth shaping vowels: noise through formants gliding oo, ah, ee, oh.
Signal whisper() {
    static constexpr double path[5][3] = {
        {300, 870, 2240}, {730, 1090, 2440}, {270, 2290, 3010}, {570, 840, 2410}, {300, 870, 2240}};
    std::array<BandPass, 3> formants;
    vora::NoiseState noise;
    noise.reset(0x5EED);
    Signal s(length(3.0));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double u = static_cast<double>(i) / s.size() * 4;
        const auto a = static_cast<unsigned>(u);
        const double w = u - a;
        const double x = noise.tick(vora::pinkNoise, 12000, {}, 0, 0, 1, rate);
        double y = 0;
        for (unsigned k = 0; k < 3; ++k) {
            const double hz =
                path[a][k] + (path[a + 1][k] - path[a][k]) * (0.5 - 0.5 * std::cos(w * twoPi / 2));
            y += (k == 0 ? 1.0 : 0.6) * formants[k].tick(x, hz, 0.9);
        }
        s[i] = y * (0.6 + 0.4 * std::sin(twoPi * 1.3 * static_cast<double>(i) / sampleRate));
    }
    return faded(s, 0.02, 0.05);
}

// Wind: pink noise through a resonance that wanders, in slow gusts.
Signal wind() {
    vora::NoiseState noise;
    noise.reset(0xA1B2C3);
    BandPass howl;
    Signal s(length(3.0));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double x = noise.tick(vora::pinkNoise, 9000, {}, 0, 0, 1, rate);
        const double hz =
            500 * std::exp2(1.2 * std::sin(twoPi * 0.23 * t) + 0.5 * std::sin(twoPi * 0.61 * t + 1));
        const double gust = 0.55 + 0.45 * std::sin(twoPi * 0.37 * t + 0.5 * std::sin(twoPi * 0.9 * t));
        s[i] = (howl.tick(x, hz, 0.8) + 0.15 * x) * gust;
    }
    return faded(s, 0.05, 0.05);
}

// Rain: hundreds of tiny drops (short falling chirps) over a soft hiss.
Signal rain() {
    Random random{0xD809};
    vora::NoiseState hiss;
    hiss.reset(0x7777);
    Signal s(length(3.0));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = 0.05 * hiss.tick(vora::whiteNoise, 6000, {}, 0, 0, 1, rate);
    for (int drop = 0; drop < 420; ++drop) {
        const std::size_t start = static_cast<std::size_t>(random.next() * (s.size() - 1));
        const double hz = 1500 + 3000 * random.next();
        const double level = 0.05 + 0.25 * random.next() * random.next();
        const std::size_t span = std::min<std::size_t>(length(0.03), s.size() - start);
        for (std::size_t k = 0; k < span; ++k) {
            const double t = static_cast<double>(k) / sampleRate;
            s[start + k] += level * std::exp(-t * 250) * std::sin(twoPi * hz * t * (1 + 20 * t));
        }
    }
    return faded(s, 0.01, 0.05);
}

// Bells of an inharmonic spectrum struck at random on the notes of a C pentatonic scale.
Signal bellCloud() {
    static constexpr double ratios[] = {0.5, 1.0, 1.19, 1.56, 2.0, 2.51, 2.74, 3.0, 3.76, 4.07};
    static constexpr int scale[] = {0, 2, 4, 7, 9, 12, 14, 16};
    Random random{0xBE11};
    Signal s(length(3.0));
    for (int strike = 0; strike < 14; ++strike) {
        const std::size_t start = static_cast<std::size_t>(random.next() * 0.8 * s.size());
        const double f0 = middleC * std::exp2(scale[static_cast<int>(random.next() * 8)] / 12.0);
        const double level = 0.3 + 0.7 * random.next();
        for (std::size_t p = 0; p < std::size(ratios); ++p) {
            const double hz = f0 * ratios[p];
            if (hz > 0.45 * sampleRate) continue;
            const double decay = 0.8 + 3.0 / (1 + static_cast<double>(p)); // higher partials die sooner
            // A phasor rotated and shrunk every sample: one complex multiply instead of sin and exp.
            const std::complex<double> step =
                std::polar(std::exp(-3 / (decay * sampleRate)), twoPi * hz / sampleRate);
            std::complex<double> z = level / (1 + 0.5 * static_cast<double>(p));
            const std::size_t attack = length(0.002);
            for (std::size_t i = start; i < s.size(); ++i, z *= step)
                s[i] += z.imag() * std::min(static_cast<double>(i - start) / attack, 1.0);
        }
    }
    return faded(s);
}

// White, pink or brown noise from the engine's own noise source, tone fully open.
Signal noiseColour(unsigned colour) {
    vora::NoiseState noise;
    noise.reset(0x2468ACE + colour);
    Signal s(length(2.0));
    for (double& v : s) v = noise.tick(colour, 20000, {}, 0, 0, 1, rate);
    return faded(s, 0.005, 0.005);
}

struct Asset {
    const char* folder;
    const char* name;
    std::function<Signal()> make;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SAMPLES_FOLDER\n", argc > 0 ? argv[0] : "zanto_samplegen");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const Asset assets[] = {
        {"Factory-WT", "Harmonic-Sweep.wav", [] { return wavetable(harmonicSweep); }},
        {"Factory-WT", "Formant-Vowels.wav", [] { return wavetable(vowel); }},
        {"Factory-WT", "Sync-Sweep.wav", [] { return wavetable(syncSweep); }},
        {"Factory-WT", "Fold-Sweep.wav", [] { return wavetable(foldSweep); }},
        {"Factory-WT", "Pulse-Width.wav", [] { return wavetable(pulseSweep); }},
        {"Factory-WT", "Drawbar-Organ.wav", [] { return wavetable(drawbars); }},
        {"Factory-WT", "FM-Index.wav", [] { return wavetable(fmIndex); }},
        {"Factory-WT", "Phase-Bend.wav", [] { return wavetable(phaseDistortion); }},
        {"Factory-Grain", "Pluck-C4.wav", [] { return normalized(pluck()); }},
        {"Factory-Grain", "Harp-Arpeggio.wav", [] { return normalized(harpArpeggio()); }},
        {"Factory-Grain", "Bowed-C4.wav", [] { return normalized(bowed()); }},
        {"Factory-Grain", "Choir-Ah.wav", [] { return normalized(choir()); }},
        {"Factory-Grain", "Whisper-Vowels.wav", [] { return normalized(whisper()); }},
        {"Factory-Grain", "Wind.wav", [] { return normalized(wind()); }},
        {"Factory-Grain", "Rain.wav", [] { return normalized(rain()); }},
        {"Factory-Grain", "Bell-Cloud.wav", [] { return normalized(bellCloud()); }},
        {"Factory-Grain", "Noise-White.wav", [] { return normalized(noiseColour(vora::whiteNoise), 0.7); }},
        {"Factory-Grain", "Noise-Pink.wav", [] { return normalized(noiseColour(vora::pinkNoise), 0.7); }},
        {"Factory-Grain", "Noise-Brown.wav", [] { return normalized(noiseColour(vora::brownNoise), 0.7); }},
    };
    for (const Asset& asset : assets) {
        const std::filesystem::path folder = root / asset.folder;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const std::string path = (folder / asset.name).string();
        if (error || !vora::writeFileReplacing(path, monoWave::encode(asset.make(), sampleRate))) {
            std::fprintf(stderr, "zanto_samplegen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
