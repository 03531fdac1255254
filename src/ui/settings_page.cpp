/*
 * Builds the SETTINGS page from the shared audio and MIDI setting globals and draws it, including
 * its own help and status lines. drawSettings calls the row-text functions on every frame and
 * places a highlight bar behind the row that settingsRow selects.
 */
#include "ui/settings_page.h"

#include "shell/app.h"
#include "shell/audio_output.h"
#include "shell/settings.h"
#include "ui/palette.h"
#include "ui/text.h"

#include <algorithm>
#include <string_view>

namespace {
constexpr SDL_Color rowText{245, 246, 248, 255};
constexpr SDL_Color infoText{190, 214, 228, 255};
constexpr int lineChars = 74; // the longest line that fits beside the page margin

// Returns a view into the caller's string, cut to 74 characters, so long status texts stop at the
// page margin without being copied.
std::string_view firstChars(const std::string& text) { return std::string_view(text).substr(0, lineChars); }
} // namespace

std::string audioOutputRowText() {
    // An out-of-range preference index shows the nearest end of the table instead of reading past
    // it.
    const int index = std::clamp(audioPreference, 0, static_cast<int>(audioPreferences.size()) - 1);
    return std::string("AUDIO OUTPUT: ") + audioPreferences[static_cast<std::size_t>(index)];
}

std::string midiInputRowText() {
    // Channel 0 means no channel filter; any other value is shown as its number.
    if (midiInputChannel == 0) return "MIDI INPUT: ALL CHANNELS";
    return "MIDI INPUT: CHANNEL " + std::to_string(midiInputChannel);
}

std::string activeOutputText() {
    if (bluetoothOutput) return "ACTIVE OUTPUT: BLUETOOTH";
    // Bluetooth is reported first, even when an SDL device is also open.
    if (device != 0) return "ACTIVE OUTPUT: INTERNAL / SYSTEM";
    return "ACTIVE OUTPUT: NONE";
}

void drawSettings() {
    drawText(32, 148, "AUDIO / MIDI SETTINGS", 2, palette::accent);
    // The bar sits at y 215 for row 0 and 270 for any other row, 9 pixels above the row texts at
    // 224 and 279.
    panel(32, settingsRow == 0 ? 215 : 270, 960, 46, 63, 78, 83);
    drawText(52, 224, audioOutputRowText(), 1, rowText);
    drawText(52, 279, midiInputRowText(), 1, rowText);
    drawText(32, 360, activeOutputText(), 1, infoText);
    drawText(32, 392, firstChars(midiStatus), 1, infoText);
    drawText(32, 650, "UP/DOWN SELECT   LEFT/RIGHT CHANGE   A SAVE", 1, infoText);
    drawText(32, 682, "AUDIO SETTING APPLIES AFTER RESTART", 1, infoText);
    drawText(32, 716, firstChars(status), 1, infoText);
}
