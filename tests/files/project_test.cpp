// Projects on disk: a save brings everything back on load, the slot keeps one save folder, no
// failed step of a save changes what the slot loads, and a manifest, a file or a demo folder that
// is not right loads nothing and changes nothing.
#include "files/project.h"
#include "files/project_manifest.h"
#include "files/sound_assets.h"
#include "sequencer/drums.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "support/engine_fixture.h"
#include "support/wave_bytes.h"
#include "ui/screen_state.h"

#include <vora/factory_bank.h>
#include <vora/file_io.h>
#include <vora/preset.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first and writes in binary mode, so the WAV bytes land exactly as
// built.
void writeBytes(const std::string& path, const wave_bytes::Bytes& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Eight cycles of a third harmonic: a table nothing else in the test resembles.
std::vector<float> tableCycles() {
    // Each 512-sample cycle holds three full sine periods (6.2831853 is 2π), at amplitude 0.7.
    std::vector<float> pcm(8 * 512);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = 0.7f * std::sin(6.2831853f * static_cast<float>(3 * (i % 512)) / 512.0f);
    return pcm;
}

// The entries of a folder, by name.
std::set<std::string> listing(const std::string& folder) {
    std::set<std::string> names;
    // Names only, one level deep; a set makes the comparisons independent of directory order.
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    // Keys are full paths such as "Projects/Session-…/roll1.zanto", so two snapshots differ if any
    // file appears, disappears or changes a byte.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().string()] = readTextFile(entry.path().string());
    return files;
}

// Returns the one "Session-" folder under Projects, or an empty string if none exists; a second
// such folder fails the calling test.
std::string onlySaveFolder() {
    std::string found;
    for (const std::string& name : listing("Projects"))
        if (name.starts_with("Session-")) {
            EXPECT_TRUE(found.empty()) << "a second save folder " << name;
            found = name;
        }
    return found;
}

// What a project holds, as the running program has it.
struct Music {
    std::array<vora::Preset, 3> sounds;
    std::array<PianoRoll, 3> rolls;
    DrumPattern drums;
    DrumFileNames drumNames;
    std::array<std::vector<float>, drumParts> drumPcm;
    SongArrangement song;
    SongMixer mixer;

    // Reads the three sounds (the main patch and the two extra ones), each track's pattern through
    // trackPattern, the drum pattern, file names and decoded samples, the song and the mixer from
    // the program's globals.
    static Music now() {
        Music m;
        m.sounds = {patch, extraPatches[0], extraPatches[1]};
        for (int t = 0; t < 3; ++t) m.rolls[static_cast<std::size_t>(t)] = trackPattern(t);
        m.drums = ::drums;
        m.drumNames = drumFiles;
        for (int p = 0; p < drumParts; ++p)
            m.drumPcm[static_cast<std::size_t>(p)] = drumSamples[static_cast<std::size_t>(p)].pcm;
        m.song = ::song;
        m.mixer = trackMixer;
        return m;
    }
};

// Rolls are compared field by field (notes, bpm, resolution, count-in) rather than as whole
// objects; each track's failures carry its number in the trace.
void expectSameMusic(const Music& got, const Music& want) {
    for (std::size_t t = 0; t < 3; ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        EXPECT_EQ(got.sounds[t], want.sounds[t]);
        EXPECT_EQ(got.rolls[t].notes, want.rolls[t].notes);
        EXPECT_EQ(got.rolls[t].bpm, want.rolls[t].bpm);
        EXPECT_EQ(got.rolls[t].resolution, want.rolls[t].resolution);
        EXPECT_EQ(got.rolls[t].countInBars, want.rolls[t].countInBars);
    }
    EXPECT_EQ(got.drums, want.drums);
    EXPECT_EQ(got.drumNames, want.drumNames);
    EXPECT_EQ(got.drumPcm, want.drumPcm);
    EXPECT_EQ(got.song, want.song);
    EXPECT_EQ(got.mixer, want.mixer);
}

// Sets one note cell; velocity is narrowed to 8 bits and length to 16 bits to match the note's
// fields.
void note(PianoRoll& roll, int tick, int pitch, int velocity, int length) {
    roll.notes[static_cast<std::size_t>(tick)][static_cast<std::size_t>(pitch)] = {
        static_cast<std::uint8_t>(velocity), static_cast<std::uint16_t>(length)};
}

class ProjectTest : public EngineTest {
  protected:
    // The kick and the wavetable are written before each test so that scene A's readDrumSample
    // call and its table reference find real files.
    void SetUp() override {
        EngineTest::SetUp();
        writeBytes("DrumSamples/kit/kick.wav", wave_bytes::simpleWave(300, 44100));
        writeBytes("Samples/table.wav", wave_bytes::floatWave(tableCycles()));
    }
    // A piece of music in which every part differs from the defaults and from the other scene.
    static void sceneA() {
        patch = vora::sanitize(vora::qel::factoryPreset(3));
        // Track 2's first oscillator plays an imported table from its own bank slot.
        vora::Preset layer = vora::qel::factoryPreset(57);
        layer.hybrid = true;
        layer.osc[0].source = vora::OscSource::Wavetable;
        // The bank index and the tableFiles entry below use the same oscillatorSlot(1, 0) index,
        // which is how the saved project ties the oscillator to "table.wav".
        layer.osc[0].bank = static_cast<unsigned>(oscillatorSlot(1, 0));
        extraPatches = {vora::sanitize(layer), vora::sanitize(vora::qel::factoryPreset(64))};
        tableFiles[static_cast<std::size_t>(oscillatorSlot(1, 0))] = "table.wav";
        pianoRoll = PianoRoll{};
        pianoRoll.bpm = 97;
        pianoRoll.resolution = 2;
        pianoRoll.resizeBars(2);
        note(pianoRoll, 0, 60, 100, 9);
        note(pianoRoll, 200, 67, 80, 30);
        extraRolls = {};
        extraRolls[0].resizeBars(3);
        note(extraRolls[0], 500, 48, 127, 12);
        extraRolls[1].countInBars = 2;
        note(extraRolls[1], 12, 72, 64, 1);
        drums = factoryDrums(2);
        drums.kit = 1;
        drumFiles = {};
        drumFiles[1] = "kit/kick.wav";
        drumSamples = {};
        // The drum sample is read from disk here so that the snapshot holds the same PCM a load
        // must bring back.
        ASSERT_TRUE(readDrumSample(drumFiles[1], drumSamples[1]));
        song = SongArrangement{};
        song.enabled = true;
        song.bars = 8;
        song.clips[1][3] = 5;
        song.patterns[3][0] = 2;
        trackMixer = SongMixer{};
        trackMixer.tracks[2] = {0.5f, -0.25f, true, false};
        trackMixer.xyEnabled = true;
        trackMixer.xyMotion = {{0, 0.5f, -0.5f}, {96, -1, 1}};
    }

    // Other music over everything scene A sets.
    static void sceneB() {
        // Every global scene A sets gets another value here, and the tables and drum samples are
        // emptied, so a load that skipped any part would leave a visible difference.
        patch = vora::sanitize(vora::qel::factoryPreset(12));
        extraPatches = {vora::sanitize(vora::qel::factoryPreset(20)),
                        vora::sanitize(vora::qel::factoryPreset(30))};
        tableFiles = {};
        pianoRoll = PianoRoll{};
        note(pianoRoll, 5, 40, 50, 3);
        extraRolls = {};
        note(extraRolls[1], 7, 41, 51, 4);
        drums = factoryDrums(4);
        drumFiles = {};
        drumSamples = {};
        song = SongArrangement{};
        song.bars = 3;
        trackMixer = SongMixer{};
        trackMixer.tracks[0].level = 1.5f;
        // Track 2 is selected so the tests can tell that a successful load resets the selection
        // and that a refused one leaves it.
        selectedSynthTrack = 2;
    }
};

TEST_F(ProjectTest, ASavedProjectLoadsBackEverything) {
    sceneA();
    const Music saved = Music::now();
    ASSERT_TRUE(saveProject("NIGHT SET"));
    const std::string folder = "Projects/" + onlySaveFolder();
    // substr(9) drops "Projects/" (9 characters), leaving the folder name. The manifest is the
    // header, the folder and the quoted name on one line.
    EXPECT_EQ(readTextFile("Projects/Slot-1.zanto"),
              "ZANTO-PROJECT-1 " + folder.substr(9) + " \"NIGHT SET\"\n");
    // Eleven files: for each of the three tracks a preset, its .wavrefs and a roll, plus drums and
    // song; the drum WAV and the table stay in DrumSamples/ and Samples/.
    EXPECT_EQ(listing(folder), (std::set<std::string>{"synth1.zanto", "synth1.zanto.wavrefs", "synth2.zanto",
                                                      "synth2.zanto.wavrefs", "synth3.zanto",
                                                      "synth3.zanto.wavrefs", "roll1.zanto", "roll2.zanto",
                                                      "roll3.zanto", "drums.zanto", "song.zanto"}));

    sceneB();
    // Scene B is set first, so matching scene A afterwards proves the load restored each part
    // rather than leaving it alone.
    ASSERT_TRUE(loadProject());
    expectSameMusic(Music::now(), saved);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(engineFor(t)->preset(), vora::sanitize(saved.sounds[static_cast<std::size_t>(t)]));
    // The table came back into track 2's own slot although track 0 was selected by then.
    EXPECT_EQ(tableFiles[static_cast<std::size_t>(oscillatorSlot(1, 0))], "table.wav");
    EXPECT_NE(activeTables[static_cast<std::size_t>(oscillatorSlot(1, 0))], nullptr);
    EXPECT_EQ(selectedSynthTrack, 0);
    EXPECT_EQ(exportBars, 3);
    EXPECT_EQ(status, "PRESET LOADED");
    EXPECT_EQ(currentPatternName, "NIGHT SET");
    // No sound of the project has a name of its own: none of the replaced sounds' names stays.
    EXPECT_EQ(trackSoundNames,
              (std::array<std::string, 3>{"NIGHT SET SYNTH 1", "NIGHT SET SYNTH 2", "NIGHT SET SYNTH 3"}));
}

TEST_F(ProjectTest, ASlotKeepsOnlyItsNewestFolderUnlessAnotherSlotNamesTheOld) {
    sceneA();
    ASSERT_TRUE(saveProject("FIRST"));
    const std::string first = onlySaveFolder();
    sceneB();
    const Music secondMusic = Music::now();
    ASSERT_TRUE(saveProject("SECOND"));
    const std::string second = onlySaveFolder();
    EXPECT_NE(second, first);
    // After the second save, the first folder is gone: the slot's manifest and the newest folder
    // are all that remain.
    EXPECT_EQ(listing("Projects"), (std::set<std::string>{"Slot-1.zanto", second}));

    // Slot 2 names the same folder: a new save to slot 1 leaves it for slot 2.
    writeTextFile("Projects/Slot-2.zanto", readTextFile("Projects/Slot-1.zanto"));
    sceneA();
    const Music thirdMusic = Music::now();
    ASSERT_TRUE(saveProject("THIRD"));
    const std::set<std::string> projects = listing("Projects");
    // Slot-1, Slot-2, the second folder, which slot 2 still names, and the third save's folder.
    EXPECT_EQ(projects.size(), 4u);
    EXPECT_TRUE(projects.contains(second));
    projectSlot = 1;
    ASSERT_TRUE(loadProject());
    EXPECT_EQ(currentPatternName, "SECOND");
    expectSameMusic(Music::now(), secondMusic);
    projectSlot = 0;
    ASSERT_TRUE(loadProject());
    EXPECT_EQ(currentPatternName, "THIRD");
    expectSameMusic(Music::now(), thirdMusic);
}

// What saves cut off by a crash leave behind: a manifest's temporary and save folders that no
// manifest names. The start takes away the temporary, the folders' project files and then the
// folders, keeps every folder a slot names and anything else, and no folder while a manifest
// cannot be read.
TEST_F(ProjectTest, TheStartRemovesOnlySaveFoldersNoSlotNames) {
    sceneA();
    ASSERT_TRUE(saveProject("FIRST"));
    projectSlot = 1;
    ASSERT_TRUE(saveProject("SECOND"));
    projectSlot = 0;
    const std::set<std::string> saved = listing("Projects");
    fs::create_directory("Projects/Session-cut001");
    writeTextFile("Projects/Session-cut001/synth1.zanto", "ZANTO-PRESET");
    writeTextFile("Projects/Session-cut001/roll1.zanto.tmp", "ZANTO-PAT");
    fs::create_directory("Projects/Session-cut002");
    writeTextFile("Projects/Session-cut002/roll1.zanto", "ZANTO-PAT");
    writeTextFile("Projects/Session-cut002/mine.txt", "a file of the user's");
    fs::create_directory("Projects/Session-cut003x"); // not a save folder's name
    writeTextFile("Projects/Session-cut003x/roll1.zanto", "ZANTO-PAT");
    writeTextFile("Projects/Slot-2.zanto.tmp", "ZANTO-PROJECT-1 Session-cut001");

    // While any manifest cannot be read, no folder is removed, since the unreadable one might name
    // it; only Slot-2.zanto.tmp goes, so the count is 1 and cut001 still holds its files.
    writeTextFile("Projects/Slot-3.zanto", "damaged");
    EXPECT_EQ(dropUnfinishedProjectSaves(), 1); // the manifest's temporary
    EXPECT_TRUE(fs::exists("Projects/Session-cut001/synth1.zanto"));
    fs::remove("Projects/Slot-3.zanto");

    // With every manifest readable, Session-cut001 is removed entirely. Session-cut002 loses only
    // its project file and stays because it holds the user's mine.txt. Session-cut003x, whose
    // suffix is seven characters, is not a save folder name and stays untouched.
    EXPECT_EQ(dropUnfinishedProjectSaves(), 1);
    std::set<std::string> kept = saved;
    kept.insert({"Session-cut002", "Session-cut003x"});
    EXPECT_EQ(listing("Projects"), kept);
    EXPECT_EQ(listing("Projects/Session-cut002"), std::set<std::string>{"mine.txt"});
    EXPECT_EQ(listing("Projects/Session-cut003x"), std::set<std::string>{"roll1.zanto"});
    for (int slot : {1, 0}) {
        projectSlot = slot;
        ASSERT_TRUE(loadProject());
        EXPECT_EQ(currentPatternName, slot ? "SECOND" : "FIRST");
    }
}

struct Fault {
    vora::FileStep step;
    std::string file; // the file the step writes, by its name inside its folder
};
Fault armed;
bool injected(vora::FileStep step, const std::string& path) {
    const std::string target = "/" + armed.file + (step == vora::FileStep::Rename ? "" : ".tmp");
    return step == armed.step && path.ends_with(target);
}

TEST_F(ProjectTest, AFailedStepOfASaveLeavesTheSlotLoadingAsBefore) {
    sceneA();
    const Music saved = Music::now();
    ASSERT_TRUE(saveProject("KEEP"));
    const std::string manifest = readTextFile("Projects/Slot-1.zanto");
    const std::map<std::string, std::string> before = contents("Projects");
    const std::set<std::string> entries = listing("Projects");

    sceneB();
    std::vector<Fault> faults;
    // Twelve files times five steps gives 60 saves, each failing at a different point, including
    // the manifest's own write and rename.
    for (const char* file : {"synth1.zanto", "synth1.zanto.wavrefs", "roll1.zanto", "drums.zanto",
                             "synth2.zanto", "synth2.zanto.wavrefs", "roll2.zanto", "synth3.zanto",
                             "synth3.zanto.wavrefs", "roll3.zanto", "song.zanto", "Slot-1.zanto"})
        for (vora::FileStep step : {vora::FileStep::Open, vora::FileStep::Write, vora::FileStep::Flush,
                                    vora::FileStep::Close, vora::FileStep::Rename})
            faults.push_back({step, file});
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.file + " step " + std::to_string(static_cast<int>(fault.step)));
        armed = fault;
        vora::setFileFault(injected);
        EXPECT_FALSE(saveProject("LOST"));
        vora::setFileFault(nullptr);
        // After each failed save, Projects must hold the same entries with the same bytes as after
        // the good save.
        EXPECT_EQ(listing("Projects"), entries) << "a temporary file or a half folder was left";
        EXPECT_EQ(contents("Projects"), before);
    }
    ASSERT_TRUE(loadProject());
    expectSameMusic(Music::now(), saved);
    EXPECT_EQ(currentPatternName, "KEEP");
    EXPECT_EQ(readTextFile("Projects/Slot-1.zanto"), manifest);
}

// A plain file named Projects blocks the save.
TEST_F(ProjectTest, ASaveWithoutAProjectsFolderOrOnADemoWritesNothing) {
    writeTextFile("Projects", "a file where the folder would go");
    EXPECT_FALSE(saveProject("X"));
    fs::remove("Projects");
    // Slot 9 is a demo place (demos start at slot 8), and saving there is refused without even
    // creating Projects.
    projectSlot = 9;
    EXPECT_FALSE(saveProject("X"));
    EXPECT_FALSE(fs::exists("Projects"));
}

// Each word is refused although a complete project stands at the folder it would name.
TEST_F(ProjectTest, ManifestsThatNameNoSaveFolderAreRefused) {
    sceneA();
    ASSERT_TRUE(saveProject("GOOD"));
    const std::string good = onlySaveFolder();
    // Save folder names are "Session-" plus exactly six characters, with no slash and no leading
    // dot, and the header must be exactly "ZANTO-PROJECT-1".
    const struct {
        const char* name;
        std::string manifest;
        const char* folder; // where a copy of the project is put; null for none
    } cases[] = {
        {"slash", "ZANTO-PROJECT-1 Session-ab/cde \"X\"\n", "Session-ab/cde"},
        {"dot", "ZANTO-PROJECT-1 Session-.bcdef \"X\"\n", "Session-.bcdef"},
        {"parent", "ZANTO-PROJECT-1 ../Projects/" + good + " \"X\"\n", nullptr},
        {"too long", "ZANTO-PROJECT-1 Session-abcdefg \"X\"\n", "Session-abcdefg"},
        {"too short", "ZANTO-PROJECT-1 Session-abcde \"X\"\n", "Session-abcde"},
        {"other prefix", "ZANTO-PROJECT-1 Sessions-abcde \"X\"\n", "Sessions-abcde"},
        {"wrong header", "ZANTO-PROJECT-2 " + good + " \"X\"\n", nullptr},
        {"longer header", "ZANTO-PROJECT-10 " + good + " \"X\"\n", nullptr},
        {"no second word", "ZANTO-PROJECT-1\n", nullptr},
        {"only spaces after the header", "ZANTO-PROJECT-1   \n", nullptr},
    };
    // Each named place gets a full copy of the good project, so a refusal can only come from the
    // name, not from missing files; the "parent" case resolves to the good folder itself and needs
    // no copy.
    for (const auto& c : cases)
        if (c.folder) {
            fs::create_directories(fs::path("Projects") / c.folder);
            fs::copy("Projects/" + good, fs::path("Projects") / c.folder, fs::copy_options::recursive);
        }
    sceneB();
    const Music unchanged = Music::now();
    // Slot 2 reads Projects/Slot-3.zanto.
    projectSlot = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeTextFile("Projects/Slot-3.zanto", c.manifest);
        EXPECT_FALSE(loadProject());
        expectSameMusic(Music::now(), unchanged);
        EXPECT_EQ(selectedSynthTrack, 2);
    }
    // The same folder named properly loads.
    writeTextFile("Projects/Slot-3.zanto", "ZANTO-PROJECT-1 " + good + " \"X\"\n");
    EXPECT_TRUE(loadProject());
}

TEST_F(ProjectTest, AMissingOrDamagedFileLoadsNothingButAMissingSongLoadsAnEmptyArrangement) {
    sceneA();
    ASSERT_TRUE(saveProject("PARTS"));
    const std::string folder = "Projects/" + onlySaveFolder() + "/";
    const std::map<std::string, std::string> saved = contents("Projects");
    const struct {
        const char* file;
        std::optional<std::string> text; // none: the file is removed
    } cases[] = {
        {"roll1.zanto", std::nullopt},         {"roll3.zanto", "ZANTO-ROLL-4 300 0 1 1\n"},
        {"drums.zanto", std::nullopt},         {"synth1.zanto", "QEL-VORA 15\n1 2\n"},
        {"synth1.zanto", std::nullopt},        {"synth2.zanto", std::nullopt},
        {"song.zanto", "ZANTO-SONG-5 broken"}, {"../Slot-1.zanto", std::nullopt},
    };
    sceneB();
    const Music unchanged = Music::now();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.text ? " damaged" : " missing"));
        // Every saved file is rewritten before each case, restoring removed ones too, so exactly
        // one file is wrong at a time; "../Slot-1.zanto" removes the slot's manifest itself.
        for (const auto& [path, bytes] : saved) writeTextFile(path, bytes);
        if (c.text)
            writeTextFile(folder + c.file, *c.text);
        else
            fs::remove(folder + c.file);
        EXPECT_FALSE(loadProject());
        expectSameMusic(Music::now(), unchanged);
        EXPECT_EQ(selectedSynthTrack, 2);
    }

    for (const auto& [path, bytes] : saved) writeTextFile(path, bytes);
    fs::remove(folder + "song.zanto");
    // Without song.zanto, the song and the mixer fall back to their defaults while the rolls still
    // load, as the bpm of 97 from scene A shows.
    ASSERT_TRUE(loadProject());
    EXPECT_EQ(song, SongArrangement{});
    EXPECT_EQ(trackMixer, SongMixer{});
    EXPECT_EQ(pianoRoll.notes, Music::now().rolls[0].notes);
    EXPECT_EQ(pianoRoll.bpm, 97);
}

TEST_F(ProjectTest, AMissingWavStillLoadsAndTheStatusSaysSo) {
    sceneA();
    ASSERT_TRUE(saveProject("GAP"));
    fs::remove("Samples/table.wav");
    sceneB();
    ASSERT_TRUE(loadProject());
    // The oscillator's bank falls back to 0 when its table file is gone, and the load still
    // succeeds.
    EXPECT_EQ(extraPatches[0].osc[0].bank, 0u);
    EXPECT_EQ(status, "PRESET LOADED - WAV MISSING");
}

TEST_F(ProjectTest, DemoThreeIsReadFromItsFactoryFolderAndNamesTheMusic) {
    sceneA();
    const Music saved = Music::now();
    ASSERT_TRUE(saveProject("COPY"));
    sceneB();
    // Slot 10 is demo index 2, read from Projects/Factory/Demo-3 rather than from a manifest.
    projectSlot = 10;
    EXPECT_FALSE(loadProject()) << "no demo folder yet";
    fs::create_directories("Projects/Factory");
    fs::copy("Projects/" + onlySaveFolder(), "Projects/Factory/Demo-3", fs::copy_options::recursive);
    // A folder may name its sounds.
    writeTextFile("Projects/Factory/Demo-3/synth2.zanto.name", "GLASS BELLS\n");
    ASSERT_TRUE(loadProject());
    // The project name comes from the demo's entry in demoNames. Track 2 takes the name from its
    // .name file, and the other tracks fall back to "<name> SYNTH n".
    EXPECT_EQ(currentPatternName, "Glass Circuit");
    EXPECT_EQ(trackSoundNames[0], "Glass Circuit SYNTH 1");
    EXPECT_EQ(trackSoundNames[1], "GLASS BELLS");
    expectSameMusic(Music::now(), saved);
}

TEST_F(ProjectTest, SlotNamesAreWhatThePageShows) {
    const struct {
        std::optional<std::string> manifest;
        const char* shown;
    } cases[] = {
        {std::nullopt, "EMPTY SLOT"},
        {"ZANTO-PROJECT-2 Session-abcdef \"OLD\"\n", "EMPTY SLOT"},
        {"ZANTO-PROJECT-1\n", "EMPTY SLOT"},
        {" ZANTO-PROJECT-1 Session-abcdef \"LATE\"\n", "EMPTY SLOT"},
        {"ZANTO-PROJECT-1 Session-abcdef\n", "UNTITLED PROJECT"},
        {"ZANTO-PROJECT-1 Session-abcdef \"\"\n", "UNTITLED PROJECT"},
        {"ZANTO-PROJECT-1 Session-abcdef \"UNFINISHED\n", "UNTITLED PROJECT"},
        {"ZANTO-PROJECT-1 Session-abcdef \"SUNDAY\"\n", "SUNDAY"},
        // The folder word is not checked for the name: the page shows what the slot says.
        {"ZANTO-PROJECT-1 anything \"SUNDAY\"\n", "SUNDAY"},
        {"ZANTO-PROJECT-1 Session-abcdef \"A \\\"B\\\" \\\\C\"\n", "A \"B\" \\C"},
        {"ZANTO-PROJECT-1 Session-abcdef \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\"\n", "ABCDEFGHIJKLMNOPQRSTUVWX"},
    };
    fs::create_directories("Projects");
    // Slot 4 reads Projects/Slot-5.zanto.
    projectSlot = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manifest.value_or("(none)"));
        fs::remove("Projects/Slot-5.zanto");
        if (c.manifest) writeTextFile("Projects/Slot-5.zanto", *c.manifest);
        EXPECT_EQ(projectSlotName(), c.shown);
    }
}

TEST(ProjectManifest, WritesTheStandardQuotedFormAndReadsItBack) {
    // The empty name still reads back as named, although the slot page shows such a slot as
    // UNTITLED PROJECT.
    for (const std::string name : {"NIGHT SET", "", "say \"hi\"", "back\\slash\\", "line\nbreak"}) {
        SCOPED_TRACE(name);
        const std::optional<ProjectManifest> read = readManifest(writeManifest("Session-a1B2c3", name));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->folder, "Session-a1B2c3");
        EXPECT_TRUE(read->named);
        EXPECT_EQ(read->name, name);
    }
    // A quote and a backslash inside the name are each written with a preceding backslash.
    EXPECT_EQ(writeManifest("Session-a1B2c3", "A\"B\\"), "ZANTO-PROJECT-1 Session-a1B2c3 \"A\\\"B\\\\\"\n");
    EXPECT_TRUE(validSaveFolder("Session-a1B2c3"));
    // Dashes count as allowed characters in the six after "Session-".
    EXPECT_TRUE(validSaveFolder("Session------Z"));
}

TEST(ProjectPlaces, ManifestsAndDemosByPlace) {
    const struct {
        int slot;
        bool demo;
        const char* manifest;
    } cases[] = {{0, false, "Projects/Slot-1.zanto"},
                 {7, false, "Projects/Slot-8.zanto"},
                 {8, true, nullptr},
                 {17, true, nullptr}};
    // Slots 0 to 7 have manifests Projects/Slot-(slot+1).zanto. From slot 8 on, a slot is demo
    // slot-8, so slot 17 is index 9, the tenth demo.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        projectSlot = c.slot;
        EXPECT_EQ(isDemoProject(), c.demo);
        if (c.demo) {
            EXPECT_EQ(demoProjectIndex(), c.slot - 8);
        } else {
            EXPECT_EQ(projectManifest(), c.manifest);
        }
    }
    // projectSlot is shared global state, so the slot this test changed is set back to the first
    // user slot.
    projectSlot = 0;
    EXPECT_STREQ(demoNames[0], "Neon Transit");
    EXPECT_STREQ(demoNames[9], "Orbit House");
}

} // namespace
