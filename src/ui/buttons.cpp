/*
 * Turns joystick buttons and keys into one set of actions and routes each press and release
 * through button(). The page handlers are asked in a fixed order, and the first that claims an
 * action ends its handling. Whatever none claims falls to the Y preview note, then the open
 * browser, then row editing, and finally the page, quit and panic keys.
 */
#include "ui/buttons.h"

#include "shell/app.h"
#include "shell/audio.h"
#include "shell/midi.h"
#include "shell/tracks.h"
#include "ui/controls.h"
#include "ui/drum_page.h"
#include "ui/file_browser.h"
#include "ui/mix_input.h"
#include "ui/project_page.h"
#include "ui/roll_page.h"
#include "ui/song_input.h"
#include "ui/sound_slot_input.h"

#include <vora/floor_mod.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <utility>

// Steps through 0..lastScopeGain, changed with up and down on the scope page.
int scopeGain = 2;
// Steps through 0..lastScopeWindow, changed with left and right on the scope page.
int scopeWindow = 1;
bool scopeFrozen = false;

namespace {

constexpr int synthTracks = 3;
constexpr int lastScopeGain = 4;
constexpr int lastScopeWindow = 3;
constexpr unsigned previewNote = 60; // C4, what Y plays on the sound pages
constexpr unsigned previewVelocity = 100;

// Joystick button n of the handheld; 9, 10 and everything past 11 do nothing.
constexpr std::array<int, 12> joystickActions = {
    bAction,      aAction,     yAction,    xAction,  l1Action, r1Action,
    selectAction, startAction, menuAction, noAction, noAction, recallAction,
};

// keyboard() searches this front to back; keys not listed give noAction.
constexpr std::pair<SDL_Keycode, int> keyActions[] = {
    {SDLK_UP, upAction},
    {SDLK_DOWN, downAction},
    {SDLK_LEFT, leftAction},
    {SDLK_RIGHT, rightAction},
    {SDLK_RETURN, aAction},
    {SDLK_ESCAPE, bAction},
    {SDLK_q, l1Action},
    {SDLK_e, r1Action},
    {SDLK_o, xAction},
    {SDLK_SPACE, startAction},
    {SDLK_z, yAction},
    {SDLK_F10, menuAction},
    {SDLK_s, selectAction},
    {SDLK_F1, recallAction},
    {SDLK_r, recordAction},
    {SDLK_w, exportAction},
    {SDLK_LEFTBRACKET, l2Action},
    {SDLK_RIGHTBRACKET, r2Action},
};

// On the track page, up and down pick the track, and A opens the first page at its first row.
bool trackButton(int action) {
    switch (action) {
    case upAction:
        selectTrack(-1);
        return true;
    case downAction:
        selectTrack(1);
        return true;
    case aAction:
        page = 0;
        row = 0;
        return true;
    default:
        return false;
    }
}

bool scopeButton(int action) {
    switch (action) {
    case aAction:
        scopeFrozen = !scopeFrozen;
        return true;
    case upAction:
        scopeGain = std::min(scopeGain + 1, lastScopeGain);
        return true;
    case downAction:
        scopeGain = std::max(scopeGain - 1, 0);
        return true;
    case leftAction:
        scopeWindow = std::max(scopeWindow - 1, 0);
        return true;
    case rightAction:
        scopeWindow = std::min(scopeWindow + 1, lastScopeWindow);
        return true;
    default:
        return false;
    }
}

// B on an OSC page: the oscillator goes back from an imported file to the built-in table or the
// shared sample.
void resetBank() {
    // Only called with page below 3, so the page number is the oscillator index.
    vora::HybridOscillator& osc = editorPatch().osc[static_cast<std::size_t>(page)];
    if (osc.source != vora::OscSource::Wavetable && osc.source != vora::OscSource::Granular) return;
    osc.bank = 0;
    apply();
    status = "BUILT-IN TABLE / SHARED SAMPLE";
}

bool rowButton(int action) {
    switch (action) {
    case leftAction:
        adjust(-1);
        break;
    case rightAction:
    case aAction:
        adjust(1);
        break;
    case downAction:
        // Wraps around: with five rows, down from row 4 goes to 0 and up from 0 goes to 4.
        row = vora::floorMod(row + 1, controlRows());
        break;
    case upAction:
        row = vora::floorMod(row - 1, controlRows());
        break;
    default:
        return false;
    }
    // A step can shorten the page (a new oscillator source), so the row follows.
    row = std::clamp(row, 0, controlRows() - 1);
    return true;
}

void turnPage(int step) {
    page = vora::floorMod(page + step, pageCount);
    row = 0;
    // The grain generator page is passed over, by one more step in the same direction, when the
    // sound has no granular oscillator.
    if (page == generatorPage && !editorCanUseGrainGenerator()) page += step;
}

} // namespace

void selectTrack(int step) {
    // Notes held on the old track would never see their note-off once live MIDI moves on.
    clearLiveMidi();
    // Wraps over the three tracks: a step of -1 from track 0 selects track 2.
    selectedSynthTrack = vora::floorMod(selectedSynthTrack + step, synthTracks);
    followSelectedTrack();
}

int mappedButton(int button) {
    // Negative and too-large button numbers give noAction instead of indexing the table.
    if (button < 0 || button >= static_cast<int>(joystickActions.size())) return noAction;
    return joystickActions[static_cast<std::size_t>(button)];
}

int keyboard(int key) {
    for (const auto& [code, action] : keyActions)
        if (code == key) return action;
    return noAction;
}

void button(int action, bool down) {
    // The track and scope pages take only presses, and not while the browser is open; the MIX page
    // handler sees releases too.
    if (page == trackPage && down && !browser && trackButton(action)) return;
    if (mixPageButton(action, down)) return;
    if (page == scopePage && down && !browser && scopeButton(action)) return;
    // Y pastes a cell on the SONG page; its release has no note to end.
    if (page == songPage && !down && action == yAction) return;
    if (page == songPage && down && !browser && songInput(action)) return;
    // On the drum page with no browser, every release stops here, and a press stops here only if
    // drumInput claims it.
    if (page == drumPage && !browser && (!down || drumInput(action))) return;
    if (projectPageButton(action, down)) return;
    if (presetPageButton(action, down)) return;
    if (page == rollPage && !browser && editRoll(action, down)) return;
    // B on the three OSC pages.
    if (page < 3 && down && !browser && action == bAction) {
        resetBank();
        return;
    }
    // Y reaches here even with the browser open. A press sends a note-on of note 60 at velocity
    // 100 on the live channel; a release first ends any roll preview, then sends the note-off with
    // velocity 0.
    if (action == yAction) {
        if (!down) releaseRollPreview();
        message(down ? 0x90 : 0x80, previewNote, down ? previewVelocity : 0, liveMidiChannel, nullptr);
        return;
    }
    // Releases go no further.
    if (!down) return;
    // The browser takes every other press, so the menu key still quits while it is open.
    if (browser && action != menuAction) {
        browserButton(action);
        return;
    }
    // The arrows and A edit the current row; only the actions rowButton leaves reach the switch.
    if (rowButton(action)) return;
    switch (action) {
    case menuAction:
        running = false;
        break;
    case l1Action:
        turnPage(-1);
        break;
    case r1Action:
        turnPage(1);
        break;
    case startAction:
        panic();
        break;
    default:
        break;
    }
}
