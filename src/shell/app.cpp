/*
 * Defines the program-wide state declared in the header; the program starts on the track page.
 */
#include "shell/app.h"

// Page titles in page-index order; for example, index 18 is ROLL.
const std::array<const char*, pageCount> pages = {
    "OSC 1",   "OSC 2", "OSC 3", "SAMPLE", "FILTER",    "EFFECTS",  "LFO",
    "DRAW",    "MOD",   "MIX",   "PRESET", "GRAIN GEN", "NOISE",    "DRUMS",
    "PROJECT", "SONG",  "SCOPE", "HELP",   "ROLL",      "SETTINGS", "TRACK",
};

bool running = true;
int page = trackPage;
int row = 0;
std::string status = "DEMO SAMPLE READY";
std::string midiStatus = "CONNECT USB MIDI KEYBOARD";
bool browser = false;
bool midiBrowser = false;
bool drumBrowser = false;
bool namingPattern = false;
bool namingProject = false;
int quickStartPage = 0;
int settingsRow = 0;
