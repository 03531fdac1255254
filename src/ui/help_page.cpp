/*
 * Keeps the three quick-start guide pages as fixed text and draws the one chosen by
 * `quickStartPage`. The title is drawn large, then the eight body lines, then a footer that shows
 * the page number.
 */
#include "ui/help_page.h"

#include "shell/app.h"
#include "ui/maker.h"
#include "ui/palette.h"
#include "ui/text.h"

#include <algorithm>
#include <string>

// Row 0 of each page is the title, drawn at scale 2. Rows 1 to 8 are the body lines. The last line
// of the first page is joined with `makerWebAddress` when the table is built.
const std::array<std::array<std::string, 9>, 3> quickStart = {{
    {"QUICK START / PLAY", "L1 / R1 SWITCH PAGES. MENU EXITS ZANTO.",
     "TRACK: UP / DOWN SELECTS SYNTH 1, 2 OR 3. A OPENS OSC 1.",
     "CONNECT A USB MIDI KEYBOARD TO THE USB HOST PORT.",
     "Y ON AN OSC PAGE PLAYS C4. MIDI PLAYS THE SELECTED SYNTH.",
     "L2 / R2 SWITCH SUBMENUS ON ROLL, DRUMS AND SETTINGS.",
     "A SAVES SETTINGS. RESTART TO APPLY THE AUDIO OUTPUT.", "PROJECT: PRESS A TO LOAD A SONG OR DEMO.",
     std::string("GUIDES AND UPDATES: ") + makerWebAddress},
    {"QUICK START / BUILD", "ROLL: SELECT OPENS THE PATTERN MENU.",
     "LOAD: LEFT / RIGHT GENRE, Y PREVIEW, A LOAD.", "START PLAYS / STOPS. RECORD FROM THE ROLL MENU.",
     "DRUMS: A TOGGLES A STEP. X OPENS WAV FILES FOR THE PART.",
     "DRUM WAV BROWSER: A LOADS, Y PREVIEWS, B GOES BACK.", "DRUM SETTINGS: SET RESOLUTION AND 1 TO 4 BARS.",
     "MIX: LEVEL, PAN, MUTE AND SOLO FOR ALL FOUR TRACKS.", "SCOPE: UP / DOWN CHANGES DISPLAY GAIN."},
    {"QUICK START / SONGS", "PROJECT: LEFT / RIGHT CHOOSES A USER SLOT OR DEMO.",
     "A LOADS THE SELECTED PROJECT.", "SELECT ON A USER SLOT OPENS THE NAME KEYBOARD.",
     "D-PAD SELECTS, A TYPES, X DELETES, SELECT SAVES.", "SONG: A OPENS THE CELL MENU. START PLAYS / STOPS.",
     // B on the song grid opens the XY curve; move mode is the cell menu's Y.
     "X COPIES A CELL. Y PASTES. Y IN THE CELL MENU: MOVE MODE.",
     "DELETE CELL SILENCES THAT BAR. RESET TO BASE RESTORES IT.",
     "STOP PLAYBACK AND PRESS L2 TO EXPORT A SONG WAV."},
}};

void drawHelp() {
    // The clamp keeps an out-of-range `quickStartPage` inside the table: -1 shows the first page
    // and 5 shows the third.
    const auto& lines = quickStart[static_cast<std::size_t>(std::clamp(quickStartPage, 0, 2))];
    drawText(32, 145, lines[0], 2, palette::accent);
    // Body lines are 46 px apart, so row 1 lands at y 244 and row 8 at y 566.
    for (int i = 1; i < 9; ++i)
        drawText(42, 198 + 46 * i, lines[static_cast<std::size_t>(i)], 1, SDL_Color{212, 228, 238, 255});
    // The footer uses the same clamp as the page drawn, counted from one, so page 0 reads "1 / 3".
    drawText(42, 650,
             "LEFT / RIGHT: GUIDE PAGE   " + std::to_string(std::clamp(quickStartPage, 0, 2) + 1) + " / 3", 1,
             palette::secondary);
}
