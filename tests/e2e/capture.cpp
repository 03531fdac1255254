/*
 * Turns raw captured audio and WAV files into Capture sample vectors, writes captures as WAV, and
 * measures them. Samples are little-endian signed 16-bit, interleaved left and right, 4 bytes per
 * frame. The measurements scan frame ranges [from, to): the first and last frame with sound, the
 * peak magnitude, the level of one sine frequency, a pitch estimate and the longest stuck run. All
 * of them except toneLevel cut `to` to the capture's length.
 */
#include "e2e/capture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace e2e {

namespace {

// Little-endian: the low byte first.
void put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

// A frame sounds when either channel is not 0.
bool frameSounds(const Capture& capture, std::size_t frame) {
    return capture.samples[2 * frame] != 0 || capture.samples[2 * frame + 1] != 0;
}

} // namespace

Capture readCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Capture capture;
    // A partly written last frame is left out.
    const std::size_t frames = bytes.size() / 4;
    capture.samples.resize(2 * frames);
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        // Going through uint16 turns 0xFFFF into -1.
        capture.samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
    }
    return capture;
}

std::size_t captureFramesOnDisk(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    // A missing file counts as 0 frames.
    return static_cast<std::size_t>(info.st_size) / 4;
}

Capture readWav(const std::string& path, std::string& header) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header is not parsed: samples are read from byte 44 on, and an odd trailing byte is
    // ignored.
    header = bytes.substr(0, 44);
    Capture c;
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
        c.samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(
            static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8)));
    return c;
}

bool writeWav(const Capture& capture, const std::string& path) {
    const auto dataBytes = static_cast<std::uint32_t>(capture.samples.size() * 2);
    std::string out = "RIFF";
    // The RIFF size counts everything after its own field: the 36 header bytes that follow plus
    // the data.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 2);
    put32(out, captureRate);
    // Byte rate and block align follow from 2 channels of 2 bytes each.
    put32(out, captureRate * 4);
    put16(out, 4);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (std::int16_t s : capture.samples) put16(out, static_cast<std::uint16_t>(s));
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // True only when the file opened and the whole write succeeded.
    return static_cast<bool>(file);
}

std::optional<std::size_t> firstSound(const Capture& capture, std::size_t from, std::size_t to) {
    to = std::min(to, capture.frames());
    for (std::size_t i = from; i < to; ++i)
        if (frameSounds(capture, i)) return i;
    return std::nullopt;
}

std::optional<std::size_t> lastSound(const Capture& capture, std::size_t from, std::size_t to) {
    to = std::min(to, capture.frames());
    // Scans backward from to - 1 down to from.
    for (std::size_t i = to; i > from; --i)
        if (frameSounds(capture, i - 1)) return i - 1;
    return std::nullopt;
}

int peak(const Capture& capture, std::size_t from, std::size_t to) {
    to = std::min(to, capture.frames());
    int most = 0;
    // Indices 2*from to 2*to cover both channels of each frame.
    for (std::size_t i = 2 * from; i < 2 * to; ++i) most = std::max(most, std::abs(int{capture.samples[i]}));
    return most;
}

// A single-bin Fourier sum over the mono frames. Scaling by 2/N gives the sine's amplitude, and
// dividing by 32768 makes it a fraction of full scale, so a full-scale sine gives about 1.
double toneLevel(const Capture& c, std::size_t from, std::size_t to, double hz) {
    double re = 0, im = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double phase = 2 * M_PI * hz * static_cast<double>(i) / captureRate;
        re += c.mono(i) * std::cos(phase);
        im += c.mono(i) * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(to - from) / 32768.0;
}

double pitchHz(const Capture& capture, std::size_t from, std::size_t to) {
    to = std::min(to, capture.frames());
    // At 48 kHz the lags run from 24 frames (2000 Hz) to 960 frames (50 Hz).
    constexpr std::size_t shortestLag = captureRate / 2000, longestLag = captureRate / 50;
    // At least 3,840 frames are needed.
    if (to <= from || to - from < 4 * longestLag) return 0;
    // With the window cut short by longestLag + 1, from + i + lag reaches at most to - 1.
    const std::size_t window = to - from - longestLag - 1;
    // The cumulative-mean-normalised difference function: its first dip below the threshold is
    // the period, which keeps an octave-down lag (a dip nearly as deep) from winning.
    std::vector<double> d(longestLag + 2, 1.0);
    double running = 0;
    for (std::size_t lag = 1; lag <= longestLag + 1; ++lag) {
        double sum = 0;
        for (std::size_t i = 0; i < window; ++i) {
            const double delta = capture.mono(from + i) - capture.mono(from + i + lag);
            sum += delta * delta;
        }
        running += sum;
        // Each lag's difference divided by the mean difference over lags 1 to lag. With no
        // difference at all (silence) the value is 1, which never passes the threshold.
        d[lag] = running > 0 ? sum * static_cast<double>(lag) / running : 1.0;
    }
    constexpr double threshold = 0.15;
    for (std::size_t lag = shortestLag; lag <= longestLag; ++lag) {
        if (d[lag] >= threshold) continue;
        while (lag + 1 <= longestLag && d[lag + 1] < d[lag]) ++lag;
        // A parabola through the dip and its neighbours places the period between whole frames.
        const double a = d[lag - 1], b = d[lag], c = d[lag + 1];
        const double bend = a - 2 * b + c;
        // The parabola's vertex. A flat or upward-bending neighbourhood keeps the whole lag.
        const double offset = bend > 0 ? 0.5 * (a - c) / bend : 0.0;
        return captureRate / (static_cast<double>(lag) + offset);
    }
    return 0;
}

std::size_t longestStuckRun(const Capture& capture) {
    std::size_t longest = 0;
    for (int channel = 0; channel < 2; ++channel) {
        std::size_t run = 0;
        std::int16_t previous = 0;
        for (std::size_t i = 0; i < capture.frames(); ++i) {
            const std::int16_t v = capture.samples[2 * i + static_cast<std::size_t>(channel)];
            // A zero resets the run and is never counted, so silence is not reported as stuck.
            run = v != 0 && v == previous ? run + 1 : 1;
            previous = v;
            if (v != 0) longest = std::max(longest, run);
        }
    }
    return longest;
}

} // namespace e2e
