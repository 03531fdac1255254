// The generic button handler: page and row navigation, the TRACK and SCOPE pages, the OSC pages'
// bank reset, C4 on Y, and SELECT and recall of the selected track's user sound slot.
#include "editor_fixture.h"

#include "library/preset_paths.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/input.h"

#include <vora/preset.h>
#include <vora/preset_file.h>
#include <vora/voice.h>

#include <SDL.h>

#include <sys/stat.h>

namespace {

using vora::OscSource;

// The tests share EditorFixture and add nothing to it. They set and read the editor's state (page,
// row, patch, synth, status) directly, then drive it through press and dispatchAction.
class ButtonsTest : public EditorFixture {};

// Each case ties one action to its keyboard key and, where it has one, to its joystick button
// index. Both lookups must give the same action, and everything left unmapped must give noAction.
TEST(ButtonsMapping, EveryKeyAndJoystickButton) {
    struct Case {
        int action;
        int joystickButton; // -1: not on the joystick
        SDL_Keycode key;
    };
    const Case cases[] = {
        {upAction, -1, SDLK_UP},
        {downAction, -1, SDLK_DOWN},
        {leftAction, -1, SDLK_LEFT},
        {rightAction, -1, SDLK_RIGHT},
        {aAction, 1, SDLK_RETURN},
        {bAction, 0, SDLK_ESCAPE},
        {l1Action, 4, SDLK_q},
        {r1Action, 5, SDLK_e},
        {xAction, 3, SDLK_o},
        {startAction, 7, SDLK_SPACE},
        {yAction, 2, SDLK_z},
        {menuAction, 8, SDLK_F10},
        {selectAction, 6, SDLK_s},
        {recallAction, 11, SDLK_F1},
        {recordAction, -1, SDLK_r},
        {exportAction, -1, SDLK_w},
        {l2Action, -1, SDLK_LEFTBRACKET},
        {r2Action, -1, SDLK_RIGHTBRACKET},
    };
    for (const Case& c : cases) {
        // The trace prints the action's number, so a failing expectation names its case.
        SCOPED_TRACE(c.action);
        EXPECT_EQ(keyboard(c.key), c.action);
        if (c.joystickButton >= 0) { EXPECT_EQ(mappedButton(c.joystickButton), c.action); }
    }
    // Indices 9, 10 and 12 sit between or just past the mapped buttons 0–8 and 11. Indices -1 and
    // 20 lie outside them entirely. All of them must map to nothing.
    for (int unused : {-1, 9, 10, 12, 20}) EXPECT_EQ(mappedButton(unused), noAction) << unused;
    for (SDL_Keycode unused : {SDLK_a, SDLK_x, SDLK_F2, SDLK_TAB, SDLK_UNKNOWN})
        EXPECT_EQ(keyboard(unused), noAction);
}

// L1 on page 0 wraps to the TRACK page, and R1 from there wraps back to 0. Between the preset and
// noise pages, the grain page is reached only while the third oscillator is granular.
TEST_F(ButtonsTest, ShouldersTurnPagesAndSkipGrainGenWithoutAGranularOscillator) {
    struct Case {
        int from;
        int action;
        bool granular;
        int to;
    };
    const Case cases[] = {
        {0, l1Action, false, trackPage},
        {trackPage, r1Action, false, 0},
        {presetPage, r1Action, false, noisePage},
        {noisePage, l1Action, false, presetPage},
        {presetPage, r1Action, true, generatorPage},
        {noisePage, l1Action, true, generatorPage},
        {4, r1Action, false, effectsPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // Only the third oscillator's source is set, so it alone decides whether generatorPage is
        // in the cycle.
        patch.osc[2].source = c.granular ? OscSource::Granular : OscSource::Off;
        page = c.from;
        // Row 3 is set before each turn, so the check that row is 0 afterwards proves a page turn
        // resets the row.
        row = 3;
        press(c.action);
        EXPECT_EQ(page, c.to);
        EXPECT_EQ(row, 0);
    }
}

TEST_F(ButtonsTest, RowsWrapBothWaysAndStayInsideAShortenedPage) {
    // With 13 rows, row 12 is the last one. Down from it wraps to 0, and Up from 0 wraps back to
    // 12.
    page = 4; // FILTER, 13 rows
    row = 12;
    press(downAction);
    EXPECT_EQ(row, 0);
    press(upAction);
    EXPECT_EQ(row, 12);
    // A recalled sound with fewer rows than the selected one: the next button brings `row` back.
    page = 0;
    row = 19;
    // A Pluck OSC 1 offers fewer rows than the stale row 19. The next button clamps row to the
    // last valid index, 7, before anything else happens.
    patch.osc[0].source = OscSource::Pluck;
    press(rightAction);
    EXPECT_EQ(row, 7);
    page = samplePage;
    // The sample page has six rows, so row 5 is its last and Down wraps it to 0.
    row = 5;
    press(downAction);
    EXPECT_EQ(row, 0);
}

TEST_F(ButtonsTest, LeftRightAndAStepTheSelectedRow) {
    page = 0;
    row = 1; // LEVEL
    // The level starts at 0.6 and moves in steps of 0.05. Right gives 0.65, A also steps up to
    // 0.7, and three Lefts bring it to 0.55.
    press(rightAction);
    EXPECT_FLOAT_EQ(patch.osc[0].level, 0.65f);
    press(aAction);
    EXPECT_FLOAT_EQ(patch.osc[0].level, 0.7f);
    press(leftAction, 3);
    EXPECT_FLOAT_EQ(patch.osc[0].level, 0.55f);
    // The engine's copy matches the editor's, so each step is handed to the synth at once.
    EXPECT_FLOAT_EQ(synth->preset().osc[0].level, 0.55f);
}

TEST_F(ButtonsTest, TrackPageSelectsTheSynthAndOpensOsc1) {
    page = trackPage;
    // Up from the fixture's starting track lands on 2, and two Downs then give 1, so the selection
    // wraps both ways. A then opens OSC 1 at its first row and keeps the chosen track.
    press(upAction);
    EXPECT_EQ(selectedSynthTrack, 2);
    press(downAction, 2);
    EXPECT_EQ(selectedSynthTrack, 1);
    press(aAction);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(selectedSynthTrack, 1);
}

TEST_F(ButtonsTest, ChangingTrackReleasesLiveNotes) {
    page = trackPage;
    // Only the press is dispatched and never the release, so the note is still held when Down
    // changes the track.
    dispatchAction(yAction, true); // C4 held while the track changes
    ASSERT_GT(synth->activeVoices(), 0);
    press(downAction);
    bool held = false;
    // Every voice slot is checked, not just the first, because the held note may sit in any of
    // them.
    for (int slot = 0; slot < vora::Synth::voiceCount; ++slot) held = held || synth->voice(slot).held;
    EXPECT_FALSE(held);
}

TEST_F(ButtonsTest, ScopeSettingsStopAtTheirEnds) {
    page = scopePage;
    struct Case {
        int action;
        int times;
        int gain;
        int window;
    };
    // The cases run one after another on the same scope state, each starting where the previous
    // one stopped. Five Ups reach the gain's top of 4, nine Downs stop at 0, the window stops at 3
    // going right and 0 going left, and one Up from 0 gives 1.
    const Case cases[] = {
        {upAction, 5, 4, 1},   {downAction, 9, 0, 1}, {rightAction, 5, 0, 3},
        {leftAction, 9, 0, 0}, {upAction, 1, 1, 0},
    };
    for (const Case& c : cases) {
        press(c.action, c.times);
        EXPECT_EQ(scopeGain, c.gain);
        EXPECT_EQ(scopeWindow, c.window);
    }
    // A toggles the freeze, and neither press moves the row away from 0.
    press(aAction);
    EXPECT_TRUE(scopeFrozen);
    press(aAction);
    EXPECT_FALSE(scopeFrozen);
    EXPECT_EQ(row, 0);
}

TEST_F(ButtonsTest, BOnAnOscPageReturnsToTheBuiltInSource) {
    struct Case {
        OscSource source;
        unsigned bankAfter;
        const char* status;
    };
    // Wavetable and granular sources fall back to bank 0 and report it in the status. An analog
    // oscillator keeps bank 5 and leaves the status empty.
    const Case cases[] = {
        {OscSource::Wavetable, 0, "BUILT-IN TABLE / SHARED SAMPLE"},
        {OscSource::Granular, 0, "BUILT-IN TABLE / SHARED SAMPLE"},
        {OscSource::Analog, 5, ""}, // nothing to reset
    };
    page = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.source));
        // The status is cleared first, so each case sees only the message its own B press
        // produced.
        status = "";
        patch.osc[1].source = c.source;
        patch.osc[1].bank = 5;
        // apply hands bank 5 to the engine first, so the engine's bank afterwards shows whether
        // B's reset reached it too.
        apply();
        press(bAction);
        EXPECT_EQ(patch.osc[1].bank, c.bankAfter);
        EXPECT_EQ(synth->preset().osc[1].bank, c.bankAfter);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(ButtonsTest, YPlaysC4OnTheSelectedTrackWhileHeld) {
    page = 4;
    selectedSynthTrack = 1;
    // Track 1 plays through extraSynths[0]. The note is 60 (C4) and stays held until the release,
    // while track 0's synth stays silent.
    dispatchAction(yAction, true);
    EXPECT_EQ(extraSynths[0]->activeVoices(), 1);
    EXPECT_EQ(extraSynths[0]->voice(0).note, 60);
    EXPECT_TRUE(extraSynths[0]->voice(0).held);
    EXPECT_EQ(synth->activeVoices(), 0);
    dispatchAction(yAction, false);
    EXPECT_FALSE(extraSynths[0]->voice(0).held);
}

TEST_F(ButtonsTest, StartSilencesAndMenuQuits) {
    page = 4;
    dispatchAction(yAction, true);
    ASSERT_GT(synth->activeVoices(), 0);
    // Start silences every voice but keeps the program running. Only the menu button clears
    // running.
    press(startAction);
    EXPECT_EQ(synth->activeVoices(), 0);
    EXPECT_TRUE(running);
    press(menuAction);
    EXPECT_FALSE(running);
}

TEST(ButtonsPresetPath, SlotZeroIsThePlainFile) {
    // Slot 0 is the plain name, and slot n is named n + 1: slot 4 gives preset-5 and slot 31 gives
    // preset-32.
    EXPECT_EQ(presetPath(0), "preset.zanto");
    EXPECT_EQ(presetPath(4), "preset-5.zanto");
    EXPECT_EQ(presetPath(31), "preset-32.zanto");
}

TEST_F(ButtonsTest, SelectAndRecallWorkOnTheSelectedTracksUserSlot) {
    page = 4;
    presetSlot = 4;
    selectedSynthTrack = 1;
    extraPatches[0].cutoff = 700;
    trackSoundNames[1] = "VELVET TINES";
    // Track 1 and slot 4 give the file synth-2-preset-5.zanto. A .wavrefs file and a .name file
    // holding the sound's name and a newline are written beside it.
    press(selectAction);
    EXPECT_EQ(status, "PRESET SAVED");
    vora::Preset saved;
    std::string error;
    ASSERT_TRUE(vora::loadPreset("synth-2-preset-5.zanto", saved, error)) << error;
    // What is saved equals the sanitized patch, not the raw editor values.
    EXPECT_EQ(saved, vora::sanitize(extraPatches[0]));
    EXPECT_TRUE(fileExists("synth-2-preset-5.zanto.wavrefs"));
    EXPECT_EQ(readTextFile("synth-2-preset-5.zanto.name"), "VELVET TINES\n");
    EXPECT_FALSE(fileExists("preset.zanto")); // track 0's slot is not touched
    EXPECT_FALSE(fileExists("preset-5.zanto"));

    extraPatches[0].cutoff = 3000;
    trackSoundNames[1] = "SOMETHING ELSE";
    // Track 0's sound is copied here, so the last check can show that recall leaves it alone.
    const vora::Preset trackZero = patch;
    // The recall restores cutoff 700 to both the editor's copy and track 1's engine, and brings
    // back the stored name.
    press(recallAction);
    EXPECT_EQ(status, "PRESET LOADED");
    EXPECT_FLOAT_EQ(extraPatches[0].cutoff, 700);
    EXPECT_FLOAT_EQ(extraSynths[0]->preset().cutoff, 700);
    EXPECT_EQ(trackSoundNames[1], "VELVET TINES");
    EXPECT_EQ(patch, trackZero);
}

TEST_F(ButtonsTest, ALayerTrackFallsBackToItsOlderLayerFile) {
    page = 6;
    presetSlot = 2;
    selectedSynthTrack = 2;
    vora::Preset old = vora::Preset{};
    old.cutoff = 1234;
    std::string error;
    // Only the older layer-preset-3.zanto exists for track 2 and slot 2. Recall still loads it
    // into the track's sound (extraPatches[1]).
    ASSERT_TRUE(vora::savePreset("layer-preset-3.zanto", old, error));
    press(recallAction);
    EXPECT_EQ(status, "PRESET LOADED");
    EXPECT_FLOAT_EQ(extraPatches[1].cutoff, 1234);
    EXPECT_EQ(trackSoundNames[2], "USER SOUND"); // no name was ever stored beside it
}

TEST_F(ButtonsTest, FailedSaveAndRecallChangeNothing) {
    page = 4;
    presetSlot = 1;
    patch.cutoff = 900;
    // A missing file and a truncated file both end with the same status, and the patch keeps the
    // unsaved cutoff of 900.
    press(recallAction); // no file in the fresh folder
    EXPECT_EQ(status, "NO VALID ENGINE PRESET");
    EXPECT_FLOAT_EQ(patch.cutoff, 900);
    writeTextFile("preset-2.zanto", "QEL-VORA 15\n1 2 3\n"); // truncated
    press(recallAction);
    EXPECT_EQ(status, "NO VALID ENGINE PRESET");
    EXPECT_FLOAT_EQ(patch.cutoff, 900);

    // With that path taken by a folder, the save fails. The checks below show the old file's
    // contents and the absence of a .wavrefs file survive the failure.
    ASSERT_EQ(mkdir("preset-2.zanto.tmp", 0700), 0); // the temporary file cannot be created
    press(selectAction);
    EXPECT_EQ(status, "PRESET SAVE FAILED");
    EXPECT_EQ(readTextFile("preset-2.zanto"), "QEL-VORA 15\n1 2 3\n");
    EXPECT_FALSE(fileExists("preset-2.zanto.wavrefs"));
}

} // namespace
