// The SETTINGS page: audio output preference and MIDI channel filter, what is playing now, and
// the page's own help and status lines.
#pragma once

#include <string>

// Texts of the two rows as the page shows them.
std::string audioOutputRowText();
std::string midiInputRowText();
// Which output route runs now: Bluetooth, an SDL device, or none.
std::string activeOutputText();

// The whole page below the tabs, including its help and status lines (the frame draws neither on
// this page, since its own would land on top of these).
void drawSettings();
