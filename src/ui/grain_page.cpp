#include "ui/grain_page.h"

#include "sequencer/grain_live.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <algorithm>
#include <array>

namespace {

struct NumberRow {
    const char* label;
    int GrainGenerator::*field;
    int low;
    int high;
    int step;
};

constexpr NumberRow rootRow{"ROOT MIDI", &GrainGenerator::root, 36, 84, 1};
constexpr NumberRow octavesRow{"OCTAVES", &GrainGenerator::octaves, 1, 3, 1};
constexpr NumberRow walkRows[] = {
    {"PROBABILITY", &GrainGenerator::probability, 0, 100, 5},
    {"GATE PERCENT", &GrainGenerator::gate, 5, 95, 5},
    {"STEP SPREAD", &GrainGenerator::spread, 1, 10, 1},
    {"SEED", &GrainGenerator::seed, 1, 9999, 1},
};

constexpr int playRow = 0;
constexpr std::array<const char*, 12> noteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                   "F#", "G",  "G#", "A",  "A#", "B"};

// The phrase panel: 16 cells of 56 x 44 px, 59 px apart, centred in the 960 px body.
constexpr int panelTop = 488;
constexpr int panelHeight = 126;
constexpr int cellTop = 522;
constexpr int cellWidth = 56;
constexpr int cellHeight = 44;
constexpr int cellPitch = 59;
constexpr int cellsLeft = 32 + (960 - (grainHistorySteps - 1) * cellPitch - cellWidth) / 2;
constexpr int selectionLine = 2;

constexpr SDL_Color emptyFill{17, 28, 39, 255};
constexpr SDL_Color noteFill{40, 66, 80, 255};
constexpr SDL_Color quietFill{12, 20, 27, 255}; // rests and muted steps
constexpr SDL_Color playingFill = palette::statusText;
constexpr SDL_Color noteText{191, 211, 222, 255};
constexpr SDL_Color mutedText{84, 98, 108, 255};
constexpr SDL_Color selectionColour{250, 240, 220, 255};
constexpr SDL_Color infoText{255, 218, 160, 255};

// Shown as the integer it is: the shared knob's "%.3g" would turn a seed of 9999 into "1e+04".
Control number(GrainGenerator& generator, const NumberRow& entry) {
    int& target = generator.*entry.field;
    return Control{entry.label, std::to_string(target), [&target, entry](int d) {
                       // Wide, so that a damaged stored value cannot overflow on its way back.
                       const long long moved = static_cast<long long>(target) + d * entry.step;
                       target = static_cast<int>(std::clamp<long long>(moved, entry.low, entry.high));
                   }};
}

// PLAY goes through the page command, which clears the history and ends the preview on the way on.
Control playControl(const GrainGenerator& generator) {
    return Control{"PLAY", std::to_string(generator.enabled), [&generator](int d) {
                       setGeneratorPlaying(std::clamp(generator.enabled + d, 0, 1) == 1);
                   }};
}

bool stepEditKey(int action) {
    constexpr int keys[] = {upAction, downAction, leftAction, rightAction, aAction, l2Action, r2Action};
    return std::find(std::begin(keys), std::end(keys), action) != std::end(keys);
}

// B: entering takes the captured steps as they are, so the generator stops writing new ones.
// Leaving needs no generator at all; asking for one there would keep the player in edit mode,
// since entering switched it off.
void toggleEditMode() {
    if (grainEditMode) {
        grainEditMode = false;
        grainEditStep = 0;
        status = "GRAIN GENERATOR SETTINGS";
        return;
    }
    lockPlayback();
    const bool captured = editorGenerator().written > 0;
    if (captured) {
        stopGenerator(selectedSynthTrack);
        setGeneratorPlaying(false);
        grainEditMode = true;
        grainEditStep = 0;
    }
    unlockPlayback();
    status = captured ? "EDIT CAPTURED GRAIN STEPS" : "TURN PLAY ON TO GENERATE STEPS";
}

// Row 0: A toggles, Right switches on, Left switches off.
bool playButton(int action) {
    if (action != aAction && action != leftAction && action != rightAction) return false;
    const bool on = action == aAction ? editorGenerator().enabled == 0 : action == rightAction;
    lockPlayback();
    setGeneratorPlaying(on);
    unlockPlayback();
    return true;
}

// ---- drawing ----

struct PanelView {
    GrainGenerator generator;
    GrainPreview preview;
};

// The audio thread writes the history and moves the preview; the panel draws a copy of both.
PanelView capture() {
    lockPlayback();
    PanelView view{editorGenerator(), grainPreview};
    unlockPlayback();
    return view;
}

// The step the preview is sounding: the one before the next it will take.
int previewStep(const GrainPreview& preview) {
    if (preview.track != selectedSynthTrack || preview.count <= 0) return -1;
    return (preview.index + preview.count - 1) % preview.count;
}

void drawCell(int index, const GrainGenerator::Step& step, bool playing) {
    const SDL_Rect cell = grainHistoryCell(index);
    const bool quiet = step.note < 0 || step.velocity < 1 || step.muted;
    panel(cell.x, cell.y, cell.w, cell.h, playing ? playingFill : quiet ? quietFill : noteFill);
    const std::string text = step.note < 0 || step.velocity < 1 ? "--" : grainNoteName(step.note);
    const SDL_Color ink = playing ? palette::background : step.muted ? mutedText : noteText;
    const int width = static_cast<int>(text.size()) * glyphWidth;
    drawText(cell.x + (cell.w - width) / 2, cell.y + (cell.h - glyphHeight) / 2, text, 1, ink);
}

std::string stepInfo(const GrainGenerator::Step& step, int index) {
    std::string text = "STEP " + std::to_string(index + 1) + "   VELOCITY " + std::to_string(step.velocity);
    if (step.muted) text += "   MUTED";
    return text;
}

} // namespace

std::vector<Control> grainControls() {
    GrainGenerator& generator = editorGenerator();
    std::vector<Control> rows = {
        playControl(generator), number(generator, rootRow), choice("SCALE", generator.scale, grainScaleNames),
        number(generator, octavesRow), choice("RATE", generator.division, grainDivisionNames)};
    for (const NumberRow& entry : walkRows) rows.push_back(number(generator, entry));
    return rows;
}

bool grainGenRule(int action, bool down) {
    if (page != generatorPage || browser || !down) return false;
    if (action == bAction) {
        toggleEditMode();
        return true;
    }
    if (grainEditMode && stepEditKey(action)) {
        editGrainStep(action);
        return true;
    }
    switch (action) {
    case l1Action:
    case r1Action:
    case startAction:
        leaveGrainPage();
        return false;
    case xAction:
        copyGrainPhrase();
        return true;
    case yAction:
        toggleGrainPreview();
        return true;
    default:
        return row == playRow && playButton(action);
    }
}

void leaveGrainPage() {
    lockPlayback();
    stopGrainPreview();
    unlockPlayback();
    grainEditMode = false;
    grainEditStep = 0;
}

std::string grainNoteName(int note) {
    const int clamped = std::clamp(note, 0, 127);
    return std::string(noteNames[static_cast<std::size_t>(clamped % 12)]) + std::to_string(clamped / 12 - 1);
}

SDL_Rect grainHistoryCell(int index) {
    return {cellsLeft + index * cellPitch, cellTop, cellWidth, cellHeight};
}

void drawGrainHistory() {
    const PanelView view = capture();
    const GrainGenerator& generator = view.generator;
    panel(32, panelTop, 960, panelHeight, palette::panels);
    drawText(grainTextX, grainHeadingY, "LAST 16 STEPS   SYNTH " + std::to_string(selectedSynthTrack + 1), 1,
             palette::secondary);
    const int count = generator.phraseLength();
    const int playing = previewStep(view.preview);
    for (int i = 0; i < grainHistorySteps; ++i) {
        if (i < count) {
            drawCell(i, generator.phraseStep(i), i == playing);
        } else {
            const SDL_Rect cell = grainHistoryCell(i);
            panel(cell.x, cell.y, cell.w, cell.h, emptyFill);
        }
    }
    if (!grainEditMode || count == 0) return;
    const int selected = std::clamp(grainEditStep, 0, count - 1);
    const SDL_Rect cell = grainHistoryCell(selected);
    outline(cell.x - 3, cell.y - 3, cell.w + 6, cell.h + 6, selectionLine, selectionColour);
    drawText(grainTextX, grainInfoY, stepInfo(generator.phraseStep(selected), selected), 1, infoText);
}
