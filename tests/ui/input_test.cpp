// Input events to actions (hat, triggers, sticks, keys) and the order of the dispatch rules,
// through SDL's own event queue and a virtual joystick where it matters.
#include "editor_fixture.h"

#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/midi.h"
#include "shell/platform.h"
#include "shell/settings.h"
#include "shell/sticks.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/input.h"

#include <vora/voice.h>

#include <SDL.h>

#include <functional>

namespace {

using vora::OscSource;

class InputTest : public EditorFixture {
  protected:
    // Hands every queued event to the main loop's handler, as one pass of the loop does.
    static void drainEvents() {
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event)) handleEvent(event);
    }
    // Only the type, state, repeat flag and keycode are set; the value-initialised event leaves
    // every other field zero. Because the ASSERT sits in a void helper, a failed push ends only
    // this helper and the calling test carries on.
    static void pushKey(SDL_Keycode key, bool down, bool repeat = false) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        // A nonzero repeat marks an auto-repeat; KeyRepeatsAreIgnored queues two of these between
        // one press and its release.
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    // All the press and release pairs are queued before the single drain, so tap(SDLK_RIGHT, 2)
    // queues four events and they are handled together, in order.
    static void tap(SDL_Keycode key, int times = 1) {
        for (int k = 0; k < times; ++k) {
            pushKey(key, true);
            pushKey(key, false);
        }
        drainEvents();
    }
};

// Only the axis number and raw value are filled in. The value is cast to Sint16, so callers keep
// it within -32768..32767.
SDL_Event axisEvent(int axis, int value) {
    SDL_Event event{};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.axis = static_cast<Uint8>(axis);
    event.jaxis.value = static_cast<Sint16>(value);
    return event;
}

TEST(InputTrigger, PressesOnceAboveTheUpperMarkAndRearmsBelowTheLower) {
    struct Case {
        const char* name;
        std::vector<int> values;
        int presses;
    };
    // Two thresholds, as the cases show: a value must exceed 16384 to press (16384 gives nothing,
    // 16385 gives one), and after a press only a value below 8192 rearms. So {20000, 8191, 20000}
    // counts two presses, while {20000, 8192, 20000} counts one.
    const Case cases[] = {
        {"held past the mark", {20000, 32767, 17000}, 1},
        {"dips but not below the lower mark", {20000, 9000, 20000}, 1},
        {"released and pressed again", {20000, 8191, 20000}, 2},
        {"the upper mark itself is not a press", {16384}, 0},
        {"just above it is", {16385}, 1},
        {"from rest to full", {-32768, 32767}, 1},
        {"the lower mark itself does not rearm", {20000, 8192, 20000}, 1},
    };
    // Axis 2 is expected to give l2Action and axis 5 r2Action, and each case table runs on both.
    for (int axis : {2, 5}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " axis " << axis);
            // Each case starts with both triggers armed, so a press left over from the previous
            // case cannot swallow this case's first press.
            resetAnalogInput();
            int presses = 0;
            for (int v : c.values) {
                const ButtonEvent e = translateEvent(axisEvent(axis, v));
                if (e.action == noAction) continue;
                EXPECT_EQ(e.action, axis == 2 ? l2Action : r2Action);
                // Because a trigger never reports its release, presses counts only the down events
                // that came through.
                EXPECT_TRUE(e.down) << "a trigger never sends a release";
                ++presses;
            }
            EXPECT_EQ(presses, c.presses);
        }
    }
    // The two triggers keep separate states.
    resetAnalogInput();
    // After one reset both triggers are armed; the press on axis 2 must not disarm axis 5, so the
    // second call still yields r2Action.
    EXPECT_EQ(translateEvent(axisEvent(2, 30000)).action, l2Action);
    EXPECT_EQ(translateEvent(axisEvent(5, 30000)).action, r2Action);
}

TEST(InputHat, DirectionsInTheirOrderAndCentredIsNothing) {
    // Each diagonal resolves to its vertical direction (LEFTUP and RIGHTUP give Up, LEFTDOWN and
    // RIGHTDOWN give Down), and centred yields no action.
    const std::pair<int, int> cases[] = {
        {SDL_HAT_UP, upAction},         {SDL_HAT_DOWN, downAction},      {SDL_HAT_LEFT, leftAction},
        {SDL_HAT_RIGHT, rightAction},   {SDL_HAT_LEFTUP, upAction},      {SDL_HAT_RIGHTUP, upAction},
        {SDL_HAT_LEFTDOWN, downAction}, {SDL_HAT_RIGHTDOWN, downAction}, {SDL_HAT_CENTERED, noAction},
    };
    for (const auto& [hat, action] : cases) {
        SCOPED_TRACE(hat);
        SDL_Event event{};
        event.type = SDL_JOYHATMOTION;
        event.jhat.value = static_cast<Uint8>(hat);
        const ButtonEvent e = translateEvent(event);
        EXPECT_EQ(e.action, action);
        if (action != noAction) { EXPECT_TRUE(e.down); }
    }
}

TEST(InputSticks, AxesAreRememberedWithoutAnAction) {
    resetAnalogInput();
    // Stick axes only store a value, with no action. The stored value is raw/32768: -16384 gives
    // -0.5, 8192 gives 0.25, and a full 32767 stops just short of 1.
    EXPECT_EQ(translateEvent(axisEvent(0, -16384)).action, noAction);
    EXPECT_EQ(translateEvent(axisEvent(3, 32767)).action, noAction);
    EXPECT_EQ(translateEvent(axisEvent(4, 8192)).action, noAction);
    EXPECT_EQ(translateEvent(axisEvent(1, 30000)).action, noAction);
    EXPECT_FLOAT_EQ(leftStickX, -0.5f);
    EXPECT_FLOAT_EQ(rightStickX, 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(rightStickY, 0.25f);
    // A reset zeroes the stored stick values again, so later tests start from a centred stick.
    resetAnalogInput();
    EXPECT_EQ(leftStickX, 0);
    EXPECT_EQ(rightStickX, 0);
    EXPECT_EQ(rightStickY, 0);
}

TEST_F(InputTest, KeyRepeatsAreIgnored) {
    page = 4;
    row = 0;
    // One press, two repeats and a release move the row once, from 0 to 1. If repeats were
    // handled, the row would end at 3.
    pushKey(SDLK_DOWN, true);
    pushKey(SDLK_DOWN, true, true);
    pushKey(SDLK_DOWN, true, true);
    pushKey(SDLK_DOWN, false);
    drainEvents();
    EXPECT_EQ(row, 1);
}

TEST_F(InputTest, CentredHatDoesNothing) {
    page = 4;
    row = 2;
    SDL_Event event{};
    event.type = SDL_JOYHATMOTION;
    event.jhat.value = SDL_HAT_CENTERED;
    // The event goes straight to handleEvent, without the queue; a centred hat must leave the page
    // and the row as they were.
    handleEvent(event);
    EXPECT_EQ(page, 4);
    EXPECT_EQ(row, 2);
}

// Each case sets the scene, presses one action through the dispatch, and checks which rule took it.
TEST_F(InputTest, DispatchRulesInTheirOrder) {
    // scene runs after resetEditor and after page is set, so it can change any state, including
    // the page. check runs after a single down press of action.
    struct Case {
        const char* name;
        int page;
        int action;
        std::function<void()> scene;
        std::function<void()> check;
    };
    // An empty status shows that no recall was tried. On a sound page, a recall ends with "NO
    // VALID ENGINE PRESET".
    const auto noRecall = [] { EXPECT_EQ(status, ""); };
    const Case cases[] = {
        {"settings rows take Up before the row list", settingsPage, upAction, [] {},
         [] {
             EXPECT_EQ(settingsRow, 1);
             EXPECT_EQ(row, 0);
         }},
        {"audio preference wraps left", settingsPage, leftAction, [] {},
         [] { EXPECT_EQ(audioPreference, 2); }},
        {"MIDI channel wraps right", settingsPage, rightAction,
         [] {
             // Channel 16 is the upper end: one step right wraps it to 0.
             settingsRow = 1;
             midiInputChannel = 16;
         },
         [] { EXPECT_EQ(midiInputChannel, 0); }},
        {"A saves the settings", settingsPage, aAction, [] { audioPreference = 2; },
         [] {
             EXPECT_EQ(status, "SETTINGS SAVED - RESTART FOR AUDIO");
             EXPECT_EQ(readTextFile("audio-output.txt"), "internal\n");
         }},
        {"R2 picks the second settings row, no recall", settingsPage, r2Action, [] {},
         [] {
             EXPECT_EQ(settingsRow, 1);
             EXPECT_EQ(status, "");
         }},
        {"L2 picks the first settings row", settingsPage, l2Action, [] { settingsRow = 1; },
         [] { EXPECT_EQ(settingsRow, 0); }},
        {"other buttons fall through on SETTINGS", settingsPage, l1Action, [] {},
         [] { EXPECT_EQ(page, rollPage); }},
        {"R2 switches the effect, no recall", effectsPage, r2Action, [] { row = 2; },
         [] {
             // R2 moves from effect 0 to 1 and returns the row to 0. L2 from effect 0 wraps to
             // effect 7.
             EXPECT_EQ(effectPage, 1);
             EXPECT_EQ(row, 0);
             EXPECT_EQ(status, "");
         }},
        {"L2 wraps to the last effect", effectsPage, l2Action, [] {}, [] { EXPECT_EQ(effectPage, 7); }},
        {"R2 turns the guide page", helpPage, r2Action, [] {}, [] { EXPECT_EQ(quickStartPage, 1); }},
        {"Left turns the guide page back", helpPage, leftAction, [] {}, [] { EXPECT_EQ(quickStartPage, 2); }},
        {"R2 recalls on a sound page", 4, r2Action, [] {},
         [] { EXPECT_EQ(status, "NO VALID ENGINE PRESET"); }},
        {"no recall on TRACK", trackPage, r2Action, [] {}, noRecall},
        {"no recall on SCOPE", scopePage, r2Action, [] {},
         [] {
             EXPECT_EQ(status, "");
             EXPECT_EQ(scopeWindow, 1);
         }},
        {"R2 on MIX clears the XY motion, no recall", mixPage, r2Action, [] {},
         [] { EXPECT_EQ(status, "XY MOTION CLEARED"); }},
        {"no recall during name entry", 4, r2Action, [] { namingPattern = true; }, noRecall},
        {"no effect switch during name entry", effectsPage, r2Action, [] { namingProject = true; },
         [] { EXPECT_EQ(effectPage, 0); }},
        {"L2 does nothing on a sound page", 4, l2Action, [] {},
         [] {
             EXPECT_EQ(page, 4);
             EXPECT_EQ(status, "");
         }},
    };
    // resetEditor runs before every case, so no case inherits state left by an earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetEditor();
        page = c.page;
        c.scene();
        // This calls the dispatch directly, bypassing translateEvent and the SDL queue, so only
        // the order of the dispatch rules is tested here.
        dispatchAction(c.action, true);
        c.check();
    }
}

TEST_F(InputTest, ChangingTheMidiChannelReleasesLiveNotes) {
    page = settingsPage;
    settingsRow = 1;
    // 0x90 is a MIDI note-on status, here for note 64 at velocity 100; it must hold voice 0 before
    // the channel changes.
    message(0x90, 64, 100, -1, nullptr);
    ASSERT_TRUE(synth->voice(0).held);
    // On settings row 1, Right raises the channel by one. The test expects the note held under the
    // old channel to be released.
    press(rightAction);
    EXPECT_EQ(midiInputChannel, 1);
    EXPECT_FALSE(synth->voice(0).held);
}

// The handheld's controls through SDL itself: a virtual joystick plugged in, pressed and pulled.
TEST_F(InputTest, VirtualJoystickDrivesThePages) {
    // The program sets this at start: with no focused window SDL would drop joystick events.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The arguments ask for 6 axes, 12 buttons and 1 hat. The call returns a device index, or a
    // negative value on failure.
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 12, 1);
    ASSERT_GE(device, 0) << SDL_GetError();
    // Draining handles the device-added event; the test expects that event to open the global
    // joystick.
    drainEvents();
    ASSERT_NE(joystick, nullptr) << "plugging in opens the joystick";

    // Each press and each release is drained on its own, so the two are handled in separate
    // passes, as with a real button.
    const auto button = [](int index) {
        SDL_JoystickSetVirtualButton(joystick, index, SDL_PRESSED);
        drainEvents();
        SDL_JoystickSetVirtualButton(joystick, index, SDL_RELEASED);
        drainEvents();
    };
    const auto axis = [](int index, int value) {
        SDL_JoystickSetVirtualAxis(joystick, index, static_cast<Sint16>(value));
        drainEvents();
    };

    // A on the TRACK page opens page 0. Hat Down then centred moves the row from 0 to 1, with only
    // the Down acting. Two R1 presses then take page 0 to page 2.
    page = trackPage;
    button(1); // A
    EXPECT_EQ(page, 0);
    SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_DOWN);
    drainEvents();
    SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_CENTERED);
    drainEvents();
    EXPECT_EQ(row, 1);
    button(5); // R1
    button(5);
    EXPECT_EQ(page, 2);

    page = effectsPage;
    // 30000 presses R2, moving effect 0 to 1. 20000 is still above the lower mark, so there is no
    // second press. 0 rearms the trigger, and the next 30000 moves to effect 2. L2 on axis 2 then
    // steps back to 1.
    axis(5, 30000);
    axis(5, 20000);
    EXPECT_EQ(effectPage, 1);
    axis(5, 0);
    axis(5, 30000);
    EXPECT_EQ(effectPage, 2);
    axis(2, 30000);
    EXPECT_EQ(effectPage, 1);

    // Through SDL the same scaling holds: 16384 on axis 0 gives 0.5, and -16384 on axis 3 gives
    // -0.5.
    axis(0, 16384);
    axis(3, -16384);
    EXPECT_FLOAT_EQ(leftStickX, 0.5f);
    EXPECT_FLOAT_EQ(rightStickX, -0.5f);
    button(8); // MENU
    EXPECT_FALSE(running);

    // Detaching and draining are expected to close the joystick, zero the sticks and clear both
    // triggerDown flags, so no deflection or half-pressed trigger outlives the device.
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
    drainEvents();
    EXPECT_EQ(joystick, nullptr);
    EXPECT_EQ(leftStickX, 0) << "a pulled joystick leaves no stick deflected";
    EXPECT_EQ(triggerDown, (std::array<bool, 2>{}));
}

// The whole path inside one process: keys into SDL's queue, the dispatch, the rows, the engine
// and the sound it renders.
TEST_F(InputTest, KeysReachTheEngineAndItsSound) {
    // Chorus and vibrato off, so that the level alone decides the loudness of a held note.
    patch.chorus = 0;
    patch.vibrato = 0;
    apply();
    page = trackPage;
    // Return on the TRACK page acts like A and opens page 0 on row 0, the oscillator source row.
    tap(SDLK_RETURN);
    ASSERT_EQ(page, 0);
    ASSERT_EQ(row, 0);

    tap(SDLK_LEFT); // ANALOG -> OFF
    EXPECT_EQ(synth->preset().osc[0].source, OscSource::Off);
    pushKey(SDLK_z, true); // C4 held from here on
    drainEvents();
    // The first render only runs past the fade, and its result is discarded; the second render is
    // measured.
    renderRms(*synth, 4800); // the old source fades out over 15 ms
    EXPECT_LT(renderRms(*synth, 4800), 1e-5);

    tap(SDLK_RIGHT, 2); // OFF -> ANALOG -> FM
    EXPECT_EQ(patch.osc[0].source, OscSource::FM);
    EXPECT_EQ(synth->preset().osc[0].source, OscSource::FM);
    // The first render is discarded so that the measured window falls in the sustained part of the
    // note.
    renderRms(*synth, 24000); // past the attack and decay, into the sustain
    EXPECT_GT(renderRms(*synth, 4800), 0.005);

    tap(SDLK_DOWN);
    ASSERT_EQ(editControls()[static_cast<std::size_t>(row)].label, "LEVEL");
    // Twelve steps from 0.6 reach 0, so each step is 0.05. Four steps then give 0.2, and eight
    // more give 0.6.
    tap(SDLK_LEFT, 12); // 0.6 -> 0
    EXPECT_EQ(synth->preset().osc[0].level, 0);
    renderRms(*synth, 4800); // the level's ramp and the filter's tail
    EXPECT_LT(renderRms(*synth, 4800), 1e-5);

    tap(SDLK_RIGHT, 4); // 0.2
    EXPECT_FLOAT_EQ(synth->preset().osc[0].level, 0.2f);
    renderRms(*synth, 4800);
    // Each level is measured only after a discarded render, so that the ramp to the new level is
    // over.
    const double quiet = renderRms(*synth, 9600);
    tap(SDLK_RIGHT, 8); // 0.6
    renderRms(*synth, 4800);
    const double loud = renderRms(*synth, 9600);
    // 0.6/0.2 is 3. Because chorus and vibrato are off, the RMS should follow the level within
    // 0.15.
    EXPECT_NEAR(loud / quiet, 3.0, 0.15) << "the oscillator level scales the sound";

    // Only now is the key-up for Z queued; handling it must release voice 0.
    pushKey(SDLK_z, false);
    drainEvents();
    EXPECT_FALSE(synth->voice(0).held);
}

} // namespace

namespace {

TEST_F(InputTest, LosingTheFocusReleasesTheHeldNoteOfEveryTrack) {
    // Y held on each track in turn, its key-up lost to another window.
    for (int track = 0; track < 3; ++track) {
        selectedSynthTrack = track;
        // Only the down press is sent, with no release for any of the three tracks, as if each
        // key-up went to another window.
        dispatchAction(yAction, true);
    }
    selectedSynthTrack = 0;
    for (int track = 0; track < 3; ++track) ASSERT_GT(engineFor(track)->activeVoices(), 0) << track;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The focus-lost event goes straight to handleEvent; it is expected to release the held note
    // on all three tracks, not only the one now selected.
    handleEvent(event);
    for (int track = 0; track < 3; ++track) {
        // Whatever still sounds is a release tail, which has ended after a few seconds.
        std::vector<float> tail(2 * 48000 * 4);
        // The buffer holds two floats per frame for 48000*4 frames. Rendering that long lets every
        // release tail finish, so only a held voice could still count as active.
        engineFor(track)->render(tail.data(), 48000 * 4);
        EXPECT_EQ(engineFor(track)->activeVoices(), 0) << "track " << track + 1;
    }
}

} // namespace
