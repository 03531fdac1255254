// The factory MIDI patterns the build composes (tools/midigen.cpp), reached the way a player reaches
// them: listed in their genre's group of the pattern browser and loaded through the browser's own
// decoding. That the notes in each file are exactly the notes imported is checked against another
// MIDI implementation in mido_roundtrip.py.
#include "files/file_lists.h"
#include "sequencer/pattern_audition.h"
#include "sequencer/pattern_file.h"
#include "support/fixtures.h"

#include <vora/synth.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Genre {
    int group; // of the pattern browser
    const char* name;
    int minBpm;
    int maxBpm;
};

// The tempos each genre's material is written for.
constexpr Genre genreTable[] = {
    {1, "Club", 120, 128},  {2, "Hip-Hop", 84, 96}, {3, "Keys", 70, 110},
    {4, "Ambient", 60, 80}, {5, "Retro", 100, 140},
};

class FactoryMidiTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        fs::create_directory("MIDI");
        fs::copy(ZANTO_FACTORY_MIDI, "MIDI/Factory", fs::copy_options::recursive);
    }
};

std::map<std::string, std::string> filesBelow(const fs::path& root) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            contents[fs::relative(entry.path(), root).string()] = readTextFile(entry.path().string());
    return contents;
}

// Whole patterns in sensible registers at the genre's tempo, with names that fit a pattern's name
// in plain characters, velocities that vary as a player's do, and never more notes at once than
// one engine has voices, so that no note steals another's.
TEST_F(FactoryMidiTest, EveryGenreListsPatternsThatLoadWhole) {
    for (const Genre& genre : genreTable) {
        SCOPED_TRACE(genre.name);
        EXPECT_EQ(browserGroupLabel(genre.group), genre.name);
        const std::vector<std::string> entries = midiGroupEntries(genre.group);
        EXPECT_GE(entries.size(), 6u);
        for (const std::string& entry : entries) {
            SCOPED_TRACE(entry);
            PianoRoll pattern;
            int ignored = -1;
            ASSERT_TRUE(decodePattern(entry, pattern, ignored));
            EXPECT_EQ(ignored, 0);
            EXPECT_GE(pattern.bars(), 2);
            EXPECT_LE(pattern.bars(), 8);
            EXPECT_GE(pattern.bpm, genre.minBpm);
            EXPECT_LE(pattern.bpm, genre.maxBpm);
            const std::string name = patternNameOf(entry);
            EXPECT_LE(name.size(), maxPatternNameLength);
            EXPECT_EQ(
                name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789- "),
                std::string::npos);
            int notes = 0, lowest = 127, highest = 0;
            std::set<int> velocities;
            std::vector<int> starting(static_cast<std::size_t>(pattern.ticks()) + 1);
            for (int tick = 0; tick < pattern.ticks(); ++tick)
                for (int pitch = 0; pitch < PianoRoll::pitches; ++pitch) {
                    const PianoRoll::Note& note =
                        pattern.notes[static_cast<std::size_t>(tick)][static_cast<std::size_t>(pitch)];
                    if (note.velocity == 0) continue;
                    ++notes;
                    lowest = std::min(lowest, pitch);
                    highest = std::max(highest, pitch);
                    velocities.insert(note.velocity);
                    ++starting[static_cast<std::size_t>(tick)];
                    --starting[static_cast<std::size_t>(std::min(tick + note.length, pattern.ticks()))];
                }
            int sounding = 0, most = 0;
            for (int change : starting) most = std::max(most, sounding += change);
            EXPECT_GE(notes, 8);
            EXPECT_GE(lowest, 24);   // C1
            EXPECT_LE(highest, 108); // C8
            EXPECT_GE(velocities.size(), 4u);
            EXPECT_LE(most, vora::Synth::voiceCount);
        }
    }
}

// Seeded from the pieces' names alone, the generator writes the same bytes on every build; a
// folder it cannot make fails the build instead of leaving it without factory patterns.
TEST_F(FactoryMidiTest, TheGeneratorWritesTheSameFilesEveryRunAndReportsWhatItCannotWrite) {
    ProcessOptions options;
    options.args = {"again"};
    const ProcessResult again = runProcess(ZANTO_MIDIGEN, options);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(filesBelow("again") == filesBelow("MIDI/Factory"));

    writeTextFile("blocked", "a file where the folder should go");
    options.args = {"blocked/Factory"};
    const ProcessResult blocked = runProcess(ZANTO_MIDIGEN, options);
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("cannot create"), std::string::npos) << blocked.err;
}

} // namespace
