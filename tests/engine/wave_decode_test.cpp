/*
 * Tests vora::decodeWave against RIFF/WAVE files built byte by byte with the wave_bytes helpers.
 * One table holds malformed or unsupported files, and each must fail with one exact error code.
 * Another table holds valid encodings, and each must decode to mono floats at the file's rate with
 * known leading values. Every case runs through decode(), which starts from sentinel outputs, so
 * the tests can see whether a failure wrote the rate or a success left the error set. Two more
 * tests check that bytes after the declared RIFF end are ignored and that a file of exactly 8 MiB
 * is accepted.
 */
#include "support/wave_bytes.h"

#include <vora/wavetable_io.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace wave_bytes;

// Holds decodeWave's return value and its three outputs. Each field starts at a sentinel, so a
// test can tell which outputs the decoder actually wrote.
struct Decoded {
    bool ok = false;
    std::vector<float> mono;
    unsigned rate = 12345; // a failure must leave this alone
    // Starts non-empty so that the accept test's empty() check fails if a successful decode leaves
    // the error untouched.
    std::string error = "stale";
};

// Builds a fresh Decoded on every call, so no sentinel or sample carries over from an earlier
// case.
Decoded decode(const Bytes& bytes) {
    Decoded d;
    d.ok = vora::decodeWave(bytes, d.mono, d.rate, d.error);
    return d;
}

// Takes the buffer by value and returns the extended copy, so several cases can derive variants
// from one shared buffer without changing it.
Bytes withTail(Bytes b, const Bytes& tail) {
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// Changes only the declared RIFF size on a copy and keeps the real byte count. The declared size
// and the file length then disagree on purpose.
Bytes withRiffSize(Bytes b, std::uint32_t size) {
    setRiffSize(b, size);
    return b;
}

// A file of exactly `size` bytes: header, 16-bit mono data, then a filler chunk that takes up
// what is left (the filler's header needs 8 bytes, so `size` must leave room for it).
Bytes fileOfSize(std::size_t size) {
    // This buffer is built only to measure its length. The filler is sized so that the head, the
    // 8-byte junk header and the filler together come to `size`.
    const Bytes head = riff({chunk("fmt ", fmtPayload({})), chunk("data", ramp16(64))});
    Bytes filler(size - head.size() - 8, 0x5A);
    // Rebuilds the same two chunks as `head` and adds the junk chunk, so the filler length
    // computed from `head` covers every byte before it.
    return riff({chunk("fmt ", fmtPayload({})), chunk("data", ramp16(64)), chunk("junk", filler, false)});
}

// One failing input: a trace label, the file bytes and the exact error string decodeWave must
// report.
struct RejectCase {
    const char* name;
    Bytes bytes;
    const char* error;
};

TEST(WaveDecode, RejectsEachBadLayoutWithItsCode) {
    const Bytes fmt16 = chunk("fmt ", fmtPayload({}));
    const Bytes data64 = chunk("data", ramp16(64));
    // Every variant below differs from this valid file in one place, so each case fails only for
    // the reason its name gives.
    const Bytes good = riff({fmt16, data64});
    Bytes notRiff = good;
    // Byte 3 is the last letter of the "RIFF" tag at offset 0.
    notRiff[3] = 'X';
    Bytes notWave = good;
    // Bytes 8 to 11 hold the "WAVE" form type, so byte 11 is its last letter.
    notWave[11] = 'X';
    Bytes fortyThree = good;
    // 43 bytes gets the same code as a wrong tag, while the 44-byte case below passes this check
    // and fails later as INVALID_WAVE_LAYOUT.
    fortyThree.resize(43);
    Bytes shortFormat = fmtPayload({});
    // Cut to 14 bytes, below the 16 bytes of the standard PCM format fields.
    shortFormat.resize(14);

    // Several cases share one code, so each code stands for a group of checks: container and size
    // limit, RIFF size, chunk bounds, format chunk, layout, encoding, length, float range and
    // silence.
    const RejectCase cases[] = {
        {"43 bytes", fortyThree, "RIFF_WAVE_REQUIRED_MAX_8_MIB"},
        {"not RIFF", notRiff, "RIFF_WAVE_REQUIRED_MAX_8_MIB"},
        {"not WAVE", notWave, "RIFF_WAVE_REQUIRED_MAX_8_MIB"},
        {"one byte over 8 MiB", fileOfSize(8388609), "RIFF_WAVE_REQUIRED_MAX_8_MIB"},
        {"RIFF size below 4", withRiffSize(good, 3), "TRUNCATED_RIFF"},
        {"RIFF size past the file", withRiffSize(good, static_cast<std::uint32_t>(good.size() - 7)),
         "TRUNCATED_RIFF"},
        // R + 8 wraps to 7 in 32 bits, which would pass as "fits in the file".
        {"RIFF size wrapping in 32 bits", withRiffSize(good, 0xFFFFFFFF), "TRUNCATED_RIFF"},
        {"chunk past the RIFF end", riff({fmt16, chunkHeader("data", 200), ramp16(64)}), "TRUNCATED_CHUNK"},
        // Header end + size wraps around in 32 bits to a position inside the buffer.
        {"chunk size wrapping in 32 bits", riff({fmt16, chunkHeader("LIST", 0xFFFFFFF0), data64}),
         "TRUNCATED_CHUNK"},
        {"format chunk of 14 bytes", riff({chunk("fmt ", shortFormat), data64}), "INVALID_FORMAT_CHUNK"},
        {"second format chunk", riff({fmt16, fmt16, data64}), "INVALID_FORMAT_CHUNK"},
        {"extensible with a foreign identifier",
         riff({chunk("fmt ", extensiblePayload({}, 1, Bytes(12, 0x11))), data64}),
         "UNSUPPORTED_EXTENSIBLE_FORMAT"},
        {"second data chunk", riff({fmt16, data64, data64}), "DUPLICATE_DATA"},
        {"44 bytes with an empty data chunk", riff({fmt16, chunk("data", {})}), "INVALID_WAVE_LAYOUT"},
        {"no format chunk", riff({chunk("LIST", Bytes(16, 0)), data64}), "INVALID_WAVE_LAYOUT"},
        {"no data chunk", riff({fmt16, chunk("LIST", ramp16(64))}), "INVALID_WAVE_LAYOUT"},
        {"three channels", riff({chunk("fmt ", fmtPayload({.channels = 3})), chunk("data", ramp16(96))}),
         "INVALID_WAVE_LAYOUT"},
        {"no channels", riff({chunk("fmt ", fmtPayload({.channels = 0, .blockAlign = 2})), data64}),
         "INVALID_WAVE_LAYOUT"},
        {"7999 Hz", riff({chunk("fmt ", fmtPayload({.rate = 7999})), data64}), "INVALID_WAVE_LAYOUT"},
        {"192001 Hz", riff({chunk("fmt ", fmtPayload({.rate = 192001})), data64}), "INVALID_WAVE_LAYOUT"},
        {"block align not channels x bytes", riff({chunk("fmt ", fmtPayload({.blockAlign = 4})), data64}),
         "INVALID_WAVE_LAYOUT"},
        // Zero bits give a zero block align, which must not become a divisor.
        {"zero bits", riff({chunk("fmt ", fmtPayload({.bits = 0})), data64}), "INVALID_WAVE_LAYOUT"},
        {"data not whole frames", riff({fmt16, chunk("data", Bytes(129, 1))}), "INVALID_WAVE_LAYOUT"},
        {"compressed format", riff({chunk("fmt ", fmtPayload({.tag = 2})), data64}),
         "PCM_OR_FLOAT32_REQUIRED"},
        {"12-bit PCM", riff({chunk("fmt ", fmtPayload({.bits = 12})), chunk("data", Bytes(64, 1))}),
         "PCM_OR_FLOAT32_REQUIRED"},
        {"64-bit float",
         riff({chunk("fmt ", fmtPayload({.tag = 3, .bits = 64})), chunk("data", Bytes(512, 1))}),
         "PCM_OR_FLOAT32_REQUIRED"},
        {"16-bit float", riff({chunk("fmt ", fmtPayload({.tag = 3})), data64}), "PCM_OR_FLOAT32_REQUIRED"},
        {"extensible with a short extension",
         riff({chunk("fmt ", extensiblePayload({}, 1, standardTail, 10)), data64}),
         "PCM_OR_FLOAT32_REQUIRED"},
        {"extensible chunk under 40 bytes", riff({chunk("fmt ", fmtPayload({.tag = 0xFFFE})), data64}),
         "PCM_OR_FLOAT32_REQUIRED"},
        {"extensible compressed sub-format", riff({chunk("fmt ", extensiblePayload({}, 2)), data64}),
         "PCM_OR_FLOAT32_REQUIRED"},
        {"31 frames", simpleWave(31), "AT_LEAST_32_SAMPLES_REQUIRED"},
        {"float 16.5",
         riff({chunk("fmt ", fmtPayload({.tag = 3, .bits = 32})),
               chunk("data", withTail(float32({0.5f, 16.5f}), Bytes(120, 0)))}),
         "NONFINITE_OR_EXCESSIVE_FLOAT_AUDIO"},
        {"float -16.5",
         riff({chunk("fmt ", fmtPayload({.tag = 3, .bits = 32})),
               chunk("data", withTail(float32({-16.5f}), Bytes(124, 0)))}),
         "NONFINITE_OR_EXCESSIVE_FLOAT_AUDIO"},
        {"float NaN",
         riff({chunk("fmt ", fmtPayload({.tag = 3, .bits = 32})),
               chunk("data",
                     withTail(float32({0.5f, std::numeric_limits<float>::quiet_NaN()}), Bytes(120, 0)))}),
         "NONFINITE_OR_EXCESSIVE_FLOAT_AUDIO"},
        {"float infinity in one channel",
         riff({chunk("fmt ", fmtPayload({.tag = 3, .channels = 2, .bits = 32})),
               chunk("data",
                     withTail(float32({0.5f, std::numeric_limits<float>::infinity()}), Bytes(248, 0)))}),
         "NONFINITE_OR_EXCESSIVE_FLOAT_AUDIO"},
        {"all zero", riff({fmt16, chunk("data", Bytes(128, 0))}), "SILENT_AUDIO"},
        {"8-bit at the mid point",
         riff({chunk("fmt ", fmtPayload({.bits = 8})), chunk("data", Bytes(64, 128))}), "SILENT_AUDIO"},
        // One step of 32-bit PCM is 4.7e-10, below the silence threshold.
        {"32-bit PCM of one step",
         riff({chunk("fmt ", fmtPayload({.bits = 32})),
               chunk("data", withTail(Bytes{1, 0, 0, 0}, Bytes(124, 0)))}),
         "SILENT_AUDIO"},
    };
    // Each case is decoded on its own. SCOPED_TRACE adds the case name to every failure, because
    // the assertions are the same for all of them.
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.bytes);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.error, c.error);
        // A rejected file must leave the caller's rate as it was, not only return false.
        EXPECT_EQ(d.rate, 12345u);
    }
}

// `frames` is the expected mono length. `head` checks only the first few samples; the rest is
// filler.
struct AcceptCase {
    const char* name;
    Bytes bytes;
    unsigned rate;
    std::size_t frames;
    std::vector<float> head; // expected first values
};

TEST(WaveDecode, DecodesEveryEncodingToMonoAtTheFileRate) {
    // mono16 places a few chosen 16-bit samples before these 40 ramp samples. For example, two
    // samples plus 40 gives the 42 frames expected for extensible PCM.
    const Bytes tail16 = ramp16(40);
    const auto mono16 = [&](Bytes values) { return withTail(values, tail16); };
    // Twelve bytes make four 3-byte samples, which match the four `head` values of the 24-bit
    // case. With 29 more samples that case has 33 frames.
    const Bytes pcm24{0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00};
    // Two 4-byte samples plus 30 filler samples give 32 frames.
    const Bytes pcm32{0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40};
    // 8-bit samples are unsigned around 128, divided by 128: 0 gives -1, 128 gives 0 and 255 gives
    // 127/128. Stereo frames are averaged: four samples make two frames and 60 more make 30, 32 in
    // all. The first frame averages 32767/32768 with -1. Float samples up to ±16 are accepted
    // unchanged.
    const AcceptCase cases[] = {
        {"8-bit unsigned",
         riff({chunk("fmt ", fmtPayload({.bits = 8})),
               chunk("data", withTail(Bytes{0, 128, 255}, Bytes(61, 1)))}),
         48000,
         64,
         {-1.0f, 0.0f, 127.0f / 128}},
        {"16-bit stereo averages its channels",
         riff({chunk("fmt ", fmtPayload({.channels = 2})),
               chunk("data", withTail(pcm16({32767, -32768, 16384, 16384}), ramp16(60)))}),
         48000,
         32,
         {(32767.0f / 32768 - 1) / 2, 0.5f}},
        {"24-bit sign-extends",
         riff({chunk("fmt ", fmtPayload({.bits = 24})), chunk("data", withTail(pcm24, Bytes(3 * 29, 7)))}),
         48000,
         33,
         {-1.0f, 8388607.0f / 8388608, -1.0f / 8388608, 1.0f / 8388608}},
        {"32-bit PCM",
         riff({chunk("fmt ", fmtPayload({.bits = 32})), chunk("data", withTail(pcm32, Bytes(4 * 30, 9)))}),
         48000,
         32,
         {-1.0f, 0.5f}},
        {"float up to 16",
         riff({chunk("fmt ", fmtPayload({.tag = 3, .bits = 32})),
               chunk("data", withTail(float32({16.0f, -0.25f, -16.0f}), Bytes(4 * 29, 0)))}),
         48000,
         32,
         {16.0f, -0.25f, -16.0f}},
        {"extensible PCM like plain PCM",
         riff({chunk("fmt ", extensiblePayload({}, 1)), chunk("data", mono16(pcm16({-16384, 8192})))}),
         48000,
         42,
         {-0.5f, 0.25f}},
        {"extensible float",
         riff({chunk("fmt ", extensiblePayload({.bits = 32}, 3)),
               chunk("data", withTail(float32({0.75f}), Bytes(4 * 31, 0)))}),
         48000,
         32,
         {0.75f}},
        {"odd LIST chunk and its pad byte between format and data",
         riff({chunk("fmt ", fmtPayload({})), chunk("LIST", Bytes(7, 'd')),
               chunk("data", mono16(pcm16({8192})))}),
         48000,
         41,
         {0.25f}},
        {"odd last chunk without its pad byte",
         riff({chunk("fmt ", fmtPayload({})), chunk("data", mono16(pcm16({8192}))),
               chunk("junk", Bytes(3, 1), false)}),
         48000,
         41,
         {0.25f}},
        {"tail shorter than a chunk header",
         riff({chunk("fmt ", fmtPayload({})), chunk("data", mono16(pcm16({8192}))), Bytes{'x', 'y', 'z'}}),
         48000,
         41,
         {0.25f}},
        {"exactly 32 frames", simpleWave(32), 48000, 32, {-1.0f}},
        {"8000 Hz", simpleWave(32, 8000), 8000, 32, {-1.0f}},
        {"96 kHz", simpleWave(32, 96000), 96000, 32, {-1.0f}},
        {"192 kHz", simpleWave(32, 192000), 192000, 32, {-1.0f}},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.bytes);
        // ASSERT stops this case before `mono` is indexed on a failed decode. The decoder's
        // message is printed with it.
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_TRUE(d.error.empty());
        EXPECT_EQ(d.rate, c.rate);
        // Also an ASSERT, so the `head` loop never reads past a short result.
        ASSERT_EQ(d.mono.size(), c.frames);
        for (std::size_t i = 0; i < c.head.size(); ++i)
            EXPECT_FLOAT_EQ(d.mono[i], c.head[i]) << "frame " << i;
    }
}

TEST(WaveDecode, NeverReadsPastTheRiffEnd) {
    // Behind the RIFF end sits a second "data" chunk; were it read, the file would fail as
    // DUPLICATE_DATA.
    const Bytes wave = simpleWave(64);
    const Bytes garbage = chunk("data", ramp16(16));
    // withTail leaves the RIFF size field as simpleWave wrote it, so the extra chunk lies after
    // the declared end.
    const Decoded d = decode(withTail(wave, garbage));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.mono.size(), 64u);
}

// Together with the 8388609-byte reject case, this pins the size limit to exactly 8 MiB inclusive.
TEST(WaveDecode, AcceptsExactlyEightMebibytes) {
    const Decoded d = decode(fileOfSize(8388608));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.mono.size(), 64u);
}

} // namespace
