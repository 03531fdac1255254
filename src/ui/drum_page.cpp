/*
 * Edits the live drum pattern `drums` on one of two views, the step grid or the settings list, and
 * draws whichever is shown. drumInput flips between the views on B and sends the d-pad, A and Y to
 * gridButton or settingsButton by `drumSettings`. Input and drawing both first run holdSelections,
 * because other commands can swap in a shorter pattern. Hits and accents are indexed by tick, and
 * a step's tick is step * drums.grid(). Drawing reads the audio thread's playhead from an atomic,
 * so it needs no lock.
 */
#include "ui/drum_page.h"

#include "sequencer/drums.h"
#include "shell/app.h"
#include "ui/buttons.h"
#include "ui/drum_settings.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <vora/floor_mod.h>

#include <algorithm>
#include <string>

int drumTrack = 0;
int drumCursor = 0;
int drumRow = 0;
bool drumSettings = false;
int drumFactory = 0;

namespace {

constexpr float accentVelocity = 1.0f;
// Y on the settings list auditions the selected part at this velocity.
constexpr float auditionVelocity = 0.9f;

// The grid on screen: 8 part rows 47 px apart, 16 step cells of 48 x 35 px 54 px apart from x 116.
constexpr int gridTop = 170;
constexpr int partPitch = 47;
constexpr int gridLeft = 116;
constexpr int cellPitch = 54;
constexpr int cellWidth = 48;
constexpr int cellHeight = 35;
constexpr int cellsShown = 16;
constexpr int cursorLine = 2;
// A bar holds four beats; empty cells that start a beat get their own shade.
constexpr int ticksPerBeat = drumTicksPerBar / 4;

// The settings list: 13 rows 28 px apart, the selected one on a bar across the page.
constexpr int settingsTop = 160;
constexpr int settingsPitch = 28;
constexpr int settingsBarHeight = 26;

constexpr int fileLineY = 590;
constexpr std::size_t fileNameChars = 58;

constexpr SDL_Color emptyFill{24, 37, 48, 255};
constexpr SDL_Color beatFill{33, 51, 64, 255}; // empty steps that start a beat, to count by
constexpr SDL_Color playheadFill{70, 104, 116, 255};
constexpr SDL_Color hitFill{62, 186, 104, 255};
constexpr SDL_Color hitPlaying{150, 238, 178, 255};
constexpr SDL_Color accentFill{238, 98, 50, 255};
constexpr SDL_Color accentPlaying{255, 170, 130, 255};
constexpr SDL_Color cursorColour{250, 240, 220, 255};
constexpr SDL_Color selectedFill{43, 57, 64, 255};
constexpr SDL_Color selectedText{255, 218, 160, 255};
constexpr SDL_Color rowText{191, 211, 222, 255};

// This index is not clamped, so callers rely on holdSelections having run first.
DrumTrack& selectedPart() { return drums.tracks[static_cast<std::size_t>(drumTrack)]; }

// Another command (a slot recall, a project) can replace the pattern with a shorter one; the
// page's selections are held inside what is there now before they are used.
void holdSelections() {
    drumTrack = std::clamp(drumTrack, 0, drumParts - 1);
    drumCursor = std::clamp(drumCursor, 0, drums.steps() - 1);
    drumRow = std::clamp(drumRow, 0, drumSettingRows - 1);
}

// The first tick of the cursor's step: with a grid of 6 ticks per step, step 3 is tick 18.
std::size_t cursorTick() { return static_cast<std::size_t>(drumCursor * drums.grid()); }

void toggleHit() {
    DrumTrack& part = selectedPart();
    part.hits.flip(cursorTick());
    // Clearing a hit clears its accent too, so accents stay a subset of hits.
    part.accents &= part.hits;
}

// Y on the grid: the step gets a hit, its accent flips, and the part sounds at once as it will
// play there.
void toggleAccent() {
    // Unmutes the drums so that the part is heard at once.
    drums.enabled = true;
    DrumTrack& part = selectedPart();
    const std::size_t tick = cursorTick();
    part.hits.set(tick);
    part.accents.flip(tick);
    // The velocity follows the accent state just flipped, so the sound matches what will play
    // there.
    drumEngine.trigger(drumTrack, drums, part.accents[tick] ? accentVelocity : unaccentedVelocity);
}

void loadFactoryBeat() {
    // Replaces the whole pattern; the cursor goes back to the first step and the engine is reset.
    drums = factoryDrums(drumFactory);
    drumCursor = 0;
    drumEngine.reset();
}

void gridButton(int action) {
    switch (action) {
    case upAction:
    case downAction:
        // floorMod wraps both ways: Up on the first part selects the last one.
        drumTrack = vora::floorMod(drumTrack + (action == downAction ? 1 : -1), drumParts);
        break;
    case leftAction:
    case rightAction:
        // Wraps over all steps of the pattern, not only the 16 shown; drawGrid moves to the page
        // that holds the cursor.
        drumCursor = vora::floorMod(drumCursor + (action == rightAction ? 1 : -1), drums.steps());
        break;
    case aAction:
        toggleHit();
        break;
    case yAction:
        toggleAccent();
        break;
    default:
        break;
    }
}

void settingsButton(int action) {
    switch (action) {
    case upAction:
    case downAction:
        drumRow = vora::floorMod(drumRow + (action == downAction ? 1 : -1), drumSettingRows);
        break;
    case leftAction:
    case rightAction:
        changeDrumSetting(drumRow, action == rightAction ? 1 : -1);
        break;
    case aAction:
        // Row 1 is the factory beat row; A on the slot and sample-kit rows is taken by the
        // dispatcher before this runs.
        if (drumRow == 1) loadFactoryBeat();
        break;
    case yAction:
        drums.enabled = true;
        drumEngine.trigger(drumTrack, drums, auditionVelocity);
        break;
    default:
        break;
    }
}

// ---- drawing ----

// The step the audio thread last played, or -1. It may come from a song's drum clip of another
// length, so it is taken modulo the pattern shown.
int playheadStep() {
    // Relaxed ordering is enough here: only the value is drawn.
    const int head = drumPlayhead.load(std::memory_order_relaxed);
    if (head < 0) return -1;
    // For example, with 192 ticks and a grid of 6, a head of 200 gives 8 / 6 = step 1.
    return head % drums.ticks() / drums.grid();
}

SDL_Color cellColour(const DrumTrack& part, int step, bool playing) {
    const std::size_t tick = static_cast<std::size_t>(step * drums.grid());
    if (part.accents[tick]) return playing ? accentPlaying : accentFill;
    if (part.hits[tick]) return playing ? hitPlaying : hitFill;
    if (playing) return playheadFill;
    // An empty step has the beat shade when its tick is a multiple of ticksPerBeat.
    return static_cast<int>(tick) % ticksPerBeat == 0 ? beatFill : emptyFill;
}

void drawGrid() {
    // The page of 16 cells that holds the cursor: cursor 21 gives first 16, and last is 32 or the
    // step count if that is smaller.
    const int first = drumCursor / cellsShown * cellsShown;
    const int last = std::min(first + cellsShown, drums.steps());
    const int head = playheadStep();
    for (int part = 0; part < drumParts; ++part) {
        const int y = gridTop + part * partPitch;
        // The part name is centred vertically on its row of cells.
        drawText(32, y + (cellHeight - glyphHeight) / 2, drumNames[static_cast<std::size_t>(part)], 1,
                 part == drumTrack ? palette::accent : palette::secondary);
        const DrumTrack& track = drums.tracks[static_cast<std::size_t>(part)];
        for (int step = first; step < last; ++step)
            panel(gridLeft + (step - first) * cellPitch, y, cellWidth, cellHeight,
                  cellColour(track, step, step == head));
    }
    // The cursor outline sits at its column within the shown page.
    outline(gridLeft + (drumCursor - first) * cellPitch, gridTop + drumTrack * partPitch, cellWidth,
            cellHeight, cursorLine, cursorColour);
}

void drawSettingsList() {
    for (int r = 0; r < drumSettingRows; ++r) {
        const int y = settingsTop + r * settingsPitch;
        const bool selected = r == drumRow;
        if (selected) {
            // The selected row gets a bar across the page with a 4 px accent stripe at its left
            // edge.
            panel(32, y, 960, settingsBarHeight, selectedFill);
            panel(32, y, 4, settingsBarHeight, palette::accent);
        }
        drawText(52, y + (settingsBarHeight - glyphHeight) / 2, drumSettingText(r), 1,
                 selected ? selectedText : rowText);
    }
}

std::string headerInfo() {
    return "  STEP " + std::to_string(drumCursor + 1) + "/" + std::to_string(drums.steps()) + "   " +
           std::to_string(drums.bars) + " BARS";
}

std::string partFileLine() {
    const std::string& file = drumFiles[static_cast<std::size_t>(drumTrack)];
    // An empty file name means the part plays its synth voice; long names are cut to fit the line.
    return std::string(drumNames[static_cast<std::size_t>(drumTrack)]) + ": " +
           (file.empty() ? std::string("SYNTH") : file.substr(0, fileNameChars));
}

} // namespace

// Also resets drumSlot and pylonKit, which the settings rows step.
void resetDrumPage() {
    drumTrack = 0;
    drumCursor = 0;
    drumRow = 0;
    drumSettings = false;
    drumFactory = 0;
    drumSlot = 0;
    pylonKit = 0;
}

bool drumInput(int action) {
    holdSelections();
    switch (action) {
    case bAction:
        drumSettings = !drumSettings;
        return true;
    case upAction:
    case downAction:
    case leftAction:
    case rightAction:
    case aAction:
    case yAction:
        if (drumSettings)
            settingsButton(action);
        else
            gridButton(action);
        return true;
    case startAction:
        // The transport was already started or stopped by the dispatcher; the press is only
        // claimed here.
        return true; // the dispatcher has started or stopped the transport
    default:
        return false;
    }
}

void drawDrums() {
    // Held again here because the pattern can be replaced between a press and the next frame.
    holdSelections();
    const std::string title = drumSettings ? "DRUM SETTINGS" : "DRUM SEQUENCER";
    drawText(32, 130, title, 1, palette::accent);
    // The step and length info follows the title, placed by the title's width in glyphs.
    drawText(32 + static_cast<int>(title.size()) * glyphWidth, 130, headerInfo(), 1, palette::secondary);
    if (drumSettings)
        drawSettingsList();
    else
        drawGrid();
    drawText(32, fileLineY, partFileLine(), 1, palette::secondary);
    drawText(32, 648,
             drumSettings ? "LEFT/RIGHT EDIT   A LOAD FACTORY BEAT"
                          : "D-PAD CURSOR   A HIT   Y ACCENT   START TRANSPORT",
             1, palette::secondary);
    drawText(32, 675, "X WAV   L2/R2 GRID OR SETTINGS   SELECT SAVE", 1, palette::secondary);
    drawText(32, 716, statusLineText(), 1, palette::statusText);
}
