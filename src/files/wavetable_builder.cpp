#include "files/wavetable_builder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr unsigned cycle = vora::Wavetable::size;
constexpr unsigned harmonicCount = 32;
constexpr unsigned levelStride = vora::Wavetable::size * vora::Wavetable::frames;

using Cycle = std::array<float, cycle>;

// The analysis basis: cos and sin of harmonics 1..32 over one 512-sample cycle (row 0 unused),
// in single precision like the tables themselves. About 33 000 sin/cos pairs, so it is built
// once, in place in static storage, on the first import.
struct Harmonics {
    std::array<Cycle, harmonicCount + 1> cosine{};
    std::array<Cycle, harmonicCount + 1> sine{};

    Harmonics() {
        for (unsigned h = 1; h <= harmonicCount; ++h) {
            const float a = static_cast<float>(h) * 6.2831855f;
            for (unsigned i = 0; i < cycle; ++i) {
                const float x = a * static_cast<float>(i) / static_cast<float>(cycle);
                cosine[h][i] = std::cos(x);
                sine[h][i] = std::sin(x);
            }
        }
    }
};

const Harmonics& harmonics() {
    static const Harmonics basis;
    return basis;
}

// `span` samples from `start`, linearly resampled to one 512-point cycle that wraps at its end.
Cycle resample(std::span<const float> pcm, std::size_t start, std::size_t span) {
    Cycle waveform;
    for (unsigned i = 0; i < cycle; ++i) {
        const double offset = static_cast<double>(span) * i / cycle;
        const auto k = static_cast<std::size_t>(offset);
        const double t = offset - static_cast<double>(k);
        waveform[i] = static_cast<float>(pcm[start + k] * (1 - t) + pcm[start + (k + 1) % span] * t);
    }
    return waveform;
}

// Analyses one cycle into harmonics 1..32 and writes frame `frame` of all six levels: level L is
// the sum of the first 32 >> L harmonics, so one running sum passes through every level in turn.
void writeFrame(vora::Wavetable& table, unsigned frame, const Cycle& waveform) {
    const Harmonics& basis = harmonics();
    constexpr float norm = 2.0f / cycle;
    Cycle sum{};
    float peak = 1; // only material that would pass full scale is scaled down
    for (unsigned h = 1; h <= harmonicCount; ++h) {
        float c = 0, s = 0;
        for (unsigned i = 0; i < cycle; ++i) {
            c += waveform[i] * basis.cosine[h][i];
            s += waveform[i] * basis.sine[h][i];
        }
        c *= norm;
        s *= norm;
        for (unsigned i = 0; i < cycle; ++i) sum[i] += c * basis.cosine[h][i] + s * basis.sine[h][i];
        if (std::has_single_bit(h)) {
            const unsigned level = vora::Wavetable::levels - 1 - static_cast<unsigned>(std::countr_zero(h));
            float* out = table.data.data() + level * levelStride + frame * cycle;
            std::copy(sum.begin(), sum.end(), out);
            for (float v : sum) peak = std::max(peak, std::fabs(v));
        }
    }
    for (unsigned level = 0; level < vora::Wavetable::levels; ++level) {
        float* out = table.data.data() + level * levelStride + frame * cycle;
        for (unsigned i = 0; i < cycle; ++i) out[i] /= peak;
    }
}

} // namespace

vora::Wavetable makeTable(std::span<const float> pcm, unsigned frequency) {
    vora::Wavetable table;
    table.magic = vora::wavetableMagic;
    table.version = 1;
    table.sourceFrames = static_cast<std::uint32_t>(std::min<std::size_t>(pcm.size(), UINT32_MAX));
    table.sourceRate = frequency;
    table.frameCount = vora::Wavetable::frames;
    const std::size_t n = pcm.size();
    if (n == 0) return table; // nothing to resample from; silent frames are still a valid table

    const bool packed = n >= cycle && n % cycle == 0;
    const std::size_t cycles = n / cycle;
    for (unsigned f = 0; f < vora::Wavetable::frames; ++f) {
        // Packed: the cycle nearest to f/7 of the way through the file (f = 0 the first, 7 the last).
        const std::size_t start = packed ? ((cycles - 1) * f + 3) / 7 * cycle : 0;
        const std::size_t span = packed ? cycle : n;
        writeFrame(table, f, resample(pcm, start, span));
    }
    return table;
}
