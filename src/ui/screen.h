// The frame of the main screen: header, page tabs, the body of the current page, signal view,
// output meter, two help lines and the status line.
#pragma once

#include <string>
#include <vector>

// The output meter, 0..1000. It falls by 40 per frame and jumps up to each new peak, so that a
// short peak stays visible for a few frames.
extern unsigned meter;

// The GRAIN GEN page edits its captured steps instead of its settings (its help line changes).
extern bool grainEditMode;

// Pages in the order their tabs appear; GRAIN GEN only when the selected sound can use it.
std::vector<int> tabOrder();
// Index into `tabs` of the first of the eight visible tabs for the current page.
int firstVisibleTab(const std::vector<int>& tabs, int currentPage);

// The help lines under the meter for the current page and overlay; empty where there is none.
std::string firstHelpLine();
std::string secondHelpLine();
// On an OSC page whose source reads a WAV (wavetable, granular): the file it reads and the keys that
// change it. Empty on other pages and sources.
std::string oscillatorFileLine();
// The status line: the first 76 characters of `status`.
std::string statusLineText();
// The status line while a microphone take runs: seconds recorded and the limit.
std::string recordingStatusText(unsigned recordedFrames, int captureRate);

// Paints one complete frame and presents it.
void draw();
