// The drum text and the drum file: round trips, both versions, and refusals that change nothing.
#include "sequencer/drums.h"
#include "support/fixtures.h"
#include "support/wave_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <sys/stat.h>

namespace {

// Checks the drum pattern's text form and the drum file built on it: writeDrums and readDrums
// round trip, version-1 text is converted, and each refused input leaves the caller's pattern and
// names untouched. The helper below moves a factory beat away from every default (four bars,
// resolution 5, a volume longer than the text keeps, disabled, hits on both ending ticks,
// fractional tune and tone, a pan at its limit), so a dropped or misread field shows up in a
// comparison. The file tests add quoted sample names, sample loading from the DrumSamples
// directory, slot save and restore through the live globals, and writes that go through a
// temporary file.
DrumPattern editedPattern() {
    DrumPattern pattern = factoryDrums(3);
    pattern.bars = 4;
    pattern.resolution = 5;
    pattern.volume = 0.123456789f;
    pattern.enabled = false;
    pattern.tracks[7].hits.set(767).set(0).set(191);
    pattern.tracks[7].accents.set(767);
    pattern.tracks[2].tune = -11.75f;
    pattern.tracks[3].pan = -1;
    pattern.tracks[4].tone = 1.0f / 3;
    return pattern;
}

std::string textOf(const DrumPattern& pattern) {
    std::string text;
    writeDrums(text, pattern);
    return text;
}

// The version-1 text of a one-bar pattern: kit 1, hits on steps 0 and 15, accent on 15 and a
// stray accent on step 3 that has no hit.
const char* versionOne = "ZANTO-DRUMS-1 1 1 0.5\n"
                         "32769 32776 0.9 0 0.5 0.5 0\n"
                         "0 0 0.7 0 0.5 0.5 0\n0 0 0.7 0 0.5 0.5 0\n0 0 0.7 0 0.5 0.5 0\n"
                         "0 0 0.7 0 0.5 0.5 0\n0 0 0.7 0 0.5 0.5 0\n0 0 0.7 0 0.5 0.5 0\n"
                         "65535 65535 0.25 -12 1 0 1\n";

TEST(DrumText, RoundTripsEveryField) {
    const DrumPattern pattern = editedPattern();
    DrumPattern read;
    std::size_t consumed = 0;
    const std::string text = textOf(pattern);
    ASSERT_TRUE(readDrums(text, read, &consumed));
    EXPECT_EQ(read, pattern);
    // The reader reports how far it read and stops before the last line feed, which leaves room
    // for the name lines that decodeDrumFile parses after the pattern.
    EXPECT_EQ(consumed, text.size() - 1); // all but the final line feed
    // The header holds tag, kit, enabled, volume, bars and resolution; the volume is written with
    // eight significant digits, so 0.123456789f appears as 0.12345679 and still reads back to the
    // same float.
    EXPECT_EQ(text.substr(0, 32), "ZANTO-DRUMS-2 1 0 0.12345679 4 5");
}

TEST(DrumText, WritesTheLastTickFirst) {
    DrumPattern pattern;
    pattern.tracks[0].hits.set(0);
    pattern.tracks[0].accents.set(0);
    pattern.tracks[1].hits.set(767);
    const std::string text = textOf(pattern);
    const std::size_t first = text.find('\n') + 1;
    // Each part has one line: 768 hit characters, a space, 768 accent characters, a space, then
    // the settings. Tick 767 comes first, so part 0's hit on tick 0 is the 768th character.
    EXPECT_EQ(text.substr(first, 768), std::string(767, '0') + "1");
    EXPECT_EQ(text.substr(text.find('\n', first) + 1, 768), "1" + std::string(767, '0'));
}

TEST(DrumText, VersionOnePlacesStepsOnEveryTwelfthTick) {
    DrumPattern read = editedPattern();
    // The target starts from the edited pattern, so every expectation below also shows that a
    // field was overwritten and not kept.
    ASSERT_TRUE(readDrums(versionOne, read));
    EXPECT_EQ(read.bars, 1);
    EXPECT_EQ(read.resolution, 0);
    EXPECT_EQ(read.kit, 1);
    // A version-1 mask has one bit per step of a single bar, and step s lands on tick 12 s: 32769
    // is bits 0 and 15, so ticks 0 and 180.
    EXPECT_EQ(read.tracks[0].hits, DrumSteps().set(0).set(180));
    EXPECT_EQ(read.tracks[0].accents, DrumSteps().set(180)); // the accent without a hit is gone
    DrumSteps all;
    for (int tick = 0; tick <= 180; tick += 12) all.set(static_cast<std::size_t>(tick));
    EXPECT_EQ(read.tracks[7].hits, all);
    EXPECT_EQ(read.tracks[7].accents, all);
    EXPECT_EQ(read.tracks[7].tune, -12.0f);
    EXPECT_EQ(read.tracks[7].pan, 1.0f);
    // 0x8001 is the same mask as part 0's hits above, here passed straight to the converter.
    EXPECT_EQ(legacyDrumSteps(0x8001), DrumSteps().set(0).set(180));
}

TEST(DrumText, ReadDropsAccentsWithoutHits) {
    DrumPattern pattern;
    pattern.tracks[5].hits.set(10);
    std::string text = textOf(pattern);
    // Put an accent on tick 11, which has no hit, into part 5's accent lane.
    std::size_t line = 0;
    // Six line feeds pass the header and parts 0 to 4, leaving line at the start of part 5's line.
    for (int i = 0; i < 6; ++i) line = text.find('\n', line) + 1;
    // 769 skips the hit lane and its space; because the lanes run from tick 767 down, tick 11 sits
    // 767 - 11 characters into the accent lane.
    text[line + 769 + 767 - 11] = '1';
    DrumPattern read;
    ASSERT_TRUE(readDrums(text, read));
    EXPECT_TRUE(read.tracks[5].accents.none());
}

// Each damaged text fails and leaves the target exactly as it was.
TEST(DrumText, RefusesDamagedTextWithoutChangingAnything) {
    const std::string good = textOf(editedPattern());
    // Offset of part 0's hit lane, the first character after the header line.
    const std::size_t lane = good.find('\n') + 1;
    const auto replaced = [&](std::size_t at, std::size_t length, const std::string& with) {
        std::string text = good;
        return text.replace(at, length, with);
    };
    const std::string oneLine = good.substr(lane, good.find('\n', lane) - lane);
    // The two lanes with their spaces take 2 x 769 characters, so this is where part 0's level
    // begins, and oneLine.size() - 2 x 769 is the length of its settings.
    const std::size_t settings = lane + 2 * 769; // part 0's level
    struct Case {
        const char* what;
        std::string text;
    };
    // Header offsets follow the 32-character header checked above: tag 0 to 12, kit 14, enabled
    // 16, volume 18 to 27, bars 29, resolution 31. The version-1 header line is 22 characters
    // long, so offset 22 is part 0's hit mask.
    const Case cases[] = {
        {"empty", ""},
        {"other tag", replaced(0, 13, "ZANTO-DRUMS-3")},
        {"kit 2", replaced(14, 1, "2")},
        {"enabled 2", replaced(16, 1, "2")},
        {"volume above 1", replaced(18, 10, "1.5")},
        {"bars 5", replaced(29, 1, "5")},
        {"resolution 6", replaced(31, 1, "6")},
        {"767 characters", replaced(lane, 1, "")},
        {"769 characters", replaced(lane, 0, "0")},
        {"a '2' in the hits", replaced(lane + 100, 1, "2")},
        {"a space in the accents", replaced(lane + 769 + 5, 1, " ")},
        {"tune 13", replaced(settings, oneLine.size() - 2 * 769, "0.38 13 0.5 0.5 -0.24")},
        {"tune -12.5", replaced(settings, oneLine.size() - 2 * 769, "0.38 -12.5 0.5 0.5 -0.24")},
        {"pan 1.5", replaced(settings, oneLine.size() - 2 * 769, "0.38 0 0.5 0.5 1.5")},
        {"level nan", replaced(settings, oneLine.size() - 2 * 769, "nan 0 0.5 0.5 0")},
        {"decay inf", replaced(settings, oneLine.size() - 2 * 769, "0.38 0 inf 0.5 0")},
        {"tone 0.5x", replaced(settings, oneLine.size() - 2 * 769, "0.38 0 0.5 0.5x 0")},
        {"truncated", good.substr(0, good.size() - 40)},
        {"v1 mask 65536", std::string(versionOne).replace(22, 5, "65536")},
        {"v1 mask -1", std::string(versionOne).replace(22, 5, "-1")},
        {"v1 mask in float form", std::string(versionOne).replace(22, 5, "3.3e4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrumPattern target = factoryDrums(4);
        EXPECT_FALSE(readDrums(c.text, target));
        EXPECT_EQ(target, factoryDrums(4));
    }
    DrumPattern target;
    // Tune -12 and pan -1 are accepted, so the range ends refused above are exclusive only past
    // these limits.
    ASSERT_TRUE(readDrums(replaced(settings, oneLine.size() - 2 * 769, "0.38 -12 0.5 0.5 -1"), target));
}

TEST(DrumText, WriterHoldsValuesToWhatTheReaderTakes) {
    DrumPattern pattern;
    // Each value is out of range for the reader: the writer clamps volume to 1, bars to 4, tune to
    // 12, writes a NaN pan as -1 and drops the accent that has no hit, so the file it writes can
    // always be read back.
    pattern.volume = 2;
    pattern.bars = 9;
    pattern.tracks[0].tune = 40;
    pattern.tracks[1].pan = std::nanf("");
    pattern.tracks[2].accents.set(4); // no hit there
    DrumPattern read;
    ASSERT_TRUE(readDrums(textOf(pattern), read));
    EXPECT_EQ(read.volume, 1.0f);
    EXPECT_EQ(read.bars, 4);
    EXPECT_EQ(read.tracks[0].tune, 12.0f);
    EXPECT_EQ(read.tracks[1].pan, -1.0f);
    EXPECT_TRUE(read.tracks[2].accents.none());
}

class DrumFileTest : public TempDirTest {};

TEST_F(DrumFileTest, RoundTripsPatternAndQuotedNames) {
    const DrumPattern pattern = editedPattern();
    DrumFileNames names;
    // Quotes, slashes and a backslash in a name have to be escaped by the writer and unescaped by
    // the reader.
    names[1] = "my \"odd\" kit/back\\slash snare.wav";
    names[6] = "percs/tom 2.wav";
    ASSERT_TRUE(writeDrumFile("drums-3.zanto", pattern, names));
    DrumPattern readPattern;
    DrumFileNames readNames;
    ASSERT_TRUE(decodeDrumFile(readTextFile("drums-3.zanto"), readPattern, readNames));
    EXPECT_EQ(readPattern, pattern);
    EXPECT_EQ(readNames, names);
    // The file is written under a temporary name first, and nothing of that name is left after a
    // successful write.
    EXPECT_FALSE(fileExists("drums-3.zanto.tmp"));
}

TEST_F(DrumFileTest, LoadsTheSamplesItNamesAndRefusesWholeWhenOneIsMissing) {
    ASSERT_EQ(mkdir("DrumSamples", 0755), 0);
    ASSERT_EQ(mkdir("DrumSamples/kit", 0755), 0);
    const wave_bytes::Bytes wave = wave_bytes::simpleWave(100, 44100);
    // Sample names are looked up relative to the DrumSamples directory, so kit/snare.wav resolves
    // to this file.
    writeTextFile("DrumSamples/kit/snare.wav", std::string(wave.begin(), wave.end()));
    DrumFileNames names;
    names[1] = "kit/snare.wav";
    const DrumPattern pattern = factoryDrums(2);
    ASSERT_TRUE(writeDrumFile("good.zanto", pattern, names));
    names[4] = "kit/missing.wav";
    ASSERT_TRUE(writeDrumFile("bad.zanto", pattern, names));

    DrumPattern readPattern;
    DrumFileNames readNames;
    DrumSamples samples;
    ASSERT_TRUE(readDrumFile("good.zanto", readPattern, readNames, samples));
    EXPECT_EQ(readPattern, pattern);
    EXPECT_EQ(samples[1].pcm.size(), 100u);
    EXPECT_EQ(samples[1].rate, 44100u);
    // A part with no name gets no sample and its pcm stays empty.
    EXPECT_TRUE(samples[0].pcm.empty());

    DrumPattern untouched = factoryDrums(5);
    DrumFileNames untouchedNames;
    untouchedNames[0] = "keep";
    DrumSamples untouchedSamples;
    EXPECT_FALSE(readDrumFile("bad.zanto", untouched, untouchedNames, untouchedSamples));
    // A file that names one missing sample is refused as a whole, like a file that does not exist,
    // and neither changes the pattern, the names or the samples.
    EXPECT_FALSE(readDrumFile("nothing.zanto", untouched, untouchedNames, untouchedSamples));
    EXPECT_EQ(untouched, factoryDrums(5));
    EXPECT_EQ(untouchedNames[0], "keep");
    EXPECT_TRUE(untouchedSamples[1].pcm.empty());
}

TEST_F(DrumFileTest, RefusesDamagedNameLines) {
    const std::string text = encodeDrumFile(DrumPattern{}, DrumFileNames{});
    // Everything before the first quote is the pattern text, so each case below only varies the
    // name lines after it.
    const std::string pattern = text.substr(0, text.find('"'));
    // Eight quoted names are needed: seven, an unclosed or missing quote, an escaped final quote
    // or a 5000-character name is refused.
    const std::string cases[] = {
        pattern + "\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n",         // seven names
        pattern + "\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"abc\n",  // no closing quote
        pattern + "\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"\"\nabc\n",    // not quoted
        pattern + "\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"ab\\\"", // escaped closing quote
        pattern + "\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"\"\n\"" + std::string(5000, 'a') + "\"\n",
    };
    for (const std::string& bad : cases) {
        DrumPattern read = factoryDrums(1);
        DrumFileNames names;
        names[3] = "keep";
        EXPECT_FALSE(decodeDrumFile(bad, read, names));
        EXPECT_EQ(read, factoryDrums(1));
        EXPECT_EQ(names[3], "keep");
    }
}

TEST_F(DrumFileTest, SlotsSaveAndRestoreTheLiveDrums) {
    drumSlot = 2;
    // A slot number n is saved as drums-(n+1).zanto.
    EXPECT_EQ(drumSlotPath(), "drums-3.zanto");
    drums = factoryDrums(4);
    drumFiles = DrumFileNames{};
    drumSamples = DrumSamples{};
    ASSERT_TRUE(saveDrumFile(drumSlotPath()));
    DrumPattern pattern;
    DrumFileNames names;
    DrumSamples samples;
    ASSERT_TRUE(readDrumFile(drumSlotPath(), pattern, names, samples));
    drums = DrumPattern{};
    drumEngine.trigger(0, factoryDrums(0), 1.0f);
    // restoreDrums installs the loaded pattern into the live drums, hands the pattern it replaced
    // back through its argument and cuts the ringing voices.
    restoreDrums(pattern, names, samples);
    EXPECT_EQ(drums, factoryDrums(4));
    EXPECT_EQ(pattern, DrumPattern{}); // the replaced pattern comes back to the caller
    EXPECT_EQ(drumEngine.voices[0].amplitude, 0.0f);
    // drums, drumSlot and drumEngine are shared globals, so the test puts them back for the tests
    // that follow.
    drums = DrumPattern{};
    drumSlot = 0;
}

TEST_F(DrumFileTest, AFailedSaveLeavesTheOldSlotFile) {
    ASSERT_TRUE(writeDrumFile("slot.zanto", factoryDrums(0), DrumFileNames{}));
    const std::string before = readTextFile("slot.zanto");
    // A directory at the temporary path blocks the write, and the old slot file must remain byte
    // for byte.
    ASSERT_EQ(mkdir("slot.zanto.tmp", 0755), 0); // the temporary file cannot be created
    EXPECT_FALSE(writeDrumFile("slot.zanto", factoryDrums(1), DrumFileNames{}));
    EXPECT_EQ(readTextFile("slot.zanto"), before);
}

} // namespace
