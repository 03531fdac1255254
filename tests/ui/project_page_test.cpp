// The PROJECT page: where its lines are drawn for user slots and demos, the name keyboard in its
// place while a project is named, and its buttons: places, tracks, layer levels, naming, saving
// and loading.
#include "editor_fixture.h"
#include "ui/frame_fixture.h"

#include "files/project.h"
#include "files/sound_assets.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/file_browser.h"
#include "ui/name_keyboard.h"
#include "ui/palette.h"
#include "ui/roll_page.h"
#include "ui/screen.h"

#include <filesystem>
#include <optional>
#include <string>

namespace {

// The colour of the page's plain one-size lines. Both the text and the areas expected to be empty
// are checked against it.
constexpr SDL_Color pageLine{181, 203, 215, 255};

// Slots count from zero in code and from one in file names. Slot 4 writes Projects/Slot-5.zanto,
// shown as PROJECT SLOT 5. The folder is created first.
void writeSlot(int slot, const std::string& manifest) {
    std::filesystem::create_directories("Projects");
    writeTextFile("Projects/Slot-" + std::to_string(slot + 1) + ".zanto", manifest);
}

using ProjectPageDrawing = FrameTest;

TEST_F(ProjectPageDrawing, EveryLineSitsInItsPlaceForSlotsAndDemos) {
    // Places 0 to 7 are user slots and the rest are demos, so slot 12 reads DEMO 5 / 10 and asks
    // for a user slot to save a copy. Track index 0 draws no level line. Other tracks show gain
    // times 100, so 0.35 reads LEVEL 35.
    const struct {
        const char* name;
        int slot;
        std::optional<std::string> manifest;
        int track;
        float gain;
        std::string title, placeName, saveHint, level; // level: empty when the line is not drawn
    } cases[] = {
        {"empty slot, track 1", 0, std::nullopt, 0, 0.25f, "PROJECT SLOT 1", "EMPTY SLOT",
         "SELECT SAVE TO USER SLOT", ""},
        {"named slot, track 2", 4, "ZANTO-PROJECT-1 Session-abcdef \"NIGHT SET\"\n", 1, 0.35f,
         "PROJECT SLOT 5", "NIGHT SET", "SELECT SAVE TO USER SLOT",
         "X LOWER / Y RAISE TRACK LEVEL   LEVEL 35"},
        {"demo, track 3", 12, std::nullopt, 2, 1.0f, "DEMO 5 / 10", "Copper Steps",
         "CHOOSE A USER SLOT TO SAVE A COPY", "X LOWER / Y RAISE TRACK LEVEL   LEVEL 100"},
    };
    std::string longStatus;
    // A 90-character status, longer than the status line can hold.
    for (int i = 0; i < 90; ++i) longStatus += static_cast<char>('A' + i % 26);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetScreenState();
        page = projectPage;
        projectSlot = c.slot;
        // Only cases with a manifest write a slot file, so the first case shows EMPTY SLOT.
        if (c.manifest) writeSlot(c.slot, *c.manifest);
        selectedSynthTrack = c.track;
        editorPatch().gain = c.gain;
        status = longStatus;
        draw();
        EXPECT_EQ(textMismatch(32, 145, c.title, 2, palette::accent), 0);
        EXPECT_EQ(textMismatch(32, 235, c.placeName, 1, pageLine), 0);
        EXPECT_EQ(textMismatch(32, 285, "LEFT/RIGHT SELECT PROJECT   A LOAD", 1, pageLine), 0);
        EXPECT_EQ(textMismatch(32, 310, c.saveHint, 1, pageLine), 0);
        EXPECT_EQ(textMismatch(32, 335, "ROLL: OPEN SELECT MENU TO PICK A SYNTH TRACK", 1, pageLine), 0);
        EXPECT_EQ(textMismatch(32, 385, "OSC / FILTER / LFO EDIT THE SELECTED SYNTH", 1, pageLine), 0);
        EXPECT_EQ(textMismatch(32, 435, "DRUM WAV FILES ARE REFERENCED ON THE SD CARD", 1, pageLine), 0);
        EXPECT_EQ(
            textMismatch(32, 480, "SYNTH " + std::to_string(c.track + 1) + "   UP/DOWN TRACK", 1, pageLine),
            0);
        if (c.level.empty()) {
            EXPECT_EQ(count(32, 524, 960, 20, pageLine), 0);
        } else {
            EXPECT_EQ(textMismatch(32, 524, c.level, 1, pageLine), 0);
        }
        // Only the first 76 characters are drawn. The strip after them, from x 32 + 76 × 12 to the
        // 1024-px edge, must stay clear.
        EXPECT_EQ(textMismatch(32, 716, longStatus.substr(0, 76), 1, pageLine), 0);
        // The page brings its own status line; the frame's help lines would tell of WAVs and C4.
        EXPECT_EQ(count(32, 640, 960, 60, palette::secondary), 0);
        EXPECT_EQ(count(32 + 76 * 12, 716, 1024 - 32 - 76 * 12, 20, pageLine), 0);
    }
}

TEST_F(ProjectPageDrawing, TheNameKeyboardTakesThePagesPlaceWhileAProjectIsNamed) {
    page = projectPage;
    namingProject = true;
    // The draft is drawn with a trailing underscore as the cursor.
    patternDraft = "NIGHT";
    status = "NAME THIS PROJECT";
    draw();
    EXPECT_EQ(textMismatch(104, 148, "SAVE PROJECT", 2, palette::accent), 0);
    EXPECT_EQ(textMismatch(104, 214, "NIGHT_", 2, SDL_Color{245, 246, 248, 255}), 0);
    EXPECT_EQ(textMismatch(32, 648, "D-PAD SELECT   A TYPE   X DELETE", 1, palette::secondary), 0);
    EXPECT_EQ(textMismatch(32, 716, "NAME THIS PROJECT", 1, palette::statusText), 0);
    // Nothing of the page's own lines shows beside the keyboard's panel.
    EXPECT_EQ(count(32, 140, 52, 420, palette::accent), 0);
    EXPECT_EQ(count(32, 140, 52, 420, pageLine), 0);
}

class ProjectPageTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        page = projectPage;
    }
};

TEST_F(ProjectPageTest, LeftAndRightStepThroughSlotsAndDemosAndWrap) {
    const struct {
        int from, action, to;
    } cases[] = {{0, leftAction, 17}, {17, rightAction, 0}, {7, rightAction, 8}, {8, leftAction, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.action));
        projectSlot = c.from;
        press(c.action);
        EXPECT_EQ(projectSlot, c.to);
    }
}

TEST_F(ProjectPageTest, UpAndDownSelectTheTrackAsOnTheTrackPage) {
    // Track 2 is extraRolls[1] with 3 bars and track 1 is extraRolls[0] with 2. The export length
    // therefore shows which track's pattern was picked; track 0 expects 1 bar.
    extraRolls[1].resizeBars(3);
    extraRolls[0].resizeBars(2);
    const struct {
        int from, action, to, bars;
    } cases[] = {{0, upAction, 2, 3}, {2, downAction, 0, 1}, {0, downAction, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.action));
        selectedSynthTrack = c.from;
        // A cursor away from the start lets the test show that each track change resets it to 0.
        rollStep = 24;
        press(c.action);
        EXPECT_EQ(selectedSynthTrack, c.to);
        EXPECT_EQ(exportBars, c.bars);
        EXPECT_EQ(rollStep, 0);
        EXPECT_EQ(page, projectPage);
    }
}

TEST_F(ProjectPageTest, XAndYStepALayerTracksLevelWithinItsRange) {
    // Y adds 0.025 of gain and X takes 0.025 away, clamped to 0..1, so 0.99 rises only to 1 and
    // 0.01 falls to 0. Track 0 is no layer, and X leaves its 0.25 alone.
    const struct {
        int track;
        float from;
        int action;
        float to;
    } cases[] = {
        {1, 0.5f, yAction, 0.525f}, {2, 0.5f, xAction, 0.475f}, {1, 0.99f, yAction, 1.0f},
        {2, 0.01f, xAction, 0.0f},  {0, 0.25f, xAction, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("track " + std::to_string(c.track) + " action " + std::to_string(c.action));
        selectedSynthTrack = c.track;
        editorPatch().gain = c.from;
        press(c.action);
        EXPECT_FLOAT_EQ(editorPatch().gain, c.to);
        // For layer tracks the engine's preset follows the edited gain.
        if (c.track != 0) { EXPECT_FLOAT_EQ(engineFor(c.track)->preset().gain, c.to); }
        EXPECT_FALSE(browser) << "X opens no WAV browser here";
    }
}

TEST_F(ProjectPageTest, SelectOpensTheNameKeyboardOnUserSlotsOnly) {
    // Slot 1 holds a manifest with an empty name and slot 2 one named NIGHT SET; slot 0 has no
    // file.
    writeSlot(1, "ZANTO-PROJECT-1 Session-abcdef \"\"\n");
    writeSlot(2, "ZANTO-PROJECT-1 Session-abcdef \"NIGHT SET\"\n");
    // Slot 9 is a demo, so SELECT refuses and leaves the draft and the key alone. User slots open
    // the keyboard with the saved name, or empty when there is none.
    const struct {
        int slot;
        bool naming;
        const char* draft;
        const char* status;
    } cases[] = {
        {9, false, "OLD", "CHOOSE A USER SLOT WITH LEFT / RIGHT TO SAVE"},
        {0, true, "", "NAME THIS PROJECT"},
        {1, true, "", "NAME THIS PROJECT"},
        {2, true, "NIGHT SET", "NAME THIS PROJECT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        namingProject = false;
        patternDraft = "OLD";
        nameKey = 5;
        projectSlot = c.slot;
        press(selectAction);
        EXPECT_EQ(namingProject, c.naming);
        EXPECT_EQ(patternDraft, c.draft);
        EXPECT_EQ(nameKey, c.naming ? 0 : 5);
        EXPECT_EQ(status, c.status);
        EXPECT_FALSE(namingPattern);
    }
}

TEST_F(ProjectPageTest, ANamedProjectIsSavedAndComesBackWithAOrRecall) {
    PianoRoll riff;
    riff.notes[24][62] = {90, 12};
    pianoRoll = riff;
    // The first SELECT opens the keyboard for the current slot; the second commits the draft.
    press(selectAction);
    patternDraft = "NIGHT SET";
    press(selectAction);
    EXPECT_EQ(status, "SAVED NIGHT SET");
    EXPECT_FALSE(namingProject);

    // A and R2 both reload the slot. Each pass first clears the roll and changes track, cursor and
    // name, so the load must put them back.
    for (int action : {aAction, r2Action}) {
        SCOPED_TRACE(action);
        pianoRoll = PianoRoll{};
        selectedSynthTrack = 1;
        rollStep = 36;
        currentPatternName = "OTHER";
        press(action);
        EXPECT_EQ(status, "LOADED NIGHT SET");
        EXPECT_EQ(pianoRoll.notes, riff.notes);
        EXPECT_EQ(selectedSynthTrack, 0);
        EXPECT_EQ(rollStep, 0);
        EXPECT_EQ(currentPatternName, "NIGHT SET");
    }

    // Slot 1 was never saved here, so loading it fails.
    projectSlot = 1;
    press(aAction);
    EXPECT_EQ(status, "PROJECT LOAD FAILED - CHECK REFERENCED FILES");
}

TEST_F(ProjectPageTest, AMissingWavKeepsItsStatusAfterTheLoad) {
    patch.osc[0].source = vora::OscSource::Wavetable;
    patch.osc[0].bank = 1;
    // Bank 1 points to a WAV that does not exist.
    tableFiles[1] = "gone.wav";
    ASSERT_TRUE(saveProject("GAP"));
    // The load's WAV warning stays as the status instead of a LOADED message, and the oscillator
    // falls back to bank 0.
    press(aAction);
    EXPECT_EQ(status, "PRESET LOADED - WAV MISSING, USING FALLBACK");
    EXPECT_EQ(patch.osc[0].bank, 0u);
}

TEST_F(ProjectPageTest, AFailedSaveKeepsTheNameOpen) {
    // A plain file named Projects stands where the folder would be created.
    writeTextFile("Projects", "a file where the folder would go");
    press(selectAction);
    patternDraft = "LOST";
    press(startAction);
    EXPECT_EQ(status, "PROJECT SAVE FAILED");
    EXPECT_TRUE(namingProject);
    EXPECT_EQ(patternDraft, "LOST");
}

} // namespace
