/*
 * Keeps the ROLL page's cursor, edit mode, slot and menu state in globals and turns each button
 * into an edit of the selected track's pattern through editRoll. editRoll handles the Y preview
 * first, lets releases pass, then routes the d-pad to vertical and horizontal, which switch on
 * rollEdit, and A to aButton; L1, R1 and MENU return false so the caller handles them. Edits take
 * the grid step from the master pianoRoll but change the pattern editPattern returns, and run
 * under the audio lock the caller holds. Drawing shows a window of 16 grid steps holding the
 * cursor and 12 pitch rows around it, plus info and hint lines for the current mode.
 */
#include "ui/roll_page.h"

#include "sequencer/pattern_naming.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/extra_fx.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/name_keyboard.h"
#include "ui/palette.h"
#include "ui/roll_menu.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <vora/floor_mod.h>

#include <algorithm>
#include <cstdio>

const std::array<const char*, rollEditCount> rollEditNames = {
    "GRID",       "MOVE",     "LENGTH", "VELOCITY", "TEMPO",       "SLOT",
    "RESOLUTION", "COUNT IN", "BARS",   "EXPORT",   "MIDI IMPORT", "MIDI EXPORT",
};

// Cursor tick within the pattern, kept on the grid by the moves below; rollPitch starts at 60,
// which pitchName shows as C4.
int rollStep = 0;
int rollPitch = 60;
// -1 means no preview sounds; releaseRollPreview sets it back after every stop.
int previewPitch = -1;
RollEdit rollEdit = RollEdit::Grid;
int patternSlot = 0;
bool rollMenu = false;
int menuRow = 0;

namespace {

// The beat shading and the BAR counter both take a bar as PianoRoll::steps ticks and a beat as a
// quarter of that.
constexpr int ticksPerBar = PianoRoll::steps;
constexpr int ticksPerBeat = ticksPerBar / 4;
constexpr int lastPitch = PianoRoll::pitches - 1;
// The longest pattern growPattern allows, in ticks.
constexpr int maxTicks = PianoRoll::maxBars * ticksPerBar;
constexpr int songPatternSlots = 8;
constexpr int resolutionCount = static_cast<int>(drumDivisions.size());
constexpr int tempoStep = 5;
constexpr int velocityStep = 4;
constexpr int newNoteVelocity = 100;
constexpr int maxCountInBars = 3;

// The grid on screen: 12 pitch rows 34 px apart from y 180, 16 columns of one grid step 55 px
// apart from x 100. A note bar starts 2 px into its cell and ends 3 px before the next grid step.
constexpr int gridRows = 12;
constexpr int gridColumns = 16;
constexpr int gridLeft = 100;
constexpr int gridTop = 180;
constexpr int columnPitch = 55;
constexpr int rowPitch = 34;
constexpr int cellWidth = columnPitch - 2;
constexpr int cellHeight = rowPitch - 2;
// Right edge of the last column's cell; note bars are cut off here so a long note never draws past
// the grid.
constexpr int gridRight = gridLeft + columnPitch * (gridColumns - 1) + cellWidth;
constexpr int noteInset = 2;
constexpr int noteGap = 3;
constexpr int minNoteWidth = 5;
constexpr int noteTop = 5; // below the cell's top; the bar is the cell's height less 10 px
constexpr int cursorLine = 2;

constexpr SDL_Color cellFill{17, 28, 39, 255};
constexpr SDL_Color beatFill{31, 48, 61, 255};
constexpr SDL_Color playheadFill{46, 86, 88, 255};
constexpr SDL_Color cursorColour{255, 183, 99, 255};
// Note bars brighten from a dim teal at velocity 1 to a bright one at 127.
constexpr SDL_Color quietNote{44, 104, 98, 255};
constexpr SDL_Color loudNote{150, 250, 222, 255};

constexpr std::array<const char*, 12> noteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                   "F#", "G",  "G#", "A",  "A#", "B"};

// Bounds follow the pattern's current length, so they shrink with it when bars are removed.
bool inPattern(const PianoRoll& pattern, int step, int pitch) {
    return step >= 0 && step < pattern.ticks() && pitch >= 0 && pitch <= lastPitch;
}

// The cell at (step, pitch), or null outside the pattern: the cursor can be left past the end
// of a pattern that another command replaced.
PianoRoll::Note* cellAt(PianoRoll& pattern, int step, int pitch) {
    if (!inPattern(pattern, step, pitch)) return nullptr;
    return &pattern.notes[static_cast<std::size_t>(step)][static_cast<std::size_t>(pitch)];
}

PianoRoll::Note cellOf(const PianoRoll& pattern, int step, int pitch) {
    if (!inPattern(pattern, step, pitch)) return {};
    return pattern.notes[static_cast<std::size_t>(step)][static_cast<std::size_t>(pitch)];
}

// An empty cell has velocity 0; clearing a cell writes a default Note.
bool holdsNote(const PianoRoll::Note* note) { return note && note->velocity != 0; }

// The export and MIDI modes leave A to the dispatcher (render, open the browser, save a file).
bool dispatcherTakesA() {
    return rollEdit == RollEdit::Export || rollEdit == RollEdit::MidiImport ||
           rollEdit == RollEdit::MidiExport;
}

// The Y preview: press sounds the cursor's pitch, release stops it. A press while one sounds
// (a second Y before the release) stops the first so no note is left hanging.
void previewButton(bool down) {
    // previewPitch keeps the pitch that actually sounds, so the release stops that note even if
    // the cursor moved in between.
    releaseRollPreview();
    if (!down) return;
    previewPitch = rollPitch;
    previewNote(rollPitch, true);
}

// The last grid-aligned cursor position is one grid step before the end: with 64 ticks and a grid
// of 4 the range is 0..60.
int clampStep(int step, const PianoRoll& pattern, int grid) {
    return std::clamp(step, 0, pattern.ticks() - grid);
}

void moveNote(int action, PianoRoll& pattern, int grid) {
    // Only an occupied cell moves; the whole Note, length and velocity included, is copied, and
    // the cursor goes with it.
    PianoRoll::Note* from = cellAt(pattern, rollStep, rollPitch);
    if (!holdsNote(from)) return;
    int step = rollStep;
    int pitch = rollPitch;
    switch (action) {
    case upAction:
        pitch = std::min(pitch + 1, lastPitch);
        break;
    case downAction:
        pitch = std::max(pitch - 1, 0);
        break;
    case leftAction:
        step = clampStep(step - grid, pattern, grid);
        break;
    // Only the four directions reach here, so anything else is rightAction.
    default:
        step = clampStep(step + grid, pattern, grid);
        break;
    }
    // At an edge the destination is the note's own cell, which is occupied: nothing moves.
    PianoRoll::Note* to = cellAt(pattern, step, pitch);
    // An occupied destination blocks the move, so notes are never merged or overwritten.
    if (!to || to->velocity != 0) return;
    *to = *from;
    *from = PianoRoll::Note{};
    rollStep = step;
    rollPitch = pitch;
}

void growPattern(PianoRoll& pattern) {
    // Growing stops at PianoRoll::maxBars bars; the export length then follows the new length.
    if (pattern.ticks() >= maxTicks) return;
    pattern.resizeBars(pattern.bars() + 1);
    exportBars = pattern.bars();
}

void shrinkPattern(PianoRoll& pattern, int grid) {
    // A one-bar pattern is never shrunk, and a last bar with notes must be emptied first, so
    // shrinking never drops a note.
    if (pattern.bars() < 2) return;
    if (pattern.lastBarHasNotes()) {
        status = "DELETE NOTES IN LAST BAR FIRST";
        return;
    }
    stopMasterRollLocked();
    pattern.resizeBars(pattern.bars() - 1);
    exportBars = pattern.bars();
    // The cursor is pulled back inside the shorter pattern: with 64 ticks left and a grid of 4 it
    // is held at 60 or less.
    rollStep = std::min(rollStep, pattern.ticks() - grid);
}

void changeResolution(int step) {
    // The resolution index wraps over the drumDivisions list, and the cursor snaps down to a
    // multiple of the new grid step: at tick 6 with a step of 4 it lands on 4.
    pianoRoll.resolution = vora::floorMod(pianoRoll.resolution + step, resolutionCount);
    const int grid = pianoRoll.gridStep();
    rollStep = rollStep / grid * grid;
}

// Left and right, by mode; `step` is -1 for left and +1 for right.
void horizontal(int action, int step, PianoRoll& pattern, int grid) {
    // The cell may be null when the cursor is past the end of the pattern; the Length and Velocity
    // cases check it through holdsNote.
    PianoRoll::Note* cell = cellAt(pattern, rollStep, rollPitch);
    switch (rollEdit) {
    case RollEdit::Grid:
        rollStep = clampStep(rollStep + step * grid, pattern, grid);
        break;
    case RollEdit::Move:
        moveNote(action, pattern, grid);
        break;
    case RollEdit::Length:
        // Length moves by one grid step per press and stays between 1 tick and the whole pattern.
        if (holdsNote(cell))
            cell->length =
                static_cast<std::uint16_t>(std::clamp(cell->length + step * grid, 1, pattern.ticks()));
        break;
    case RollEdit::Velocity:
        // Velocity moves by 4 per press and stays 1..127, so an edited note never becomes an empty
        // cell.
        if (holdsNote(cell))
            cell->velocity =
                static_cast<std::uint8_t>(std::clamp(cell->velocity + step * velocityStep, 1, 127));
        break;
    case RollEdit::Tempo:
        // Five BPM per press on the master tempo, whichever track's pattern is shown.
        setMasterTempoLocked(pianoRoll.bpm + step * tempoStep);
        break;
    case RollEdit::Slot:
        patternSlot = vora::floorMod(patternSlot + step, songPatternSlots);
        break;
    case RollEdit::Resolution:
        changeResolution(step);
        break;
    case RollEdit::CountIn:
        // Count-in is held to 1..3 bars.
        pianoRoll.countInBars = std::clamp(pianoRoll.countInBars + step, 1, maxCountInBars);
        break;
    case RollEdit::Bars:
        if (step > 0)
            growPattern(pattern);
        else
            shrinkPattern(pattern, grid);
        break;
    case RollEdit::Export:
    case RollEdit::MidiExport:
        exportBars = std::clamp(exportBars + step, 1, PianoRoll::maxBars);
        break;
    // This mode only uses A, which the dispatcher takes; left and right do nothing.
    case RollEdit::MidiImport:
        break;
    }
}

void vertical(int action, PianoRoll& pattern, int grid) {
    switch (rollEdit) {
    case RollEdit::Export:
        // In Export both up and down flip the grain setting instead of moving the cursor.
        exportGrains = !exportGrains;
        break;
    case RollEdit::MidiImport:
    case RollEdit::MidiExport:
        break;
    case RollEdit::Move:
        moveNote(action, pattern, grid);
        break;
    default:
        // Every other mode moves the cursor pitch by one, held in 0..lastPitch.
        rollPitch = std::clamp(rollPitch + (action == upAction ? 1 : -1), 0, lastPitch);
        break;
    }
}

void toggleNote(PianoRoll& pattern, int grid) {
    PianoRoll::Note* cell = cellAt(pattern, rollStep, rollPitch);
    // A null cell means the cursor lies past the end of a replaced pattern; nothing is toggled.
    if (!cell) return;
    if (cell->velocity != 0) {
        *cell = PianoRoll::Note{};
        return;
    }
    // A new note always starts at velocity 100; with a grid step of 8 ticks its length below is 6.
    cell->velocity = newNoteVelocity;
    // Three quarters of a grid step leave a gap before a note on the next step; on the finest
    // grid that is one tick.
    cell->length = static_cast<std::uint16_t>(std::max(grid * 3 / 4, 1));
}

void aButton(PianoRoll& pattern, int grid) {
    if (rollEdit == RollEdit::Bars) {
        // In Bars mode A jumps to the start of the next bar and wraps after the last: from bar 4
        // of a 4-bar pattern, (3 + 1) % 4 gives bar index 0.
        rollStep = (rollStep / ticksPerBar + 1) % pattern.bars() * ticksPerBar;
        return;
    }
    // The export and MIDI modes leave A to the dispatcher, so the cell under the cursor is not
    // toggled there.
    if (dispatcherTakesA()) return;
    toggleNote(pattern, grid);
}

// ---- drawing ----

int topPitch() {
    // The top row keeps the cursor five rows below it where it can and pins the window at either
    // end of the pitch range: pitch 3 shows 11 down to 0, pitch 60 shows 65 down to 54.
    if (rollPitch < 6) return gridRows - 1;
    if (rollPitch >= lastPitch - 5) return lastPitch;
    return rollPitch + 5;
}

std::string pitchName(int pitch) {
    // Octaves are numbered so that pitch 60 is C4 and pitch 0 is C-1.
    return std::string(noteNames[static_cast<std::size_t>(pitch % 12)]) + std::to_string(pitch / 12 - 1);
}

SDL_Color noteColour(int velocity) {
    const auto mix = [velocity](Uint8 low, Uint8 high) {
        // Linear blend by velocity over 127, rounded down: velocity 0 gives the quiet colour and
        // 127 the loud one.
        return static_cast<Uint8>(low + (high - low) * std::clamp(velocity, 0, 127) / 127);
    };
    return {mix(quietNote.r, loudNote.r), mix(quietNote.g, loudNote.g), mix(quietNote.b, loudNote.b), 255};
}

// Where the playhead of the selected track's pattern is, as the audio thread last published it;
// -1 when stopped.
int patternPlayhead(const PianoRoll& pattern) {
    const int head = visibleTrackPlayhead(selectedSynthTrack);
    if (head < 0 || pattern.ticks() == 0) return -1;
    // The published playhead is wrapped into this pattern's length before it is compared with the
    // columns.
    return head % pattern.ticks();
}

void drawGrid(const PianoRoll& pattern, int firstTick, int grid, int top) {
    const int head = patternPlayhead(pattern);
    for (int column = 0; column < gridColumns; ++column) {
        const int tick = firstTick + column * grid;
        // A column lights when the playhead is anywhere inside its grid step: with a grid of 4 the
        // column at tick 8 covers ticks 8..11.
        const bool playing = head >= tick && head < tick + grid;
        // Columns that start on a beat get the lighter fill unless the playhead is in them.
        const SDL_Color colour = playing ? playheadFill : tick % ticksPerBeat == 0 ? beatFill : cellFill;
        for (int r = 0; r < gridRows; ++r)
            panel(gridLeft + column * columnPitch, gridTop + r * rowPitch, cellWidth, cellHeight, colour);
    }
    for (int r = 0; r < gridRows; ++r)
        drawText(36, gridTop + r * rowPitch + (cellHeight - glyphHeight) / 2, pitchName(top - r), 1,
                 palette::secondary);
}

void drawNotes(const PianoRoll& pattern, int firstTick, int grid, int top) {
    // Every tick in the visible window is scanned, not only grid steps, so notes off the grid
    // still show; the window is cut at the pattern's end.
    const int lastTick = std::min(firstTick + gridColumns * grid, pattern.ticks());
    for (int tick = firstTick; tick < lastTick; ++tick) {
        const PianoRoll::Row& notes = pattern.notes[static_cast<std::size_t>(tick)];
        for (int r = 0; r < gridRows; ++r) {
            // Rows run downward from the top pitch; topPitch keeps top - r within 0..lastPitch for
            // all 12 rows.
            const PianoRoll::Note& note = notes[static_cast<std::size_t>(top - r)];
            if (note.velocity == 0) continue;
            // x is placed in proportion within the column: with a grid of 4, a note 2 ticks into
            // the window starts 55 * 2 / 4 = 27 px in, plus the inset.
            const int x = gridLeft + noteInset + columnPitch * (tick - firstTick) / grid;
            const int width =
                std::min(std::max(note.length * columnPitch / grid - noteGap, minNoteWidth), gridRight - x);
            panel(x, gridTop + r * rowPitch + noteTop, width, cellHeight - 2 * noteTop,
                  noteColour(note.velocity));
        }
    }
}

std::string formatted(const char* format, auto... values) {
    char text[128];
    // Output longer than 127 characters is cut off.
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string transportWord() {
    const int countIn = visibleCountIn.load(std::memory_order_relaxed);
    // The remaining count-in is shown in beats rounded up, so one tick past three beats shows
    // COUNT 4.
    if (countIn > 0) return "COUNT " + std::to_string((countIn + ticksPerBeat - 1) / ticksPerBeat);
    // With no count-in running the word is REC while recording, otherwise a label for the count-in
    // bar count printed after it.
    return pianoRoll.recording ? "REC" : "COUNT IN";
}

std::string rollTitleLine() {
    // The pattern name is cut to 30 characters.
    return "SYNTH " + std::to_string(selectedSynthTrack + 1) + "  " + currentPatternName.substr(0, 30);
}

std::string rollInfoLine(const PianoRoll& pattern) {
    switch (rollEdit) {
    case RollEdit::Export:
        return formatted("EXPORT  %d BARS   GRAIN GEN %s   TAPE %s", exportBars, exportGrains ? "ON" : "OFF",
                         tape.mix > 0 ? "ON" : "OFF");
    case RollEdit::MidiExport:
        return formatted("MIDI EXPORT   %d BARS   LEFT/RIGHT LENGTH   A SAVE", exportBars);
    case RollEdit::MidiImport:
        return "MIDI IMPORT   A OPEN MIDI/   UP TO 64 BARS";
    case RollEdit::Slot:
        return formatted("SLOT %d   SELECT SAVE FOR SONG   R2 LOAD", patternSlot + 1);
    case RollEdit::Bars:
        return formatted("BARS %d   LEFT/RIGHT LENGTH   A NEXT BAR %d", pattern.bars(),
                         rollStep / ticksPerBar + 1);
    default:
        break;
    }
    // cellOf gives an empty note outside the pattern, so LEN and VEL read 0 there instead of
    // reading out of range.
    const PianoRoll::Note cell = cellOf(pattern, rollStep, rollPitch);
    // Tempo and count-in are the master's: they are what the modes change and what the transport
    // plays, whichever track's pattern is shown.
    return formatted(
        "%s %s SLOT %d %dBPM LEN %d VEL %d %s %d", rollEditNames[static_cast<std::size_t>(rollEdit)],
        drumDivisionNames[static_cast<std::size_t>(std::clamp(pattern.resolution, 0, resolutionCount - 1))],
        patternSlot + 1, pianoRoll.bpm, static_cast<int>(cell.length), static_cast<int>(cell.velocity),
        transportWord().c_str(), pianoRoll.countInBars);
}

} // namespace

void resetRollPage() {
    rollStep = 0;
    rollPitch = 60;
    previewPitch = -1;
    rollEdit = RollEdit::Grid;
    patternSlot = 0;
    rollMenu = false;
    menuRow = 0;
}

void releaseRollPreview() {
    if (previewPitch >= 0) previewNote(previewPitch, false);
    previewPitch = -1;
}

void followSelectedTrack() {
    rollStep = 0;
    exportBars = editPattern().bars();
}

bool editRoll(int action, bool down) {
    // Y is handled before the release check, so both its press and its release reach the preview.
    if (action == yAction) {
        previewButton(down);
        return true;
    }
    const bool leavesPage = action == l1Action || action == r1Action || action == menuAction;
    // A release does nothing else; for L1, R1 and MENU it returns false so the caller sees both
    // halves of those buttons.
    if (!down) return !leavesPage;
    PianoRoll& pattern = editPattern();
    // The master's resolution is the grid of every track, whatever the edited pattern holds.
    const int grid = pianoRoll.gridStep();
    switch (action) {
    case upAction:
    case downAction:
        vertical(action, pattern, grid);
        return true;
    case leftAction:
    case rightAction:
        horizontal(action, action == leftAction ? -1 : 1, pattern, grid);
        return true;
    case aAction:
        aButton(pattern, grid);
        return true;
    case bAction:
        // B steps through the twelve modes in enum order and wraps from MidiExport back to Grid.
        rollEdit = static_cast<RollEdit>(vora::floorMod(static_cast<int>(rollEdit) + 1, rollEditCount));
        return true;
    case xAction:
        // X and START act under the audio lock that editRoll's caller holds.
        startRecordingLocked();
        return true;
    case startAction:
        toggleSharedTransportLocked();
        return true;
    case l1Action:
    case r1Action:
        // The preview stops before the page turns, so no note is left sounding; false lets the
        // caller turn it.
        releaseRollPreview();
        return false;
    case menuAction:
        return false;
    default:
        // Any other press is taken and does nothing on this page.
        return true;
    }
}

void drawRoll(const PianoRoll& pattern) {
    const int grid = pattern.gridStep();
    const int window = gridColumns * grid;
    // The window is 16 grid steps wide and starts at the window holding the cursor: with a grid of
    // 4 (64 ticks a window), tick 70 shows ticks 64..127.
    const int firstTick = rollStep / window * window;
    const int top = topPitch();
    drawText(32, 130, rollTitleLine(), 1, palette::accent);
    drawText(720, 130,
             "BAR " + std::to_string(rollStep / ticksPerBar + 1) + "/" + std::to_string(pattern.bars()), 1,
             palette::secondary);
    drawText(32, 154, rollInfoLine(pattern), 1, palette::secondary);
    drawGrid(pattern, firstTick, grid, top);
    drawNotes(pattern, firstTick, grid, top);
    // The cursor box sits in its column and in row top - rollPitch, which topPitch keeps within
    // 0..11.
    outline(gridLeft + (rollStep - firstTick) / grid * columnPitch, gridTop + (top - rollPitch) * rowPitch,
            cellWidth, cellHeight, cursorLine, cursorColour);
    drawText(32, 648, rollFirstHint(), 1, palette::secondary);
    drawText(32, 675, rollSecondHint(), 1, palette::secondary);
    drawText(32, 716, statusLineText(), 1, palette::statusText);
}

std::string rollFirstHint() {
    // Only the GRID mode moves the cursor with all four directions; the others give Left and Right
    // (or the whole d-pad) and A to what they edit, which the line above the grid names.
    switch (rollEdit) {
    case RollEdit::Grid:
        return "D-PAD CURSOR   A NOTE   Y PREVIEW   START PLAY/STOP";
    case RollEdit::Move:
        return "D-PAD MOVE NOTE   A NOTE   Y PREVIEW   START PLAY/STOP";
    case RollEdit::Bars:
        return "UP/DOWN PITCH   LEFT/RIGHT BARS   A NEXT BAR   Y PREVIEW   START PLAY/STOP";
    case RollEdit::Export:
    case RollEdit::MidiImport:
    case RollEdit::MidiExport:
        return "Y PREVIEW   START PLAY/STOP";
    default:
        // The remaining modes name themselves from rollEditNames, e.g. Length shows LEFT/RIGHT
        // LENGTH.
        return std::string("UP/DOWN PITCH   LEFT/RIGHT ") +
               rollEditNames[static_cast<std::size_t>(rollEdit)] + "   A NOTE   Y PREVIEW   START PLAY/STOP";
    }
}

std::string rollSecondHint() {
    if (rollEdit == RollEdit::Export) return "LEFT/RIGHT BARS   UP/DOWN GRAIN GEN   A RENDER   B MODE";
    // SELECT and R2 belong to the song pattern slot in this mode, not to the menu.
    if (rollEdit == RollEdit::Slot) return "SELECT SAVE   R2 LOAD   X REC   B EDIT MODE";
    return "R2 ROLL MENU   X REC   B EDIT MODE";
}

void drawRollPage() {
    if (namingPattern)
        drawPatternKeyboard();
    else if (rollMenu)
        drawRollMenu();
    else
        drawRoll(editPattern());
}
