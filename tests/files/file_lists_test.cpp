// What the browsers list: the order and the filters of every listing, and the entries that may
// never lead outside their folders.
#include "files/file_lists.h"

#include "sequencer/pattern_file.h"
#include "support/fixtures.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

// Creates any missing parent folders before writing, so one call can make a file several folders
// deep such as "MIDI/Factory/Keys/Warm Chords.mid"; the single byte "x" only makes the file exist,
// since every listing here judges names, not contents.
void touch(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    writeTextFile(path, "x");
}

class FileListsTest : public TempDirTest {};

// Of the seven names made, only three get listed. ".hidden.wav" and ".wav" are hidden names,
// "x.wav.txt" ends in another extension, and "odd:name.wav" holds a colon. The extension matches
// in any case ("A.WAV", "kick.Wav").
TEST_F(FileListsTest, DrumFoldersComeFirstAndLinksHiddenNamesAndOtherFilesAreLeftOut) {
    for (const char* name :
         {"b.wav", "A.WAV", "kick.Wav", ".hidden.wav", "x.wav.txt", ".wav", "odd:name.wav"})
        touch(std::string("Kit/") + name);
    std::filesystem::create_directories("Kit/Loops");
    std::filesystem::create_directories("Kit/.git");
    // Both links point at real entries, a file and a folder, yet neither appears in the listing,
    // and the hidden folder .git is left out as well.
    ASSERT_EQ(symlink("b.wav", "Kit/link.wav"), 0);
    ASSERT_EQ(symlink("Loops", "Kit/LinkedFolder"), 0);
    // The one real folder comes first, marked by its trailing slash, then the files in name order;
    // a folder that does not exist lists nothing rather than failing.
    EXPECT_EQ(listDrumFolder("Kit"), (Entries{"Loops/", "A.WAV", "b.wav", "kick.Wav"}));
    EXPECT_EQ(listDrumFolder("Missing"), Entries{});
}

TEST_F(FileListsTest, FolderEntriesAreTheOnesEndingInASlash) {
    // Only the trailing slash decides: "../" and even a bare "/" count as folders, the empty entry
    // does not.
    for (const auto& [entry, folder] : std::vector<std::pair<std::string, bool>>{
             {"../", true}, {"Loops/", true}, {"kick.wav", false}, {"", false}, {"/", true}})
        EXPECT_EQ(drumFolderEntry(entry), folder) << entry;
}

TEST_F(FileListsTest, WavAndMidiListingsMatchTheirExtensionsInAnyCase) {
    for (const char* name :
         {"pad.wav", "B.WAV", ".wav", "notes.txt", "song.MID", "b.Midi", ".mid", "x.midi", "y.mid.bak"})
        touch(std::string("Here/") + name);
    // The second argument is put in front of each listed name as given, so "Pre/" turns "B.WAV"
    // into "Pre/B.WAV". Both .mid and .midi match in any case, "y.mid.bak" is judged by its last
    // extension, and the hidden ".mid" and ".wav" are dropped.
    EXPECT_EQ(listWavFiles("Here", "Pre/"), (Entries{"Pre/B.WAV", "Pre/pad.wav"}));
    EXPECT_EQ(listMidiFiles("Here", ""), (Entries{"b.Midi", "song.MID", "x.midi"}));
}

TEST_F(FileListsTest, PatternGroupsListUserFilesGenresAndSavedPatternsBeforeSlots) {
    touch("MIDI/mine.mid");
    touch("MIDI/Factory/Keys/Warm Chords.mid");
    touch("MIDI/Factory/Retro/Arp.mid");
    touch("Patterns/Deep.House.zanto");
    touch("Patterns/.zanto");
    // Saved patterns match ".zanto" only in lower case, unlike the MIDI listings, so "upper.ZANTO"
    // is not listed; patternPath(0) and patternPath(2) appear below as "Slot 1.zanto" and "Slot
    // 3.zanto", after the "Saved/" entry.
    touch("Patterns/upper.ZANTO");
    touch(patternPath(2));
    touch(patternPath(0));
    EXPECT_EQ(midiGroupEntries(0), Entries{"mine.mid"}) << "factory files stay in their own groups";
    EXPECT_EQ(midiGroupEntries(3), Entries{"Factory/Keys/Warm Chords.mid"});
    EXPECT_EQ(midiGroupEntries(5), Entries{"Factory/Retro/Arp.mid"});
    EXPECT_EQ(midiGroupEntries(1), Entries{}) << "a missing genre folder lists nothing";
    EXPECT_EQ(midiGroupEntries(6), (Entries{"Saved/Deep.House.zanto", "Slot 1.zanto", "Slot 3.zanto"}));
    const Entries labels = {browserGroupLabel(0), browserGroupLabel(1), browserGroupLabel(2),
                            browserGroupLabel(3), browserGroupLabel(4), browserGroupLabel(5),
                            browserGroupLabel(6)};
    EXPECT_EQ(labels, (Entries{"MY MIDI", "Club", "Hip-Hop", "Keys", "Ambient", "Retro", "SAVED PATTERNS"}));
}

TEST_F(FileListsTest, OnlyListedNamesInTheirOwnFoldersAreMidiEntries) {
    // Only top-level names and names one known genre folder below Factory pass. A parent step, a
    // deeper folder, an unknown genre, a folder itself, or a name with an embedded NUL is refused;
    // that last name is built with an explicit length of 7 so the NUL survives.
    for (const auto& [entry, allowed] :
         std::vector<std::pair<std::string, bool>>{{"mine.mid", true},
                                                   {"Factory/Club/Night Drive.mid", true},
                                                   {"Factory/Techno/x.mid", false},
                                                   {"Factory/Club/../../x.mid", false},
                                                   {"../secret.mid", false},
                                                   {"sub/x.mid", false},
                                                   {"Factory/Club/", false},
                                                   {"..", false},
                                                   {std::string("a\0b.mid", 7), false}})
        EXPECT_EQ(midiEntryAllowed(entry), allowed) << entry;
}

TEST_F(FileListsTest, APatternIsNamedAfterItsFileWithoutFoldersAndLastExtension) {
    for (const auto& [entry, name] :
         std::vector<std::pair<std::string, std::string>>{{"Saved/Deep.House.zanto", "Deep.House"},
                                                          {"Factory/Hip-Hop/Lazy Keys.mid", "Lazy Keys"},
                                                          {"Slot 3.zanto", "Slot 3"},
                                                          {"plain", "plain"}})
        EXPECT_EQ(patternNameOf(entry), name) << entry;
}

} // namespace
