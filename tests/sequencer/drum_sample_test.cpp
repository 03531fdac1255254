// Drum samples from "DrumSamples/": names that try to leave the folder, files the reader refuses,
// and what a valid file becomes.
#include "sequencer/drum_sample_file.h"
#include "support/fixtures.h"
#include "support/wave_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a string with one character per byte so that writeTextFile can put a binary wave file on
// disk.
void writeBytes(const std::string& path, const wave_bytes::Bytes& bytes) {
    writeTextFile(path, std::string(bytes.begin(), bytes.end()));
}

class DrumSampleTest : public TempDirTest {
  protected:
    // Places one valid sample inside the folder and another beside it, so every escaping name
    // below has a real file to land on. The paths are relative, so they depend on the folder that
    // TempDirTest leaves current.
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(mkdir("DrumSamples", 0755), 0);
        ASSERT_EQ(mkdir("DrumSamples/kit", 0755), 0);
        writeBytes("DrumSamples/kit/hit.wav", wave_bytes::simpleWave(64));
        writeBytes("outside.wav", wave_bytes::simpleWave(64));
    }
};

TEST_F(DrumSampleTest, RefusesNamesThatLeaveTheFolderOrTakeALinkOnTheWay) {
    // Relative link targets resolve from the link's own folder, so "../../outside.wav" placed in
    // DrumSamples/kit reaches the file beside DrumSamples.
    ASSERT_EQ(symlink("kit", "DrumSamples/linked"), 0);
    ASSERT_EQ(symlink("hit.wav", "DrumSamples/kit/link.wav"), 0);
    ASSERT_EQ(symlink("../../outside.wav", "DrumSamples/kit/out.wav"), 0);
    ASSERT_EQ(mkdir("DrumSamples/kit/folder.wav", 0755), 0);
    // Each name is refused for its spelling or for what it reaches, even when it would resolve to
    // the valid file, as the dot segments and the links do. The explicit length 16 keeps the NUL
    // and the ".txt" after it in the name.
    const std::string refused[] = {
        "",
        "../outside.wav",
        "kit/../kit/hit.wav",
        "kit/../../outside.wav",
        "./kit/hit.wav",
        "kit//hit.wav",
        "/kit/hit.wav",
        "kit/hit.wav/",
        "kit\\hit.wav",
        "C:kit/hit.wav",
        std::string("kit/hit.wav\0.txt", 16),
        "linked/hit.wav",
        "kit/link.wav",
        "kit/out.wav",
        "kit/folder.wav",
        "kit/none.wav",
        "kit",
    };
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        DrumSample sample;
        // The sample is filled beforehand so that a refused read can be seen to leave it
        // unchanged.
        sample.pcm = {0.25f};
        EXPECT_FALSE(readDrumSample(name, sample));
        EXPECT_EQ(sample.pcm, std::vector<float>{0.25f});
    }
    DrumSample sample;
    // The plain name still loads, which shows the refusals come from the names and not from a
    // broken fixture.
    EXPECT_TRUE(readDrumSample("kit/hit.wav", sample));
}

TEST_F(DrumSampleTest, RefusesAFolderThatIsALink) {
    // The files stay reachable under the old name; only the folder itself becomes a link.
    ASSERT_EQ(rename("DrumSamples", "Real"), 0);
    ASSERT_EQ(symlink("Real", "DrumSamples"), 0);
    DrumSample sample;
    EXPECT_FALSE(readDrumSample("kit/hit.wav", sample));
}

TEST_F(DrumSampleTest, SizeLimitsOfTheFile) {
    wave_bytes::Bytes small = wave_bytes::simpleWave(64);
    // This is one byte short of the 44-byte canonical wave header.
    small.resize(43);
    writeBytes("DrumSamples/small.wav", small);
    writeBytes("DrumSamples/silent.wav", wave_bytes::floatWave(std::vector<float>(64, 0.0f)));
    DrumSample sample;
    EXPECT_FALSE(readDrumSample("small.wav", sample));
    EXPECT_FALSE(readDrumSample("silent.wav", sample));
    // Neither refusal wrote anything into the sample.
    EXPECT_TRUE(sample.pcm.empty());
}

TEST_F(DrumSampleTest, LongSoundsAreCutAndValuesHeldToFullScale) {
    // The first two values lie beyond full scale in each direction, and the rest run 1000 frames
    // past the frame limit.
    std::vector<float> values(maxDrumSampleFrames + 1000, 0.5f);
    values[0] = 3.0f;
    values[1] = -16.0f;
    writeBytes("DrumSamples/long.wav", wave_bytes::floatWave(values, 96000));
    DrumSample sample;
    ASSERT_TRUE(readDrumSample("long.wav", sample));
    EXPECT_EQ(sample.pcm.size(), maxDrumSampleFrames);
    // The rate is kept as written; nothing is converted to 48000.
    EXPECT_EQ(sample.rate, 96000u);
    EXPECT_EQ(sample.pcm[0], 1.0f);
    EXPECT_EQ(sample.pcm[1], -1.0f);
    EXPECT_EQ(sample.pcm.back(), 0.5f);
}

TEST_F(DrumSampleTest, AKitLoadsWholeOrNotAtAll) {
    for (int kit = 0; kit < pylonKitCount; ++kit)
        for (const char* file : pylonKitFiles[static_cast<std::size_t>(kit)]) {
            // Each parent folder is created by calling mkdir on every prefix that ends before a
            // slash. The results are ignored because the files share folders that already exist
            // after the first file.
            const std::string path = std::string("DrumSamples/") + pylonKitFolder + file;
            std::string folder;
            for (std::size_t slash = path.find('/'); slash != std::string::npos;
                 slash = path.find('/', slash + 1))
                mkdir(path.substr(0, slash).c_str(), 0755);
            if (kit == 1 && std::string(file) == "cymbals/crash-01.wav") continue; // the punch kit lacks one
            writeBytes(path, wave_bytes::simpleWave(40));
        }
    // A single missing file makes the whole punch kit fail instead of loading with a gap.
    EXPECT_FALSE(loadPylonKit(1).has_value());
    std::optional<PreparedDrumKit> deep = loadPylonKit(0);
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(deep->names[0], "Pylon House Core/kicks/deep-01.wav");

    DrumSamples samples;
    // This old content must come back inside the prepared kit once installDrumKit has swapped it
    // out.
    samples[3].pcm = {0.5f};
    DrumFileNames names;
    DrumEngine engine;
    DrumPattern pattern;
    pattern.enabled = false;
    // This voice is sounding before the install, and the install is expected to silence it.
    engine.trigger(0, pattern, 1.0f);
    installDrumKit(*deep, samples, names, engine, pattern);
    EXPECT_TRUE(pattern.enabled);
    EXPECT_EQ(samples[7].pcm.size(), 40u);
    EXPECT_EQ(names[7], "Pylon House Core/cymbals/ride-01.wav");
    EXPECT_EQ(engine.voices[0].amplitude, 0.0f);
    EXPECT_EQ(deep->samples[3].pcm, std::vector<float>{0.5f}); // released by the caller, not under the lock
    EXPECT_STREQ(pylonKitLoaded(1), "LOADED PYLON PUNCH KIT");
}

} // namespace
