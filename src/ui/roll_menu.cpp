/*
 * Builds the roll menu as a fixed table of rows and routes presses and drawing through that table.
 * Each row is a label with an optional value text, an optional left/right change and an optional A
 * action, all plain function pointers. rollMenuInput moves menuRow with wrap-around and runs a
 * row's change between lockPlayback and unlockPlayback, but runs its A action without taking the
 * lock. Several rows reuse the page's own edit code by switching rollEdit for a single editRoll
 * press, so the menu and the page's modes change values the same way. drawRollMenu reads the same
 * table every frame, highlighting menuRow and right-aligning each value.
 */
#include "ui/file_browser.h"
#include "ui/roll_menu.h"

#include "files/midi_export.h"

#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/midi.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/export_progress.h"
#include "ui/name_keyboard.h"
#include "ui/palette.h"
#include "ui/roll_page.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <vora/floor_mod.h>

#include <algorithm>

namespace {

// The SYNTH TRACK row cycles through these tracks, and floorMod keeps the choice in 0..2 in both
// directions: stepping left from track index 0 gives 2.
constexpr int synthTracks = 3;

// Rows that share a mode of the page step exactly as that mode does.
void asMode(RollEdit mode, int action) {
    // The page's mode is put back after the one editRoll press, so a change made from the menu
    // leaves the page in the mode it had when the menu opened. It runs from a change callback, so
    // it is already under the lock the menu took.
    const RollEdit saved = rollEdit;
    rollEdit = mode;
    editRoll(action, true);
    rollEdit = saved;
}

void closeMenu() { rollMenu = false; }

void startSaveAs() { startPatternNaming("TYPE A NAME"); }
void exportMidi() { exportMidiPattern(patternSlot); }
void exportWav() { startWavExport(false); }

void recordFromMenu() {
    // A actions run outside the audio lock in rollMenuInput, so this row takes the lock itself
    // around the page's X handling, which starts recording. The menu then closes so the roll is
    // drawn instead.
    lockPlayback();
    editRoll(xAction, true);
    unlockPlayback();
    closeMenu();
}

std::string tempoText() { return std::to_string(pianoRoll.bpm); }
std::string barsText() { return std::to_string(editPattern().bars()); }
std::string gridText() {
    // The master resolution is clamped before it indexes the name table, so a value out of range
    // shows the nearest name instead of reading past the array.
    const int index = std::clamp(pianoRoll.resolution, 0, static_cast<int>(drumDivisionNames.size()) - 1);
    return drumDivisionNames[static_cast<std::size_t>(index)];
}
std::string countInText() { return std::to_string(pianoRoll.countInBars); }
std::string exportBarsText() { return std::to_string(exportBars); }
std::string grainGenText() { return exportGrains ? "ON" : "OFF"; }
std::string trackText() { return std::to_string(selectedSynthTrack + 1); }

// Tempo moves one BPM per press here, while the page's Tempo mode moves five.
void changeTempo(int, int step) { setMasterTempoLocked(pianoRoll.bpm + step); }
void changeBars(int action, int) { asMode(RollEdit::Bars, action); }
void changeGrid(int action, int) { asMode(RollEdit::Resolution, action); }
void changeCountIn(int action, int) { asMode(RollEdit::CountIn, action); }
// Same range as the Export and MIDI export modes on the page: 1 up to PianoRoll::maxBars.
void changeExportBars(int, int step) { exportBars = std::clamp(exportBars + step, 1, PianoRoll::maxBars); }
void toggleExportGrains(int, int) { exportGrains = !exportGrains; }

void changeTrack(int, int step) {
    // Notes held on the old track would wait for their note-off there for ever.
    clearLiveMidi();
    // A Y preview still sounding on the old track is stopped for the same reason.
    releaseRollPreview();
    selectedSynthTrack = vora::floorMod(selectedSynthTrack + step, synthTracks);
    // The cursor returns to tick 0 and the export length takes the new track's pattern length.
    followSelectedTrack();
}

// Panel and rows: the title in double size, then one row per item 31 px apart.
constexpr int panelX = 32;
constexpr int panelY = 128;
constexpr int panelWidth = 960;
constexpr int panelHeight = 482;
// Row k's text is at firstRowY + 31k, so the last row (k = 12) sits at 562, inside the panel that
// ends at 128 + 482 = 610.
constexpr int firstRowY = 190;
constexpr int rowPitch = 31;
constexpr int labelX = 60;
// Values are right-aligned here: a value of n glyphs starts n glyph widths left of this x.
constexpr int valueRight = 964;

constexpr SDL_Color highlight{43, 57, 64, 255};
constexpr SDL_Color rowText{191, 211, 222, 255};
constexpr SDL_Color selectedText{255, 218, 160, 255};

} // namespace

// Row order is menuRow order. SYNTH TRACK both changes with left/right and closes the menu with A;
// rows without a value function show only their label.
const std::array<RollMenuItem, rollMenuRowCount> rollItems = {{
    {"LOAD PATTERN", nullptr, nullptr, openMidiBrowser},
    {"SAVE AS", nullptr, nullptr, startSaveAs},
    {"TEMPO BPM", tempoText, changeTempo, nullptr},
    {"PATTERN BARS", barsText, changeBars, nullptr},
    {"GRID RESOLUTION", gridText, changeGrid, nullptr},
    {"COUNT IN BARS", countInText, changeCountIn, nullptr},
    {"EXPORT BARS", exportBarsText, changeExportBars, nullptr},
    {"EXPORT GRAIN GEN", grainGenText, toggleExportGrains, nullptr},
    {"EXPORT MIDI", nullptr, nullptr, exportMidi},
    {"EXPORT WAV", nullptr, nullptr, exportWav},
    {"RECORD MIDI", nullptr, nullptr, recordFromMenu},
    {"SYNTH TRACK", trackText, changeTrack, closeMenu},
    {"BACK TO GRID", nullptr, nullptr, closeMenu},
}};

bool rollMenuInput(int action, bool down) {
    // Off the ROLL page, with the menu closed, while a browser or name entry owns input, or on a
    // release, the button is not taken and false hands it on.
    if (page != rollPage || !rollMenu || browser || namingPattern || namingProject || !down) return false;
    // floorMod maps any menuRow into 0..12 before indexing, e.g. -1 picks row 12.
    const RollMenuItem& item = rollItems[static_cast<std::size_t>(vora::floorMod(menuRow, rollMenuRowCount))];
    switch (action) {
    case upAction:
    case downAction:
        menuRow = vora::floorMod(menuRow + (action == upAction ? -1 : 1), rollMenuRowCount);
        break;
    case leftAction:
    case rightAction:
        if (!item.change) break;
        // Only change callbacks run under the audio lock; an A action that needs the lock takes it
        // itself, as recordFromMenu does.
        lockPlayback();
        item.change(action, action == leftAction ? -1 : 1);
        unlockPlayback();
        break;
    case aAction:
        if (item.open) item.open();
        break;
    case bAction:
        closeMenu();
        break;
    // MENU clears the global running flag here instead of being passed on.
    case menuAction:
        running = false;
        break;
    default:
        break;
    }
    // Every press on the open menu counts as taken, including ignored ones, so none falls through
    // to the page below.
    return true;
}

void drawRollMenu() {
    const SDL_Color back = palette::panels;
    panel(panelX, panelY, panelWidth, panelHeight, back.r, back.g, back.b);
    drawText(52, 140, "PIANO ROLL MENU", 2, palette::accent);
    for (int k = 0; k < rollMenuRowCount; ++k) {
        const RollMenuItem& item = rollItems[static_cast<std::size_t>(k)];
        const int y = firstRowY + rowPitch * k;
        const bool selected = k == menuRow;
        if (selected) {
            // The selected row gets a band 3 px shorter than the row pitch and a 4 px accent bar
            // at its left edge.
            panel(panelX + 8, y - 4, panelWidth - 16, rowPitch - 3, highlight.r, highlight.g, highlight.b);
            panel(panelX + 8, y - 4, 4, rowPitch - 3, palette::accent.r, palette::accent.g,
                  palette::accent.b);
        }
        const SDL_Color text = selected ? selectedText : rowText;
        drawText(labelX, y, item.label, 1, text);
        if (item.value) {
            const std::string value = item.value();
            drawText(valueRight - static_cast<int>(value.size()) * glyphWidth, y, value, 1, text);
        }
    }
    drawText(32, 648, "UP/DOWN SELECT   LEFT/RIGHT CHANGE   A OPEN   B BACK", 1, palette::secondary);
    drawText(32, 716, statusLineText(), 1, palette::statusText);
}
