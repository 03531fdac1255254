// The user-interface loop: events, pacing of drawing and the periodic statistics line.
#pragma once

#include <SDL.h>

#include <string>

// Runs passes until `running` is cleared.
void runMainLoop();

// Handles one SDL event of the kinds the loop owns itself (quit, focus, devices).
void handleEvent(const SDL_Event& event);

// The STAT line; swaps the peak call time for 0 so each line shows the peak since the last one.
std::string statLine();
