// Byte images of WAV files for the reader's tests: chunks are assembled by hand so that every
// field, size and padding rule can be bent one at a time.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace wave_bytes {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void putTag(Bytes& b, const std::string& tag) { b.insert(b.end(), tag.begin(), tag.end()); }

struct Format {
    unsigned tag = 1;
    unsigned channels = 1;
    std::uint32_t rate = 48000;
    unsigned bits = 16;
    unsigned blockAlign = 0; // 0: channels * bits / 8
};

// A 16-byte "fmt " payload.
inline Bytes fmtPayload(const Format& f) {
    Bytes p;
    put16(p, f.tag);
    put16(p, f.channels);
    put32(p, f.rate);
    const unsigned align = f.blockAlign != 0 ? f.blockAlign : f.channels * (f.bits / 8);
    put32(p, f.rate * align);
    put16(p, align);
    put16(p, f.bits);
    return p;
}

// The standard tail of the extensible sub-format identifier.
inline const Bytes standardTail{0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A 40-byte extensible "fmt " payload carrying `subFormat` and `tail`.
inline Bytes extensiblePayload(Format f, std::uint32_t subFormat, const Bytes& tail = standardTail,
                               unsigned extensionSize = 22) {
    f.tag = 0xFFFE;
    Bytes p = fmtPayload(f);
    put16(p, extensionSize);
    put16(p, f.bits);                      // valid bits
    put32(p, f.channels == 2 ? 0x3 : 0x4); // speaker mask
    put32(p, subFormat);
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
}

// One chunk: header, payload and the pad byte after an odd payload (unless `pad` is false).
inline Bytes chunk(const std::string& id, const Bytes& payload, bool pad = true) {
    Bytes c;
    putTag(c, id);
    put32(c, static_cast<std::uint32_t>(payload.size()));
    c.insert(c.end(), payload.begin(), payload.end());
    if (pad && payload.size() % 2 == 1) c.push_back(0);
    return c;
}

// A chunk whose size field says `size`, whatever follows.
inline Bytes chunkHeader(const std::string& id, std::uint32_t size) {
    Bytes c;
    putTag(c, id);
    put32(c, size);
    return c;
}

// "RIFF", the size of everything after it, "WAVE", then the chunks.
inline Bytes riff(std::initializer_list<Bytes> chunks) {
    Bytes body;
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes b;
    putTag(b, "RIFF");
    put32(b, static_cast<std::uint32_t>(body.size() + 4));
    putTag(b, "WAVE");
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

inline void setRiffSize(Bytes& b, std::uint32_t size) {
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

inline Bytes pcm16(std::initializer_list<int> values) {
    Bytes d;
    for (int v : values) put16(d, static_cast<unsigned>(v));
    return d;
}

// `frames` frames of 16-bit mono ramping through the whole range, so nothing is silent.
inline Bytes ramp16(unsigned frames) {
    Bytes d;
    for (unsigned i = 0; i < frames; ++i)
        put16(d, static_cast<unsigned>(static_cast<int>(i * 977 % 65536) - 32768));
    return d;
}

inline Bytes float32(std::initializer_list<float> values) {
    Bytes d;
    for (float v : values) { put32(d, std::bit_cast<std::uint32_t>(v)); }
    return d;
}

// A plain 16-bit mono file of `frames` frames.
inline Bytes simpleWave(unsigned frames, std::uint32_t rate = 48000) {
    return riff({chunk("fmt ", fmtPayload({.rate = rate})), chunk("data", ramp16(frames))});
}

} // namespace wave_bytes

namespace wave_bytes {

// A 32-bit float mono file holding `samples` exactly.
inline Bytes floatWave(const std::vector<float>& samples, std::uint32_t rate = 48000) {
    Bytes data;
    for (float v : samples) put32(data, std::bit_cast<std::uint32_t>(v));
    return riff({chunk("fmt ", fmtPayload({.tag = 3, .rate = rate, .bits = 32})), chunk("data", data)});
}

} // namespace wave_bytes
