// The WAV reader behind every audio import: RIFF/WAVE bytes in, one mono float signal and its
// sample rate out. Strict on purpose: whatever it does not fully understand is refused with one
// short upper-case code that the callers show or log.
//
// The bytes come from files the user copied onto the card, so every size and offset read from
// them is checked against the buffer before it is used. The sums are done in 64 bits: a RIFF
// or chunk size near 2^32 would wrap around in 32-bit arithmetic, pass the bounds check and send
// the reader far past the end of the buffer.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vora {

// Largest WAV file any import accepts (8 MiB), and the smallest that can hold a header.
inline constexpr std::size_t maxWaveFileBytes = 8388608;
inline constexpr std::size_t minWaveFileBytes = 44;

// Little-endian fields; the caller guarantees that the bytes exist.
inline std::uint16_t waveU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::uint32_t waveU32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

namespace wave_detail {

inline bool tagIs(std::span<const std::uint8_t> b, std::size_t at, std::string_view tag) {
    for (std::size_t i = 0; i < 4; ++i)
        if (b[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
    return true;
}

// The tail of the sub-format identifier that every standard extensible file carries; the first
// four bytes before it are the plain format code.
inline constexpr std::array<std::uint8_t, 12> subFormatTail{0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                            0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

inline constexpr std::uint32_t pcmFormat = 1;
inline constexpr std::uint32_t floatFormat = 3;
inline constexpr std::uint32_t extensibleFormat = 0xFFFE;

// A float sample beyond this is taken for a broken file rather than hot audio.
inline constexpr float floatSampleLimit = 16;

// What the chunk walk found.
struct WaveLayout {
    bool haveFormat = false;
    bool haveData = false;
    std::uint32_t format = 0;
    unsigned channels = 0;
    std::uint32_t rate = 0;
    unsigned blockAlign = 0;
    unsigned bits = 0;
    std::size_t dataOffset = 0;
    std::uint64_t dataSize = 0;
};

// Reads a "fmt " payload of `size` bytes at `at` (already known to lie inside the buffer).
inline const char* readFormat(std::span<const std::uint8_t> b, std::size_t at, std::uint64_t size,
                              WaveLayout& layout) {
    if (layout.haveFormat || size < 16) return "INVALID_FORMAT_CHUNK";
    layout.haveFormat = true;
    layout.format = waveU16(b, at);
    layout.channels = waveU16(b, at + 2);
    layout.rate = waveU32(b, at + 4);
    layout.blockAlign = waveU16(b, at + 12);
    layout.bits = waveU16(b, at + 14);
    // An extensible header whose extension is too short to hold a sub-format keeps the tag
    // 0xFFFE, which the format check then refuses.
    if (layout.format == extensibleFormat && size >= 40 && waveU16(b, at + 16) >= 22) {
        for (std::size_t i = 0; i < subFormatTail.size(); ++i)
            if (b[at + 28 + i] != subFormatTail[i]) return "UNSUPPORTED_EXTENSIBLE_FORMAT";
        layout.format = waveU32(b, at + 24);
    }
    return nullptr;
}

// Walks the chunks between offset 12 and the RIFF end; unknown chunks are skipped.
inline const char* walkChunks(std::span<const std::uint8_t> b, std::uint64_t riffEnd, WaveLayout& layout) {
    std::uint64_t at = 12;
    // Each pass moves at least 8 bytes on, so the walk ends after at most size / 8 chunks.
    while (at + 8 <= riffEnd) {
        const auto header = static_cast<std::size_t>(at);
        const std::uint64_t size = waveU32(b, header + 4);
        const std::uint64_t payload = at + 8;
        if (size > riffEnd - payload) return "TRUNCATED_CHUNK";
        if (tagIs(b, header, "fmt ")) {
            if (const char* error = readFormat(b, static_cast<std::size_t>(payload), size, layout))
                return error;
        } else if (tagIs(b, header, "data")) {
            if (layout.haveData) return "DUPLICATE_DATA";
            layout.haveData = true;
            layout.dataOffset = static_cast<std::size_t>(payload);
            layout.dataSize = size;
        }
        // An odd-sized last chunk may lack its pad byte; the loop condition then ends the walk.
        at = payload + size + (size & 1);
    }
    return nullptr;
}

inline bool validLayout(const WaveLayout& l) {
    return l.haveFormat && l.haveData && l.channels >= 1 && l.channels <= 2 && l.rate >= 8000 &&
           l.rate <= 192000 && l.blockAlign != 0 && l.blockAlign == l.channels * (l.bits / 8) &&
           l.dataSize != 0 && l.dataSize % l.blockAlign == 0;
}

inline bool supportedEncoding(const WaveLayout& l) {
    if (l.format == pcmFormat) return l.bits == 8 || l.bits == 16 || l.bits == 24 || l.bits == 32;
    return l.format == floatFormat && l.bits == 32;
}

// Averages the channels of every frame, read through `read` (one channel value from a byte
// offset), into `mono`, already sized. A float value the file may not hold comes back as NaN
// and fails the conversion; the integer encodings cannot produce one, so they skip the check.
template <unsigned channels, bool checked, typename Read>
bool convertChannels(const WaveLayout& l, std::vector<float>& mono, float& peak, Read read) {
    constexpr float scale = 1.0f / channels;
    const std::size_t width = l.bits / 8;
    std::size_t at = l.dataOffset;
    for (float& out : mono) {
        float sum = read(at);
        if constexpr (channels == 2) sum += read(at + width);
        at += channels * width;
        if constexpr (checked)
            if (std::isnan(sum)) return false;
        out = sum * scale;
        peak = std::max(peak, std::fabs(out));
    }
    return true;
}

template <bool checked, typename Read>
bool convertFrames(const WaveLayout& l, std::vector<float>& mono, float& peak, Read read) {
    return l.channels == 2 ? convertChannels<2, checked>(l, mono, peak, read)
                           : convertChannels<1, checked>(l, mono, peak, read);
}

// Dispatches once on the encoding so that the per-sample loop has no branch on it.
inline bool convertSamples(std::span<const std::uint8_t> b, const WaveLayout& l, std::vector<float>& mono,
                           float& peak) {
    switch (l.format == floatFormat ? 0u : l.bits) {
    case 0:
        return convertFrames<true>(l, mono, peak, [&](std::size_t at) {
            const float v = std::bit_cast<float>(waveU32(b, at));
            // NaN, infinities and values past the limit all fail this one comparison.
            return std::fabs(v) <= floatSampleLimit ? v : std::numeric_limits<float>::quiet_NaN();
        });
    case 8:
        return convertFrames<false>(l, mono, peak,
                                    [&](std::size_t at) { return (static_cast<float>(b[at]) - 128) / 128; });
    case 16:
        return convertFrames<false>(l, mono, peak, [&](std::size_t at) {
            return static_cast<float>(static_cast<std::int16_t>(waveU16(b, at))) / 32768;
        });
    case 24:
        return convertFrames<false>(l, mono, peak, [&](std::size_t at) {
            // The three bytes at the top of a 32-bit word, shifted back down: sign-extends bit 23.
            const std::uint32_t raw = static_cast<std::uint32_t>(b[at]) << 8 |
                                      static_cast<std::uint32_t>(b[at + 1]) << 16 |
                                      static_cast<std::uint32_t>(b[at + 2]) << 24;
            return static_cast<float>(static_cast<std::int32_t>(raw) >> 8) / 8388608;
        });
    default:
        return convertFrames<false>(l, mono, peak, [&](std::size_t at) {
            return static_cast<float>(static_cast<std::int32_t>(waveU32(b, at))) / 2147483648.0f;
        });
    }
}

} // namespace wave_detail

// Decodes a whole RIFF/WAVE file. On success `mono` holds one value per frame (channels
// averaged), `decodedRate` the file's rate, and the result is true. On failure the result is
// false, `error` holds the code, `decodedRate` is untouched and `mono` must not be used. The
// only allocation is `mono`, of at most (file size / block align) floats.
inline bool decodeWave(std::span<const std::uint8_t> bytes, std::vector<float>& mono, unsigned& decodedRate,
                       std::string& error) {
    using namespace wave_detail;
    error.clear();
    const auto fail = [&](const char* code) {
        error = code;
        return false;
    };
    if (bytes.size() < minWaveFileBytes || bytes.size() > maxWaveFileBytes || !tagIs(bytes, 0, "RIFF") ||
        !tagIs(bytes, 8, "WAVE"))
        return fail("RIFF_WAVE_REQUIRED_MAX_8_MIB");
    const std::uint64_t riffSize = waveU32(bytes, 4);
    const std::uint64_t riffEnd = riffSize + 8;
    if (riffSize < 4 || riffEnd > bytes.size()) return fail("TRUNCATED_RIFF");

    WaveLayout layout;
    if (const char* code = walkChunks(bytes, riffEnd, layout)) return fail(code);
    if (!validLayout(layout)) return fail("INVALID_WAVE_LAYOUT");
    if (!supportedEncoding(layout)) return fail("PCM_OR_FLOAT32_REQUIRED");
    const std::uint64_t frames = layout.dataSize / layout.blockAlign;
    if (frames < 32) return fail("AT_LEAST_32_SAMPLES_REQUIRED");

    mono.resize(static_cast<std::size_t>(frames));
    float peak = 0;
    if (!convertSamples(bytes, layout, mono, peak)) return fail("NONFINITE_OR_EXCESSIVE_FLOAT_AUDIO");
    if (peak < 0.000001f) return fail("SILENT_AUDIO");
    decodedRate = layout.rate;
    return true;
}

// The same for a file read into a string (as `readWholeFile` delivers it).
inline bool decodeWave(std::string_view bytes, std::vector<float>& mono, unsigned& decodedRate,
                       std::string& error) {
    return decodeWave(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), mono,
                      decodedRate, error);
}

} // namespace vora
