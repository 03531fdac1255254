// Input events to button actions, and the ordered rules that route an action: overlays and
// page commands first, the generic `button()` last.
#pragma once

#include "ui/buttons.h"

#include <SDL.h>

#include <array>

// A button action and whether it was pressed (true) or released.
struct ButtonEvent {
    int action = noAction;
    bool down = false;
};

// Trigger axes act as buttons: pressed above this, released again only below the lower mark, so
// a trigger resting near one value cannot chatter.
constexpr int triggerPressLevel = 16384;
constexpr int triggerReleaseLevel = 8192;

extern std::array<bool, 2> triggerDown; // L2, R2 currently held

// Action of a hat position: up, down, left, right tested in that order; centred is no action.
int hatAction(int hat);

// Turns one SDL event into a button action. Stick axes are remembered on the way (no action);
// trigger axes give a press when they cross the upper mark and nothing else; key repeats and
// events that are not input give no action.
ButtonEvent translateEvent(const SDL_Event& event);

// Forgets the analog state, for a joystick plugged in or out.
void resetAnalogInput();

// Routes one action through the dispatch rules in their order; the last rule hands it to
// `button()` under the audio lock.
void dispatchAction(int action, bool down);

// Translation and dispatch of an input event; false when the event is not input.
bool handleInputEvent(const SDL_Event& event);
