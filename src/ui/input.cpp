/*
 * Turns SDL joystick, hat, keyboard and axis events into button actions and passes each action
 * through a fixed chain of page rules. The first rule that takes an action ends the chain.
 * Whatever no rule takes goes to `button` under the audio lock. The analog triggers become L2/R2
 * presses through the shared `triggerDown` state, which `resetAnalogInput` clears. The other axes
 * only update the stored stick state.
 */
#include "ui/input.h"

#include "shell/app.h"
#include "shell/audio.h"
#include "shell/midi.h"
#include "shell/settings.h"
#include "shell/sticks.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/drum_input.h"
#include "ui/file_browser.h"
#include "ui/grain_page.h"
#include "ui/mix_input.h"
#include "ui/name_keyboard.h"
#include "ui/project_page.h"
#include "ui/record_input.h"
#include "ui/roll_input.h"
#include "ui/roll_menu.h"
#include "ui/song_input.h"
#include "ui/sound_slot_input.h"

#include <vora/floor_mod.h>

// One flag per trigger, 0 for the left and 1 for the right. It is set once a press has been
// reported and stays set until the value falls below the release level.
std::array<bool, 2> triggerDown{};

namespace {

constexpr int leftTriggerAxis = 2;
constexpr int rightTriggerAxis = 5;
constexpr int effectCount = 8;
constexpr int helpPages = 3;
constexpr int audioPreferenceCount = 3;
constexpr int midiChannelChoices = 17; // all channels, then 1..16

// A press fires only when the value rises above `triggerPressLevel` while the flag is clear.
// Values between the two levels neither press again nor release. Triggers only ever report
// presses; every other case returns an empty event.
ButtonEvent triggerAxis(int index, int value) {
    bool& held = triggerDown[static_cast<std::size_t>(index)];
    if (value > triggerPressLevel && !held) {
        held = true;
        return {index == 0 ? l2Action : r2Action, true};
    }
    if (value < triggerReleaseLevel) held = false;
    return {};
}

// Left, L2 and up step back and everything else steps forward. With left on audio preference 0,
// floorMod(-1, 3) gives 2.
int stepOf(int action) { return action == leftAction || action == l2Action || action == upAction ? -1 : 1; }

// While a name is typed the keyboard takes every press but MENU, which still quits.
bool nameEntryRule(int action, bool down) {
    if (!down || !nameEntryOpen()) return false;
    if (action == menuAction)
        running = false;
    else
        handleNameInput(action);
    return true;
}

// SETTINGS page: its two rows are handled here, not by the parameter rows.
bool settingsRule(int action, bool down) {
    if (page != settingsPage || !down) return false;
    switch (action) {
    case upAction:
    case downAction:
        // With two rows, up and down both just flip between them.
        settingsRow = settingsRow == 0 ? 1 : 0;
        return true;
    case leftAction:
    case rightAction:
        if (settingsRow == 0) {
            audioPreference = vora::floorMod(audioPreference + stepOf(action), audioPreferenceCount);
        } else {
            // Notes started under the old filter would miss their note-off under the new one.
            lockPlayback();
            clearLiveMidi();
            midiInputChannel = vora::floorMod(midiInputChannel + stepOf(action), midiChannelChoices);
            unlockPlayback();
        }
        return true;
    case aAction:
        saveSettings();
        return true;
    default:
        return false;
    }
}

// L2 and R2 switch the sub-page of the pages that have one.
bool triggerSubPageRule(int action, bool down) {
    if (!down || (action != l2Action && action != r2Action) || browser || nameEntryOpen()) return false;
    const int step = stepOf(action);
    switch (page) {
    case effectsPage:
        effectPage = vora::floorMod(effectPage + step, effectCount);
        row = 0;
        return true;
    case helpPage:
        quickStartPage = vora::floorMod(quickStartPage + step, helpPages);
        return true;
    case settingsPage:
        // On SETTINGS the triggers pick a row directly: L2 picks row 0 and R2 picks row 1.
        settingsRow = action == l2Action ? 0 : 1;
        return true;
    case rollPage:
        // The roll, drum and song pages decide for themselves whether to take the trigger.
        return rollTriggerRule(action);
    case drumPage:
        return drumTriggerRule(action);
    case songPage:
        return songTriggerRule(action);
    default:
        return false;
    }
}

// Pages where R2 has a meaning of its own or where recalling a sound makes no sense.
bool r2RecallsHere() {
    if (nameEntryOpen() || rollKeepsR2() || songKeepsR2()) return false;
    return page != mixPage && page != scopePage && page != helpPage && page != trackPage &&
           page != settingsPage;
}

} // namespace

int hatAction(int hat) {
    // Bits are tested in this order, so a diagonal resolves to one direction: up-left gives up.
    if (hat & SDL_HAT_UP) return upAction;
    if (hat & SDL_HAT_DOWN) return downAction;
    if (hat & SDL_HAT_LEFT) return leftAction;
    if (hat & SDL_HAT_RIGHT) return rightAction;
    return noAction;
}

ButtonEvent translateEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        return {mappedButton(event.jbutton.button), event.type == SDL_JOYBUTTONDOWN};
    case SDL_JOYHATMOTION:
        // Hat motion always counts as a press. A centred hat maps to noAction, which
        // `handleInputEvent` does not dispatch.
        return {hatAction(event.jhat.value), true};
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Key repeats are ignored, so holding a key gives one press.
        if (event.key.repeat != 0) return {};
        return {keyboard(event.key.keysym.sym), event.type == SDL_KEYDOWN};
    case SDL_JOYAXISMOTION:
        if (event.jaxis.axis == leftTriggerAxis) return triggerAxis(0, event.jaxis.value);
        if (event.jaxis.axis == rightTriggerAxis) return triggerAxis(1, event.jaxis.value);
        // Every other axis is a stick: its value is stored and may move the XY pad, but it yields
        // no action.
        storeStickAxis(event.jaxis.axis, event.jaxis.value);
        moveXYPadWithStick(event.jaxis.axis);
        return {};
    default:
        return {};
    }
}

void resetAnalogInput() {
    resetSticks();
    // Clearing the flags lets the next trigger pull press again, even if no release was seen.
    triggerDown = {};
}

void dispatchAction(int action, bool down) {
    if (action < 0 || action >= buttonActionCount) return;
    // The order of rules matters: each one sees only what the rules before it passed on.
    if (recordInput(action, down)) return;
    // The result of this rule is ignored, so it runs for every action without ending the chain.
    presetPagePreviewRule(action, down);
    if (settingsRule(action, down)) return;
    if (browserRule(action, down)) return;
    if (drumKitRule(action, down)) return;
    if (triggerSubPageRule(action, down)) return;
    if (grainGenRule(action, down)) return;
    // R2 becomes recall only after the trigger sub-page and grain rules have passed on it.
    if (down && action == r2Action && r2RecallsHere()) action = recallAction;
    action = drumRecallAlias(action, down);
    if (rollMenuInput(action, down)) return;
    if (rollSlotRule(action, down)) return;
    if (nameEntryRule(action, down)) return;
    if (rollCommandRule(action, down)) return;
    if (songCommandRule(action, down)) return;
    if (drumCommandRule(action, down)) return;
    if (mixCommandRule(action, down)) return;
    if (page == helpPage && down && (action == leftAction || action == rightAction)) {
        quickStartPage = vora::floorMod(quickStartPage + stepOf(action), helpPages);
        return;
    }
    if (projectCommandRule(action, down)) return;
    if (soundSlotRule(action, down)) return;
    // Actions no rule took reach the generic handler under the playback lock; `finishSongInput`
    // then runs outside the lock.
    lockPlayback();
    button(action, down);
    unlockPlayback();
    finishSongInput();
}

bool handleInputEvent(const SDL_Event& event) {
    // Only input event types are consumed. Any other type returns false and stays with the caller.
    // Input events return true even when they yield no action.
    switch (event.type) {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_JOYAXISMOTION:
        break;
    default:
        return false;
    }
    const ButtonEvent translated = translateEvent(event);
    if (translated.action != noAction) dispatchAction(translated.action, translated.down);
    return true;
}
