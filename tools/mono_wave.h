// The WAV files the generators of the factory material write: mono, 16-bit PCM.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace monoWave {

inline void put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The whole file of `signal` (values beyond -1..1 are clipped), rounded to the nearest step.
inline std::string encode(const std::vector<double>& signal, std::uint32_t sampleRate) {
    const auto dataBytes = static_cast<std::uint32_t>(signal.size() * 2);
    std::string out = "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, sampleRate);
    put32(out, sampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (double v : signal) {
        const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767);
        put16(out, static_cast<unsigned>(q) & 0xFFFF);
    }
    return out;
}

} // namespace monoWave
