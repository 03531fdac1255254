// The SDL edge of the program: window, renderer, font texture and joystick.
#pragma once

#include <SDL.h>

extern SDL_Window* window;
extern SDL_Joystick* joystick;

// Initialises SDL and opens the window, renderer, font and joystick. Prints the failing step with
// SDL's error text and returns 1 on failure, 0 on success.
int openPlatform();

// Closes the current joystick and opens joystick 0 again if any is attached.
void reopenJoystick();

// Releases everything openPlatform() opened, in reverse order, and shuts SDL down.
void closePlatform();
