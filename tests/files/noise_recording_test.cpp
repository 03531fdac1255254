/*
 * Checks writeNoiseRecording, which writes a float take as a 16-bit mono WAV into Samples/ and
 * returns the file name it chose. The first test compares the written bytes with a header built
 * from wave_bytes helpers. The second shows that names take the lowest free NoiseMic number, that
 * existing files stay untouched, and that a missing Samples folder yields an empty name and no
 * file.
 */
#include "files/noise_recording.h"
#include "support/fixtures.h"
#include "support/wave_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace wave_bytes;

using NoiseRecording = TempDirTest;

TEST_F(NoiseRecording, TakeIsWrittenAsSixteenBitMonoWithFullScaleAt32767) {
    std::filesystem::create_directory("Samples");
    // Traced through the scaling by 32767: 0.5 gives 16383.5 and so 16383, 0.99999 gives 32766.67
    // and so 32766, and -0.00001 gives 0. The values 1.5 and -1.5 hold at ±32767, and -1.0 also
    // gives -32767, never -32768.
    const std::vector<float> take = {1.0f, -1.0f, 1.5f, -1.5f, 0.5f, -0.5f, 0.0f, 0.99999f, -0.00001f};
    ASSERT_EQ(writeNoiseRecording(take.data(), static_cast<unsigned>(take.size()), 44100), "NoiseMic-1.wav");

    // A header built field by field, then the samples: held at +-32767 beyond full scale,
    // otherwise truncated toward zero.
    Bytes expected = riff({chunk("fmt ", fmtPayload({.rate = 44100})),
                           chunk("data", pcm16({32767, -32767, 32767, -32767, 16383, -16383, 0, 32766, 0}))});
    const std::string written = readTextFile("Samples/NoiseMic-1.wav");
    EXPECT_EQ(Bytes(written.begin(), written.end()), expected);
}

TEST_F(NoiseRecording, NumbersAreClaimedInOrderAndNoneIsOverwritten) {
    std::filesystem::create_directory("Samples");
    writeTextFile("Samples/NoiseMic-1.wav", "first");
    writeTextFile("Samples/NoiseMic-3.wav", "third");
    const float take[] = {0.25f, -0.25f};
    EXPECT_EQ(writeNoiseRecording(take, 2, 48000), "NoiseMic-2.wav");
    EXPECT_EQ(writeNoiseRecording(take, 2, 48000), "NoiseMic-4.wav");
    EXPECT_EQ(readTextFile("Samples/NoiseMic-1.wav"), "first");
    EXPECT_EQ(readTextFile("Samples/NoiseMic-3.wav"), "third");
    // 48 bytes: a 44-byte header and two 2-byte samples.
    EXPECT_EQ(std::filesystem::file_size("Samples/NoiseMic-4.wav"), 48u);

    // Without the folder there is nothing to number.
    std::filesystem::remove_all("Samples");
    EXPECT_EQ(writeNoiseRecording(take, 2, 48000), "");
    EXPECT_FALSE(std::filesystem::exists("Samples"));
}

} // namespace
