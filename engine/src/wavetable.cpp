// The built-in wavetable, made from harmonic amplitude tables by additive synthesis, and the
// validity check for tables that come from outside.
#include <vora/wavetable.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <numbers>

namespace vora {
namespace {

constexpr unsigned harmonicLimit = 32;

// Harmonic k's amplitude is amplitude[k - 1]; `cosinePhase` puts every harmonic in cosine
// instead of sine phase.
struct Spectrum {
    std::array<double, harmonicLimit> amplitude{};
    bool cosinePhase = false;
};

Spectrum listed(std::initializer_list<double> values) {
    Spectrum s;
    std::size_t k = 0;
    for (double v : values) s.amplitude[k++] = v;
    return s;
}

std::array<Spectrum, Wavetable::frames> builtinSpectra() {
    std::array<Spectrum, Wavetable::frames> spectra;
    spectra[0] = listed({0.9});
    for (unsigned k = 1; k <= harmonicLimit; ++k) {
        const double h = k;
        if (k % 2 == 1) {
            // Triangle: odd harmonics with alternating sign, falling as 1/k^2.
            spectra[1].amplitude[k - 1] = 0.7389 * ((k / 2) % 2 == 0 ? 1 : -1) / (h * h);
            spectra[3].amplitude[k - 1] = 0.9717 / h; // square
        }
        spectra[2].amplitude[k - 1] = -0.4993 / h; // saw
        // A 20 % pulse centred on phase 0 has only cosine terms, with every fifth harmonic at zero;
        // its mean is left out, which the zero-mean frame needs anyway.
        spectra[6].amplitude[k - 1] = 2 / (std::numbers::pi * h) * std::sin(std::numbers::pi * h * 0.2);
    }
    spectra[6].cosinePhase = true;
    spectra[4] = listed({0.1112, 0.1940, 0.2739, 0.2637, 0.1643, 0.0647, 0.0159, 0.0024, 0.0002});
    spectra[5] = listed({0.5320, 0.3724, 0.2128});
    spectra[7] = listed({0.2101, 0.0286, 0.0465, 0.0707, 0.0979, 0.1222, 0.1364, 0.1358, 0.1203, 0.0946,
                         0.0660, 0.0408, 0.0223, 0.0108, 0.0046, 0.0018, 0.0006, 0.0002});
    return spectra;
}

// Every level is summed from the spectrum directly, with the scale that gives level 0 its peak
// of 0.9, so the levels differ only by the harmonics they leave out.
void build(Wavetable& w) {
    w.magic = wavetableMagic;
    w.version = 1;
    w.sourceFrames = Wavetable::size;
    w.sourceRate = 44100;
    w.frameCount = Wavetable::frames;
    const auto spectra = builtinSpectra();
    // Harmonic k at sample i is entry k * i of one cycle table (mod 512).
    std::array<double, Wavetable::size> sine{}, cosine{};
    for (unsigned i = 0; i < Wavetable::size; ++i) {
        sine[i] = std::sin(2 * std::numbers::pi * i / Wavetable::size);
        cosine[i] = std::cos(2 * std::numbers::pi * i / Wavetable::size);
    }
    const auto& basisOf = [&](const Spectrum& s) -> const std::array<double, Wavetable::size>& {
        return s.cosinePhase ? cosine : sine;
    };
    std::array<double, Wavetable::size> cycle{};
    for (unsigned f = 0; f < Wavetable::frames; ++f) {
        const Spectrum& spectrum = spectra[f];
        double scale = 1;
        for (unsigned level = 0; level < Wavetable::levels; ++level) {
            const unsigned highest = harmonicLimit >> level;
            const auto& basis = basisOf(spectrum);
            for (unsigned i = 0; i < Wavetable::size; ++i) {
                double sum = 0;
                for (unsigned k = 1; k <= highest; ++k) {
                    sum += spectrum.amplitude[k - 1] * basis[(k * i) & (Wavetable::size - 1)];
                }
                cycle[i] = sum;
            }
            if (level == 0) {
                double peak = 0;
                for (double x : cycle) peak = std::max(peak, std::fabs(x));
                scale = 0.9 / peak;
            }
            float* out = w.data.data() + (level * Wavetable::frames + f) * Wavetable::size;
            for (unsigned i = 0; i < Wavetable::size; ++i) out[i] = static_cast<float>(cycle[i] * scale);
        }
    }
}

} // namespace

const Wavetable* builtinWavetable() {
    // Static storage rather than a returned value: the record is 96 KiB.
    static const Wavetable* const table = [] {
        static Wavetable w;
        build(w);
        return &w;
    }();
    return table;
}

bool validWavetable(const Wavetable& w) {
    if (w.magic != wavetableMagic || w.version != 1 || w.frameCount != Wavetable::frames) return false;
    for (float x : w.data) {
        if (!(std::fabs(x) <= 1.001f)) return false; // also refuses NaN and infinities
    }
    return true;
}

} // namespace vora
