#include "files/noise_recording.h"

#include <vora/file_io.h>

#include <cstdint>

namespace {

constexpr int lastNoiseNumber = 9999;
constexpr std::uint32_t headerBytesAfterSize = 36; // from "WAVE" to the data chunk's size field

void put16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Full scale is 32767 both ways, so that a take and its inverse are stored alike.
std::int16_t pcm16(float x) {
    if (x < -1) return -32767;
    if (x > 1) return 32767;
    return static_cast<std::int16_t>(x * 32767);
}

std::string waveBytes(const float* pcm, unsigned frames, int rate) {
    const auto dataBytes = static_cast<std::uint32_t>(2 * frames);
    const auto sampleRate = static_cast<std::uint32_t>(rate);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    put32(out, headerBytesAfterSize + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, sampleRate);
    put32(out, 2 * sampleRate);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (unsigned i = 0; i < frames; ++i) put16(out, static_cast<std::uint16_t>(pcm16(pcm[i])));
    return out;
}

} // namespace

std::string writeNoiseRecording(const float* pcm, unsigned frames, int rate) {
    // Made before a name is claimed, so that nothing can fail between the claim and the write.
    const std::string bytes = waveBytes(pcm, frames, rate);
    // A number is taken by creating its file, never by looking first: between a look and the
    // write another save could take the same number, and one of the two takes would be lost.
    for (int n = 1; n <= lastNoiseNumber; ++n) {
        const std::string name = "NoiseMic-" + std::to_string(n) + ".wav";
        const std::string path = "Samples/" + name;
        switch (vora::createFileExclusive(path)) {
        case vora::CreateResult::Created:
            return vora::writeClaimedFile(path, bytes, true) ? name : std::string();
        case vora::CreateResult::Exists:
            continue;
        case vora::CreateResult::Failed:
            return {};
        }
    }
    return {};
}
