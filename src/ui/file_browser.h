// The three file browsers, which share one list and one cursor and overlay the current page: the
// WAV browser (files of "Samples/", and on an oscillator page the factory folder its source
// uses), the drum browser (the folder tree below "DrumSamples/") and the pattern browser (the
// user's MIDI files, five genres of factory MIDI, saved patterns and quick slots).
//
// Everything here runs on the main thread. Folders are listed and files read outside the audio
// lock; only the finished sample or pattern is swapped in under it.
#pragma once

#include <string>
#include <vector>

extern std::vector<std::string> files; // entries of the open browser, in display order
extern unsigned fileIndex;             // the selected entry
extern std::string drumFolder;         // below "DrumSamples/": empty, or names each ending in '/'
extern int browserGroup;               // the pattern browser's list, 0..6

// Refills `files` for the open WAV or drum browser and puts the cursor on the first entry.
void scanFiles();
// Fills `files` for `browserGroup` and opens the pattern browser.
void openMidiBrowser();
// Opens the WAV browser for the current page, or the drum browser at its root.
void openWavBrowser();
void openDrumBrowser();
// Cuts `drumFolder` back by its last folder ("Kits/Deep/" -> "Kits/" -> "").
void drumFolderUp();
// Closes whichever browser is open.
void closeBrowsers();

// A in an open browser: enters a drum folder, or loads the selected entry in the role the open
// browser and the current page give it. A failed load leaves the browser open where it was.
void loadFile();
// Y in the drum browser: plays the selected WAV once (folders are ignored).
void auditionDrumFile();

// The browser's own presses, before any page sees them: Y auditions, A loads, B goes back in the
// drum browser, left/right switch the pattern browser's group. True when the press was taken.
bool browserRule(int action, bool down);
// The rest of a press while a browser is open (audio lock held): up/down move the cursor, B
// closes; nothing else has a meaning there.
void browserButton(int action);

// The open browser's header and list, in place of the page's body.
void drawBrowser();
