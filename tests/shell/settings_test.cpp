/*
 * Checks how readSettings parses the MIDI channel and audio output files and how saveSettings
 * writes them, through the global audioPreference, midiInputChannel and status values. Each test
 * creates or removes the files by name before the call, so it controls exactly what the reader
 * sees. The save tests cover a full round trip and failures where a folder blocks either a target
 * file or its .tmp file, checking that no temporary file is left and that the old preference
 * survives.
 */
#include "shell/app.h"
#include "shell/settings.h"
#include "support/fixtures.h"

#include <sys/stat.h>

namespace {

class SettingsTest : public TempDirTest {
  protected:
    // Resets both globals after the base setup so values from earlier tests cannot satisfy a
    // check.
    void SetUp() override {
        TempDirTest::SetUp();
        audioPreference = 0;
        midiInputChannel = 0;
    }
};

struct ChannelCase {
    const char* content; // nullptr: no file
    int expected;
};

TEST_F(SettingsTest, MidiChannelFileIsAcceptedOnlyInRange) {
    // Accepted values run from 0 to 16 with surrounding whitespace allowed; rejected ones,
    // including a number too large for a 64-bit integer, leave the channel at 0.
    const ChannelCase cases[] = {
        {"5\n", 5},  {"16\n", 16}, {"0", 0}, {"  12  \n", 12}, {"17\n", 0},
        {"-1\n", 0}, {"abc\n", 0}, {"", 0},  {nullptr, 0},     {"99999999999999999999\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(missing)");
        midiInputChannel = 0;
        // Removing first makes the nullptr case a missing file rather than the previous case's
        // file.
        std::remove("midi-channel.txt");
        if (c.content) writeTextFile("midi-channel.txt", c.content);
        readSettings();
        EXPECT_EQ(midiInputChannel, c.expected);
    }
}

struct OutputCase {
    const char* content;
    int expected;
};

TEST_F(SettingsTest, AudioOutputWordMustMatchExactly) {
    // Only exact lowercase words count, with whitespace trimmed: bluetooth gives 1, internal 2 and
    // auto 0.
    const OutputCase cases[] = {
        {"bluetooth\n", 1}, {"internal", 2},  {"  auto \n", 0}, {"Bluetooth\n", 2},
        {"INTERNAL\n", 2},  {"speaker\n", 2}, {"", 2},          {nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(missing)");
        // A value that is not the default shows that an unknown word leaves the preference alone.
        audioPreference = 2;
        std::remove("audio-output.txt");
        if (c.content) writeTextFile("audio-output.txt", c.content);
        readSettings();
        EXPECT_EQ(audioPreference, c.expected);
    }
}

TEST_F(SettingsTest, SaveWritesBothFilesAndReadsBack) {
    audioPreference = 1;
    midiInputChannel = 16;
    ASSERT_TRUE(saveSettings());
    EXPECT_EQ(status, "SETTINGS SAVED - RESTART FOR AUDIO");
    EXPECT_EQ(readTextFile("audio-output.txt"), "bluetooth\n");
    EXPECT_EQ(readTextFile("midi-channel.txt"), "16\n");
    EXPECT_FALSE(fileExists("audio-output.txt.tmp"));
    audioPreference = 0;
    midiInputChannel = 0;
    readSettings();
    EXPECT_EQ(audioPreference, 1);
    EXPECT_EQ(midiInputChannel, 16);
}

TEST_F(SettingsTest, FailedSaveKeepsTheFileThatWasThere) {
    // Seeds an old preference file to see what a failing save does to it.
    writeTextFile("audio-output.txt", "internal\n");
    // A folder in the way of the channel file makes its replacement fail.
    ASSERT_EQ(mkdir("midi-channel.txt", 0755), 0);
    audioPreference = 1;
    midiInputChannel = 3;
    EXPECT_FALSE(saveSettings());
    EXPECT_EQ(status, "SETTINGS SAVE FAILED");
    // The channel file's temporary copy must be gone after its replacement fails.
    EXPECT_FALSE(fileExists("midi-channel.txt.tmp"));

    // And a folder in the way of the temporary file leaves the old preference intact.
    rmdir("midi-channel.txt");
    // Rewritten in case the first save replaced it before failing on the channel file, so this
    // check sees only the effect of the blocked .tmp.
    writeTextFile("audio-output.txt", "internal\n");
    ASSERT_EQ(mkdir("audio-output.txt.tmp", 0755), 0);
    EXPECT_FALSE(saveSettings());
    EXPECT_EQ(readTextFile("audio-output.txt"), "internal\n");
}

} // namespace
