// The three browsers as a player meets them: opening, walking and leaving the drum folders, loading
// a WAV in the role the page gives it, flipping through the pattern groups and loading a MIDI file,
// and what a failed load leaves behind.
#include "editor_fixture.h"

#include "files/roll_midi.h"
#include "files/sound_assets.h"
#include "sequencer/drum_preview.h"
#include "sequencer/drums.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "support/wave_bytes.h"
#include "ui/buttons.h"
#include "ui/drum_page.h"
#include "ui/file_browser.h"
#include "ui/roll_page.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::string>;

// Creates the parent folders first; the temporary stream is closed at the end of the statement,
// before the browser lists the folder.
void writeBytes(const std::string& path, const wave_bytes::Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A valid WAV of the given length; the drum test checks the 333 frames it asks for.
void writeWave(const std::string& path, unsigned frames = 200) {
    writeBytes(path, wave_bytes::simpleWave(frames));
}

// A pattern of one note at `tick`, written as a MIDI file.
void writeMidi(const std::string& path, int bpm, int pitch, int tick, int bars = 1) {
    // The roll is sized to the requested bars before the note goes in. A failed write records a
    // fatal failure and returns from this helper.
    PianoRoll roll;
    roll.resizeBars(bars);
    roll.bpm = bpm;
    roll.notes[static_cast<std::size_t>(tick)][static_cast<std::size_t>(pitch)] = {100, 24};
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(rollMidi::write(path, roll, bars));
}

// Every test starts from the editor's start state with the demo bank made.
class FileBrowserTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        ASSERT_TRUE(makeDemoBank()); // the pool a loaded WAV goes into
    }
    // Moves the cursor onto `entry` with Down, as a player would.
    static void select(const std::string& entry) {
        // Down is pressed at most once per entry, so a missing entry cannot loop forever; the
        // assertion then reports it.
        for (std::size_t k = 0; k < files.size() && files[fileIndex] != entry; ++k) press(downAction);
        ASSERT_EQ(files[fileIndex], entry);
    }
};

// Folders carry a trailing slash, and every level below the root starts with ../. A enters a
// folder or goes up; B goes up one level and closes the browser at the root. A on a WAV loads it
// into the selected part, part 2, and closes the browser.
TEST_F(FileBrowserTest, TheDrumBrowserWalksTheFolderTreeAndLoadsIntoTheSelectedPart) {
    writeWave("DrumSamples/root.wav");
    writeWave("DrumSamples/Kits/top.wav");
    writeWave("DrumSamples/Kits/Deep/k.wav", 333);
    page = drumPage;
    drumTrack = 2;
    press(xAction);
    ASSERT_TRUE(browser && drumBrowser);
    EXPECT_EQ(files, (Entries{"Kits/", "root.wav"})) << "no way up from the root";
    press(aAction);
    EXPECT_EQ(files, (Entries{"../", "Deep/", "top.wav"}));
    select("Deep/");
    press(aAction);
    EXPECT_EQ(drumFolder, "Kits/Deep/");
    EXPECT_EQ(files, (Entries{"../", "k.wav"}));
    press(aAction); // "../"
    EXPECT_EQ(drumFolder, "Kits/");
    select("Deep/");
    press(aAction);
    // B from inside Deep/ goes up to Kits/ rather than closing the browser.
    press(bAction);
    EXPECT_EQ(drumFolder, "Kits/");
    press(bAction);
    EXPECT_EQ(drumFolder, "");
    EXPECT_TRUE(browser);
    press(bAction);
    EXPECT_FALSE(browser || drumBrowser) << "B at the root closes the browser";

    // The browser reopens at the root, where B left it.
    press(xAction);
    press(aAction);
    select("Deep/");
    press(aAction);
    select("k.wav");
    press(aAction);
    EXPECT_EQ(status, "DRUM SAMPLE LOADED");
    EXPECT_FALSE(browser || drumBrowser);
    EXPECT_EQ(drumFiles[2], "Kits/Deep/k.wav");
    EXPECT_EQ(drumSamples[2].pcm.size(), 333u);
    EXPECT_TRUE(drumSamples[1].pcm.empty()) << "only the selected part changes";
}

// A broken file sits next to a valid a.wav and a four-byte a.mid, on the drum page, page 4 and the
// roll page. Loading the broken file must keep the browser open on the same entry and leave the
// drum samples, the shared sample and the edited pattern as they were. Page 4's status is checked
// only for not being left at LOADING FILE.
TEST_F(FileBrowserTest, AFailedLoadKeepsTheBrowserOpenAtTheSameEntry) {
    struct Case {
        int onPage;
        std::string file;   // a broken file the browser lists
        std::string failed; // the status it leaves
    };
    const Case cases[] = {
        {drumPage, "DrumSamples/b.wav", "DRUM WAV LOAD FAILED"},
        {4, "Samples/b.wav", ""},
        {rollPage, "MIDI/b.mid", "CANNOT LOAD THIS PATTERN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        resetEditor();
        // Each case clears all three folders, so only its own files are listed.
        std::filesystem::remove_all("DrumSamples");
        std::filesystem::remove_all("Samples");
        std::filesystem::remove_all("MIDI");
        writeWave(std::filesystem::path(c.file).replace_filename("a.wav").string());
        writeTextFile(std::filesystem::path(c.file).replace_filename("a.mid").string(), "MThd");
        std::filesystem::create_directories(std::filesystem::path(c.file).parent_path());
        writeTextFile(c.file, "RIFF-not-really-a-wave-file-at-all-but-long-enough-to-try");
        page = c.onPage;
        const DrumSamples drumsBefore = drumSamples;
        const std::string sharedBefore = activeFiles[sharedSampleSlot];
        const PianoRoll patternBefore = editPattern();
        // The roll page opens its pattern browser with recall, and Left moves it to the user's own
        // MIDI folder.
        if (c.onPage == rollPage) {
            press(recallAction);
            press(leftAction); // the user's own MIDI folder
        } else {
            press(xAction);
        }
        ASSERT_TRUE(browser);
        select(std::filesystem::path(c.file).filename().string());
        const unsigned at = fileIndex;
        press(aAction);
        EXPECT_TRUE(browser);
        EXPECT_EQ(fileIndex, at);
        if (!c.failed.empty()) { EXPECT_EQ(status, c.failed); }
        EXPECT_NE(status, "LOADING FILE");
        EXPECT_EQ(drumSamples[0].pcm, drumsBefore[0].pcm);
        EXPECT_EQ(activeFiles[sharedSampleSlot], sharedBefore);
        EXPECT_EQ(editPattern().notes, patternBefore.notes);
    }
}

// On page 0 the browser's factory folder follows oscillator 0's source: Factory-WT for wavetable
// and Factory-Grain for granular, each listed with the user's own WAVs. Page 4 lists no factory
// folder, and A loads the file into the shared sample. The noise page loads it into the selected
// track's noise slot.
TEST_F(FileBrowserTest, ThePageGivesAWavItsRoleAndItsFactoryFolder) {
    writeWave("Samples/pad.wav", 4096);
    writeWave("Samples/Factory-WT/Glass.wav", 4096);
    writeWave("Samples/Factory-Grain/Dust.wav", 4096);
    page = 0;
    editorPatch().osc[0].source = vora::OscSource::Wavetable;
    press(xAction);
    EXPECT_EQ(files, (Entries{"Factory-WT/Glass.wav", "pad.wav"}));
    press(bAction);
    editorPatch().osc[0].source = vora::OscSource::Granular;
    press(xAction);
    EXPECT_EQ(files, (Entries{"Factory-Grain/Dust.wav", "pad.wav"}));
    press(bAction);
    EXPECT_FALSE(browser);

    page = 4; // FILTER: only the shared sample can take a WAV
    press(xAction);
    ASSERT_EQ(files, Entries{"pad.wav"});
    press(aAction);
    EXPECT_FALSE(browser);
    EXPECT_EQ(activeFiles[sharedSampleSlot], "pad.wav");

    page = noisePage;
    press(xAction);
    press(aAction);
    EXPECT_FALSE(browser);
    EXPECT_EQ(activeFiles[noiseSlot(selectedSynthTrack)], "pad.wav");
}

// The groups wrap from 0 to 6, so there are seven; group 1 holds the factory patterns and group 0
// the user's. Loading the two-bar file at 97 BPM sets the pattern length, the export length and
// the tempo, moves rollPitch from 10 to the loaded note's pitch 64, and returns to the grid.
TEST_F(FileBrowserTest, ThePatternBrowserFlipsGroupsAndLoadsAMidiFileAtItsTempo) {
    writeMidi("MIDI/Factory/Club/Night.mid", 124, 40, 0);
    writeMidi("MIDI/Mine Two.mid", 97, 64, 96, 2);
    page = rollPage;
    rollEdit = RollEdit::MidiImport;
    press(aAction);
    ASSERT_TRUE(browser && midiBrowser);
    EXPECT_EQ(browserGroup, 1);
    EXPECT_EQ(files, Entries{"Factory/Club/Night.mid"});
    press(leftAction);
    EXPECT_EQ(files, Entries{"Mine Two.mid"});
    press(leftAction);
    EXPECT_EQ(browserGroup, 6) << "the groups wrap";
    press(rightAction);
    EXPECT_EQ(browserGroup, 0);
    rollPitch = 10;
    press(aAction);
    EXPECT_EQ(status, "LOADED Mine Two");
    EXPECT_EQ(currentPatternName, "Mine Two");
    EXPECT_FALSE(browser || midiBrowser);
    EXPECT_EQ(editPattern().bars(), 2);
    EXPECT_EQ(exportBars, 2);
    EXPECT_EQ(pianoRoll.bpm, 97);
    EXPECT_EQ(editPattern().notes[96][64].velocity, 100);
    EXPECT_EQ(rollPitch, 64);
    EXPECT_EQ(rollEdit, RollEdit::Grid);

    // A note in bar 65 is dropped, and the load says so.
    const std::vector<unsigned char> beyond = {
        'M',  'T',  'h',  'd', 0,   0, 0,    6,  0,    0,  0,   1,  0,    48, 'M',
        'T',  'r',  'k',  0,   0,   0, 21,   0,  0x90, 60, 100, 10, 0x80, 60, 0, // a note in bar 1
        0xDF, 0x76, 0x90, 62,  100, 1, 0x80, 62, 0, // one at tick 12288, the first of bar 65
        0,    0xFF, 0x2F, 0};
    writeBytes("MIDI/Long.mid", wave_bytes::Bytes(beyond.begin(), beyond.end()));
    press(recallAction);
    select("Long.mid");
    press(aAction);
    EXPECT_EQ(status, "LOADED WITH NOTES BEYOND LIMIT");
    EXPECT_EQ(editPattern().bars(), 64) << "its end of track still counts, at the limit";
    EXPECT_EQ(editPattern().notes[0][60].velocity, 100);
}

// With two files, Up from entry 0 wraps to 1 and Down goes back to 0. Left and R1 change neither
// page nor row while the browser is open, Down and A on an empty list change nothing, and MENU
// still stops the program.
TEST_F(FileBrowserTest, TheCursorWrapsAndMenuStillQuits) {
    writeWave("Samples/a.wav");
    writeWave("Samples/b.wav");
    page = 4;
    press(xAction);
    press(upAction);
    EXPECT_EQ(fileIndex, 1u);
    press(downAction);
    EXPECT_EQ(fileIndex, 0u);
    const int rowBefore = row;
    press(leftAction);
    press(r1Action);
    EXPECT_EQ(page, 4) << "pages do not turn under an open browser";
    EXPECT_EQ(row, rowBefore);
    files.clear();
    press(downAction);
    press(aAction);
    EXPECT_EQ(fileIndex, 0u);
    EXPECT_TRUE(browser);
    press(menuAction);
    EXPECT_FALSE(running);
}

// Y on a WAV starts its audition at frame 0. mixDrumPreview adds each mono sample to both channels
// of a stereo frame at a gain of 0.55, so 0.5 adds 0.275 and 0.25 adds 0.1375, and the fourth
// frame, a 0, leaves 0.1.
TEST_F(FileBrowserTest, YAuditionsADrumFileOnTopOfTheMixAndLeavingStopsIt) {
    std::vector<float> hit(32, 0.0f); // the shortest WAV there is
    hit[0] = 0.5f;
    hit[1] = 0.25f;
    hit[2] = -0.5f;
    writeBytes("DrumSamples/hit.wav", wave_bytes::floatWave(hit));
    page = drumPage;
    press(xAction);
    press(yAction);
    EXPECT_EQ(status, "PREVIEW hit.wav");
    EXPECT_EQ(drumPreviewCursor, 0.0);
    std::vector<float> mix(8, 0.1f);
    mixDrumPreview(mix.data(), 4);
    const std::vector<float> expected = {0.1f + 0.275f, 0.1f + 0.275f, 0.1f + 0.1375f, 0.1f + 0.1375f,
                                         0.1f - 0.275f, 0.1f - 0.275f, 0.1f,           0.1f};
    for (std::size_t k = 0; k < mix.size(); ++k) EXPECT_NEAR(mix[k], expected[k], 1e-6f) << k;
    press(yAction);
    press(bAction);
    EXPECT_FALSE(browser);
    std::vector<float> silent(4, 0.0f);
    mixDrumPreview(silent.data(), 2);
    EXPECT_EQ(silent, std::vector<float>(4, 0.0f)) << "B stops the audition";
}

} // namespace
