/*
 * Reads a 16-bit stereo PCM WAV file into a StereoTake and measures it over half-open frame ranges
 * [first, last). The measures are peak and RMS level in dBFS, the spectral centroid of the mid
 * signal, and an onset-strength curve with one value per hop. That curve, with the same hop and
 * rate, feeds onsetTempo and onGridCount, which turn hop indices into time.
 */
#include "files/demo_measures.h"
#include "engine/source_measure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numeric>

namespace {

// Assembles a little-endian value from four bytes. Each byte goes through unsigned char so that
// bytes of 0x80 and above do not sign-extend. The caller must make sure four bytes exist at `at`.
std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

unsigned le16(const std::string& b, std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

// The 1e-9 floor makes silence read as -180 dB instead of minus infinity.
double db(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-9)); }

float mid(const StereoTake& take, std::size_t i) { return 0.5f * (take.left[i] + take.right[i]); }

using vora::measure::fft;

} // namespace

// Walks the chunks after the 12-byte header and returns true at the first data chunk seen while
// the last format chunk was accepted. It returns false for wrong tags, a chunk running past the
// end of the file, or no such data chunk.
bool readStereoWav(const std::string& path, StereoTake& take) {
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
    bool format = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const std::size_t size = le32(b, at + 4);
        const std::size_t body = at + 8;
        // Any declared chunk that does not fit in the bytes read rejects the whole file.
        if (body + size > b.size()) return false;
        if (id == "fmt " && size >= 16) {
            // Accepts only tag 1, two channels and 16 bits. A later format chunk overwrites both
            // this flag and the rate.
            format = le16(b, body) == 1 && le16(b, body + 2) == 2 && le16(b, body + 14) == 16;
            take.rate = static_cast<int>(le32(b, body + 4));
        } else if (id == "data" && format) {
            // Four bytes per stereo frame, so a partial trailing frame is dropped. For example, a
            // 10-byte chunk gives 2 frames.
            const std::size_t frames = size / 4;
            take.left.resize(frames);
            take.right.resize(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                take.left[i] = static_cast<float>(static_cast<std::int16_t>(le16(b, body + 4 * i))) / 32768.0f;
                take.right[i] = static_cast<float>(static_cast<std::int16_t>(le16(b, body + 4 * i + 2))) / 32768.0f;
            }
            return true;
        }
        // A chunk of odd size is followed by a pad byte, which is skipped here.
        at = body + size + (size & 1);
    }
    return false;
}

// Takes the largest magnitude across both channels. An empty range leaves the peak at 0, which
// gives -180 dB.
double peakDbfs(const StereoTake& take, std::size_t first, std::size_t last) {
    float peak = 0;
    for (std::size_t i = first; i < last; ++i) peak = std::max({peak, std::fabs(take.left[i]), std::fabs(take.right[i])});
    return db(peak);
}

double rmsDbfs(const StereoTake& take, std::size_t first, std::size_t last) {
    double sum = 0;
    for (std::size_t i = first; i < last; ++i)
        sum += static_cast<double>(take.left[i]) * take.left[i] + static_cast<double>(take.right[i]) * take.right[i];
    // The mean covers both channels, hence 2 times the frame count. The count is held at 1 or more
    // so that an empty range does not divide by zero.
    return db(std::sqrt(sum / (2.0 * static_cast<double>(std::max<std::size_t>(last - first, 1)))));
}

// Hann-windows non-overlapping 4096-frame blocks of the mid signal and averages bin frequencies
// weighted by power, skipping DC and the top half. A trailing partial block is ignored, and a
// range under 4096 frames returns 0. For example, at 48000 Hz bin 100 stands for 1171.875 Hz.
double spectralCentroid(const StereoTake& take, std::size_t first, std::size_t last) {
    constexpr std::size_t size = 4096;
    double weighted = 0, total = 0;
    std::vector<std::complex<double>> frame(size);
    for (std::size_t at = first; at + size <= last; at += size) {
        for (std::size_t i = 0; i < size; ++i) {
            const double window = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / size);
            frame[i] = window * mid(take, at + i);
        }
        fft(frame);
        for (std::size_t k = 1; k < size / 2; ++k) {
            const double power = std::norm(frame[k]);
            weighted += power * static_cast<double>(k) * take.rate / size;
            total += power;
        }
    }
    return total > 0 ? weighted / total : 0;
}

// For each whole hop, sums the squared second difference of the mid signal and takes its log.
// Strength is the rise from the previous hop's value, clamped at zero, so entry 0 is always 0.
// `previous` and `previousStep` carry across hop boundaries.
std::vector<double> onsetStrength(const StereoTake& take, std::size_t first, std::size_t last, int hop) {
    std::vector<double> energy;
    float previous = 0, previousStep = 0;
    for (std::size_t at = first; at + static_cast<std::size_t>(hop) <= last; at += static_cast<std::size_t>(hop)) {
        double sum = 0;
        for (std::size_t i = at; i < at + static_cast<std::size_t>(hop); ++i) {
            const float x = mid(take, i);
            const float step = x - previous;
            sum += static_cast<double>(step - previousStep) * (step - previousStep);
            previous = x;
            previousStep = step;
        }
        energy.push_back(std::log10(sum + 1e-9));
    }
    std::vector<double> strength(energy.size(), 0);
    for (std::size_t i = 1; i < energy.size(); ++i) strength[i] = std::max(0.0, energy[i] - energy[i - 1]);
    return strength;
}

double onsetTempo(const std::vector<double>& strength, int hop, int rate, double low) {
    const double hopsPerMinute = 60.0 * rate / hop;
    double best = low, bestScore = -1;
    for (double bpm = low; bpm < 2 * low; bpm += 0.1) {
        // The strength against itself one to eight beats later, read between hops: an echo a
        // dotted eighth after each note lines up with itself at 4/3 of the tempo for a beat or
        // two, the beat itself at every lag.
        double score = 0;
        for (int beats = 1; beats <= 8; ++beats) {
            // At 48000 Hz with a 512-frame hop, there are 5625 hops per minute. One beat at 120
            // bpm is then 46.875 hops: whole 46, part 0.875.
            const double lag = beats * hopsPerMinute / bpm;
            const auto whole = static_cast<std::size_t>(lag);
            const double part = lag - static_cast<double>(whole);
            for (std::size_t i = 0; i + whole + 1 < strength.size(); ++i)
                score += strength[i] * ((1 - part) * strength[i + whole] + part * strength[i + whole + 1]);
        }
        // The strict comparison keeps the lowest tempo when scores tie.
        if (score > bestScore) {
            bestScore = score;
            best = bpm;
        }
    }
    return best;
}

// Counts local peaks of the strength that lie at least two standard deviations above the mean. It
// also counts how many of those lie within `tolerance` seconds of a sixteenth-note grid line.
GridCount onGridCount(const std::vector<double>& strength, int hop, int rate, double bpm, double tolerance) {
    const double mean = std::accumulate(strength.begin(), strength.end(), 0.0) / static_cast<double>(strength.size());
    double variance = 0;
    for (double s : strength) variance += (s - mean) * (s - mean);
    const double threshold = mean + 2 * std::sqrt(variance / static_cast<double>(strength.size()));
    const double sixteenth = 15.0 / bpm; // seconds
    GridCount count;
    for (std::size_t i = 1; i + 1 < strength.size(); ++i) {
        if (strength[i] < threshold || strength[i] < strength[i - 1] || strength[i] < strength[i + 1]) continue;
        ++count.clear;
        // The hop's middle stands for the onset inside it.
        const double seconds = (static_cast<double>(i) + 0.5) * hop / rate;
        // At 120 bpm a sixteenth lasts 0.125 s. The smaller of the offset and its complement is
        // the distance to the nearer grid line, on either side.
        const double offset = std::fmod(seconds, sixteenth);
        if (std::min(offset, sixteenth - offset) <= tolerance) ++count.onGrid;
    }
    return count;
}
