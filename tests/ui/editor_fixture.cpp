/*
 * Gives each UI test the editor's start-up state. SetUp runs the SDL fixture's setup and then
 * resetEditor, which puts the page, status, selection and effect globals back and builds fresh 48
 * kHz synth engines. TearDown resets again before closing the joystick and releasing the engines.
 * The row helpers read the current page's editControls, and press drives dispatchAction as a
 * button does.
 */
#include "editor_fixture.h"

#include "library/preview_melody.h"
#include "library/sound_browser.h"
#include "shell/app.h"
#include "shell/extra_fx.h"
#include "shell/platform.h"
#include "shell/sample_layer.h"
#include "shell/settings.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/input.h"
#include "ui/screen_state.h"

#include <cmath>
#include <memory>

void EditorFixture::SetUp() {
    SdlTest::SetUp();
    resetEditor();
}

// Track 0 gets a hybrid preset at gain 0.25 with oscillator 0 at 0.6, and tracks 1 and 2 get the
// default preset. Each engine is replaced with a new one, so nothing left from the previous test
// plays.
void EditorFixture::resetEditor() {
    resetScreenState();
    running = true;
    page = 0;
    status = "";
    soundCategory = soundIndex = presetSlot = genrePreset = 0;
    presetMelody.clear();
    trackSoundNames = {"INIT", "FM ELECTRIC", "WT SILK"};
    sampleLevel = 0.3f;
    tape = TapeSettings{};
    extraFx = ExtraEffects{};
    resetAnalogInput();

    // Track 0 as start-up leaves it; tracks 1 and 2 with the plain default sound.
    patch = vora::Preset{};
    patch.hybrid = true;
    patch.gain = 0.25f;
    patch.osc[0].level = 0.6f;
    extraPatches = {vora::Preset{}, vora::Preset{}};
    synth = std::make_unique<vora::Synth>(48000.0f);
    synth->setPreset(patch);
    for (std::size_t k = 0; k < extraSynths.size(); ++k) {
        extraSynths[k] = std::make_unique<vora::Synth>(48000.0f);
        extraSynths[k]->setPreset(extraPatches[k]);
    }
    presetPreview = std::make_unique<vora::Synth>(48000.0f);
}

void EditorFixture::TearDown() {
    // Other suites share these globals: leave them as start-up would.
    resetEditor();
    if (joystick) SDL_JoystickClose(joystick);
    joystick = nullptr;
    synth.reset();
    for (auto& engine : extraSynths) engine.reset();
    presetPreview.reset();
    SdlTest::TearDown();
}

std::vector<std::string> EditorFixture::labels() {
    std::vector<std::string> list;
    for (const Control& c : editControls()) list.push_back(c.label);
    return list;
}

int EditorFixture::rowOf(const std::string& label) {
    const std::vector<std::string> list = labels();
    for (std::size_t k = 0; k < list.size(); ++k)
        if (list[k] == label) return static_cast<int>(k);
    // Returning 0 after the failure gives callers a usable index, so the test goes on and reports
    // any further checks.
    ADD_FAILURE() << "no row " << label << " on page " << page;
    return 0;
}

Control EditorFixture::control(const std::string& label) {
    return editControls()[static_cast<std::size_t>(rowOf(label))];
}

// Each press is a down followed by an up, so times = 3 gives three full presses, each with its
// release.
void EditorFixture::press(int action, int times) {
    for (int k = 0; k < times; ++k) {
        dispatchAction(action, true);
        dispatchAction(action, false);
    }
}

double EditorFixture::renderRms(vora::Synth& engine, int frames) {
    // Holds frames * 2 floats for interleaved stereo; the RMS is taken over all of them, so a
    // constant ±0.5 gives 0.5.
    std::vector<float> buffer(static_cast<std::size_t>(frames) * 2);
    engine.render(buffer.data(), static_cast<std::size_t>(frames));
    double sum = 0;
    for (float v : buffer) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(buffer.size()));
}
