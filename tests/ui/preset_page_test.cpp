// The PRESET page: browsing the library, the preview and what ends it, and loading a sound.
#include "editor_fixture.h"

#include "library/preview_melody.h"
#include "library/sound_browser.h"
#include "library/sound_library.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/extra_fx.h"
#include "shell/main_loop.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/input.h"
#include "ui/roll_page.h"

#include <vora/factory_bank.h>
#include <vora/preset.h>

namespace {

class PresetPageTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // Each test starts on the PRESET page with row 0, the CATEGORY row, selected.
        page = presetPage;
        row = 0;
    }
};

TEST_F(PresetPageTest, CategoryAndSoundRowsWalkTheLibrary) {
    EXPECT_EQ(labels(), (std::vector<std::string>{"CATEGORY", "SOUND (A LOAD)", "USER SLOT"}));
    EXPECT_EQ(control("CATEGORY").value, "ANALOG");
    EXPECT_EQ(control("SOUND (A LOAD)").value, vora::qel::factoryName(0));
    row = rowOf("SOUND (A LOAD)");
    // Three RIGHT presses on the sound row step the index from 0 to 3.
    press(rightAction, 3);
    EXPECT_EQ(soundIndex, 3);
    row = rowOf("CATEGORY");
    press(leftAction, 2); // wraps to NEW SOUNDS, then back one to GENRES
    EXPECT_EQ(control("CATEGORY").value, "GENRES");
    EXPECT_EQ(soundIndex, 0); // a new category starts at its first sound
    row = rowOf("SOUND (A LOAD)");
    // LEFT from the first sound wraps to the category's last sound, index 15.
    press(leftAction);
    EXPECT_EQ(soundIndex, 15);
    EXPECT_EQ(control("SOUND (A LOAD)").value, "EXPERIMENTAL - GRAIN FM");
    // RIGHT from the last sound wraps back to the first sound of GENRES.
    press(rightAction);
    EXPECT_EQ(control("SOUND (A LOAD)").value, "HOUSE - ORGAN STAB");
    // The engine still holds the sanitized form of the track-0 patch, so browsing changed nothing.
    EXPECT_EQ(synth->preset(), vora::sanitize(patch)); // browsing never touches a track
}

TEST_F(PresetPageTest, YTogglesThePreviewAndAnyOtherButtonEndsIt) {
    soundCategory = 4;
    soundIndex = 3;
    // Y starts the melody on the separate preview engine. Its preset is the selected sound with
    // its tape settings, as selectedSound builds it.
    press(yAction);
    EXPECT_TRUE(presetMelody.playing());
    EXPECT_EQ(status, "PREVIEW " + std::string(vora::qel::factoryName(83)));
    TapeSettings effects;
    EXPECT_EQ(presetPreview->preset(), selectedSound(effects));
    press(yAction);
    EXPECT_FALSE(presetMelody.playing());
    EXPECT_EQ(status, "PRESET PREVIEW STOPPED");

    // Each of these buttons, pressed after Y, stops the preview. The page is set back to PRESET
    // before each Y.
    for (int other : {downAction, selectAction, l1Action}) {
        SCOPED_TRACE(other);
        page = presetPage;
        press(yAction);
        ASSERT_TRUE(presetMelody.playing());
        press(other);
        EXPECT_FALSE(presetMelody.playing());
    }
    // With no preview engine, Y only reports that and plays nothing.
    presetPreview.reset();
    page = presetPage;
    press(yAction);
    EXPECT_EQ(status, "PREVIEW NOT READY");
}

TEST_F(PresetPageTest, StartingTheTransportOrLosingTheFocusEndsThePreview) {
    press(yAction);
    ASSERT_TRUE(presetMelody.playing());
    page = rollPage; // a page change alone keeps it going
    ASSERT_TRUE(presetMelody.playing());
    // START both starts the master roll and ends the preview. The second START stops the transport
    // again.
    press(startAction);
    EXPECT_TRUE(pianoRoll.playing());
    EXPECT_FALSE(presetMelody.playing());
    press(startAction);

    page = presetPage;
    press(yAction);
    ASSERT_TRUE(presetMelody.playing());
    // A window focus-lost event passed through handleEvent also ends the preview.
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    handleEvent(event);
    EXPECT_FALSE(presetMelody.playing());
}

TEST_F(PresetPageTest, ALoadsTheSoundIntoTheSelectedTrackWithItsTape) {
    soundCategory = 5;
    soundIndex = 5; // LOFI - TINE TAPE: a genre with tape settings
    // A crusher amount set beforehand lets the test show the loaded sound's tape resetting it to
    // zero.
    extraFx.crusher = 0.6f;
    row = rowOf("SOUND (A LOAD)");
    press(yAction);
    selectedSynthTrack = 1;
    // trackZero keeps the track-0 patch so the test can show that loading into track 1 leaves it
    // alone.
    const vora::Preset trackZero = patch;
    press(aAction);
    EXPECT_FALSE(presetMelody.playing());
    EXPECT_EQ(status, "LOADED LOFI - TINE TAPE");
    TapeSettings effects;
    const vora::Preset expected = selectedSound(effects);
    EXPECT_EQ(genrePreset, 5);
    // Track 1 maps to the first extra synth. Its patch, its engine and the sound name at index 1
    // all take the sound.
    EXPECT_EQ(extraPatches[0], expected);
    EXPECT_EQ(extraSynths[0]->preset(), expected);
    EXPECT_EQ(trackSoundNames[1], "LOFI - TINE TAPE");
    EXPECT_FLOAT_EQ(tape.mix, 0.65f);
    EXPECT_FLOAT_EQ(extraFx.crusher, 0.0f);
    EXPECT_EQ(patch, trackZero);
    EXPECT_EQ(soundIndex, 5); // A loads rather than stepping the row

    selectedSynthTrack = 0;
    sampleEnabled = true;
    soundCategory = 1;
    soundIndex = 0;
    // On track 0 the sound replaces patch and switches the sample layer off.
    press(aAction);
    EXPECT_EQ(patch, vora::qel::factoryPreset(56));
    EXPECT_FALSE(sampleEnabled); // track 0's sound replaces the sample layer's too
    EXPECT_EQ(trackSoundNames[0], vora::qel::factoryName(56));
}

} // namespace
