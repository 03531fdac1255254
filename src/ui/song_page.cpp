/*
 * Draws the SONG page from the shared `song` arrangement and the page globals declared in
 * song_input.h, which this file only reads, apart from clamping the cursor. drawSong clamps
 * songTrack and songCursor, then draws the header, the grid, the help lines, the cell menu while
 * songCellMenu is set, and the status line. drawGrid shows the 16-bar window that holds the
 * cursor, and drawCell colours each cell by whether it names a pattern and whether its bar lies
 * inside song.bars. The cell menu shows the names in cellPatternName and cellPresetName and
 * highlights the row whose field equals cellField.
 */
#include "ui/song_page.h"

#include "sequencer/song_live.h"
#include "shell/app.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/song_input.h"
#include "ui/text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The grid: four track rows 76 px apart, 16 bar cells of 50 x 49 px 54 px apart from x 116.
constexpr int gridTop = 190;
constexpr int trackPitch = 76;
constexpr int gridLeft = 116;
constexpr int cellPitch = 54;
constexpr int cellWidth = 50;
constexpr int cellHeight = 49;
constexpr int cellsShown = 16;
// The gap between cells is 4 px (54 - 50), so a 2 px cursor on each side fills exactly half of it.
constexpr int cursorLine = 2;
constexpr std::array<const char*, songTracks> trackLabels = {"SYN 1", "SYN 2", "SYN 3", "DRUMS"};

constexpr SDL_Color outsideFill{18, 27, 35, 255}; // bars past the song's end
constexpr SDL_Color insideFill{33, 51, 64, 255};  // bars the song plays
constexpr SDL_Color patternFill{44, 96, 84, 255}; // a stored pattern starts here
constexpr SDL_Color patternOutside{30, 58, 52, 255};
constexpr SDL_Color cellText{191, 211, 222, 255};
constexpr SDL_Color plainText{130, 150, 163, 255};
constexpr SDL_Color dimText{84, 100, 112, 255};
constexpr SDL_Color cursorColour{250, 240, 220, 255};

// The cell menu panel: beside the cursor's row, below it for the synth tracks and above it for
// the drums, so that the cell being edited stays in view.
constexpr int menuX = 172;
constexpr int menuWidth = 680;
constexpr int menuGap = 6;
constexpr int menuRowsTop = 66;
constexpr int menuRowPitch = 30;
constexpr int menuHintsHeight = 60;
constexpr std::size_t menuNameChars = 34;
constexpr SDL_Color menuBorder{70, 104, 116, 255};
constexpr SDL_Color selectedFill{43, 57, 64, 255};
constexpr SDL_Color selectedText{255, 218, 160, 255};

// There is no range check here; the indices come from drawGrid's window and the clamped cursor.
int cellValue(int track, int bar, bool clip) {
    const auto t = static_cast<std::size_t>(track);
    const auto b = static_cast<std::size_t>(bar);
    return clip ? song.clips[t][b] : song.patterns[t][b];
}

// Cells that name something stand out from the plain BASE and silent ones.
SDL_Color valueText(int value, bool inside) {
    // For example, pattern 0 ("BASE") and -1 ("--") inside the song both get plainText, and P3
    // gets cellText; past the end, everything is dim.
    if (!inside) return dimText;
    return value > 0 ? cellText : plainText;
}

// Only the pattern decides the fill; a cell holding just a sound clip keeps the plain fill.
SDL_Color cellFill(int pattern, bool inside) {
    if (pattern > 0) return inside ? patternFill : patternOutside;
    return inside ? insideFill : outsideFill;
}

void drawCell(int track, int bar, int x, int y) {
    // With song.bars at 8, bars 8 and later draw in the outside colours.
    const bool inside = bar < song.bars;
    const int pattern = cellValue(track, bar, false);
    panel(x, y, cellWidth, cellHeight, cellFill(pattern, inside));
    drawText(x + 2, y + 4, songPatternLabel(pattern), 1, valueText(pattern, inside));
    // The drum row shows only the pattern line; synth rows add the clip label 22 px lower.
    if (track >= songSynthTracks) return;
    const int clip = cellValue(track, bar, true);
    drawText(x + 2, y + 26, songClipLabel(clip), 1, valueText(clip, inside));
}

void drawGrid() {
    // Integer division snaps to the start of a 16-bar page: cursor 37 gives first 32, so bars
    // 32..47 show and the cursor sits in column 5.
    const int first = songCursor / cellsShown * cellsShown;
    for (int track = 0; track < songTracks; ++track) {
        const int y = gridTop + track * trackPitch;
        // (49 - 20) / 2 = 14, so the label is vertically centred on the row.
        drawText(32, y + (cellHeight - glyphHeight) / 2, trackLabels[static_cast<std::size_t>(track)], 1,
                 track == songTrack ? palette::accent : palette::secondary);
        for (int k = 0; k < cellsShown; ++k) drawCell(track, first + k, gridLeft + k * cellPitch, y);
    }
    // Around the cell, in the gap to its neighbours, so that it never covers the cell's text.
    outline(gridLeft + (songCursor - first) * cellPitch - cursorLine,
            gridTop + songTrack * trackPitch - cursorLine, cellWidth + 2 * cursorLine,
            cellHeight + 2 * cursorLine, cursorLine, cursorColour);
}

// Truncates to 34 bytes. "PRESET    " plus "> " is 12 more glyphs, so 46 glyphs take 552 px, which
// starts at x 28 inside the 680 px panel.
std::string cut(std::string_view name) { return std::string(name.substr(0, menuNameChars)); }

// The index places the row and the field decides the highlight. They differ on the drum track,
// where DELETE is row 1 but field 2.
void drawMenuRow(int top, int index, int field, const std::string& text) {
    const int y = top + menuRowsTop + index * menuRowPitch;
    const bool selected = field == cellField;
    if (selected) {
        panel(menuX + 12, y - 5, menuWidth - 24, menuRowPitch - 2, selectedFill);
        panel(menuX + 12, y - 5, 4, menuRowPitch - 2, palette::accent);
    }
    drawText(menuX + 28, y, (selected ? "> " : "  ") + text, 1, selected ? selectedText : cellText);
}

void drawCellMenu() {
    const bool synth = songTrack < songSynthTracks;
    // A synth track has three rows, giving hintsTop 156 and height 216; the drums have two, giving
    // 126 and 186.
    const int hintsTop = menuRowsTop + (synth ? 3 : 2) * menuRowPitch;
    const int height = hintsTop + menuHintsHeight;
    const int row = gridTop + songTrack * trackPitch;
    // For the drums the row is at 418, so the panel top is 418 - 6 - 186 = 226 and its bottom sits
    // 6 px above the row.
    const int top = synth ? row + cellHeight + menuGap : row - menuGap - height;
    panel(menuX, top, menuWidth, height, palette::panels);
    outline(menuX, top, menuWidth, height, 2, menuBorder);
    drawText(menuX + 24, top + 14, "CELL SETTINGS", 2, palette::accent);
    int index = 0;
    drawMenuRow(top, index++, patternField, "PATTERN   " + cut(cellPatternName));
    if (synth) drawMenuRow(top, index++, presetField, "PRESET    " + cut(cellPresetName));
    drawMenuRow(top, index, deleteField, "DELETE CELL (SILENT)");
    drawText(menuX + 28, top + hintsTop + 6, "LEFT/RIGHT CHANGE   X RESET TO BASE", 1, palette::secondary);
    drawText(menuX + 28, top + hintsTop + 30, "A APPLY   B CLOSE   Y MOVE MODE", 1, palette::secondary);
}

} // namespace

// Positive numbers become "P" + the slot, for example 3 becomes "P3"; negative means silent and
// zero means no pattern.
std::string songPatternLabel(int pattern) {
    if (pattern > 0) return "P" + std::to_string(pattern);
    return pattern < 0 ? "--" : "BASE";
}

std::string songClipLabel(int clip) {
    if (clip > 0) return "S" + std::to_string(clip);
    return clip < 0 ? "--" : "BASE";
}

void drawSong() {
    // The values are written back before any drawing, because the grid and the cell menu index
    // rows and columns with them.
    songTrack = std::clamp(songTrack, 0, songTracks - 1);
    songCursor = std::clamp(songCursor, 0, SongArrangement::slots - 1);
    drawText(32, 130,
             std::string("SONG ") + (song.enabled ? "ON" : "OFF") + "  " + std::to_string(song.bars) +
                 " BARS",
             2, palette::accent);
    drawGrid();
    drawText(32, 500,
             "BAR " + std::to_string(songCursor + 1) + "   " + (songMove ? "MOVE MODE" : "EDIT MODE"), 1,
             songMove ? palette::accent : palette::secondary);
    if (!songCellMenu) drawText(32, 590, "A CELL MENU   X COPY   Y PASTE", 1, palette::secondary);
    drawText(32, 648, "SELECT SONG ON/OFF   START PLAY/STOP   R2 SET LENGTH", 1, palette::secondary);
    drawText(32, 675, "L2 EXPORT SONG WAV   B OPEN XY CURVE", 1, palette::secondary);
    if (songCellMenu) drawCellMenu();
    drawText(32, 716, statusLineText(), 1, palette::statusText);
}
