#include "ui/drum_settings.h"

#include "sequencer/drums.h"
#include "ui/drum_page.h"
#include "ui/text.h"

#include <vora/floor_mod.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

constexpr int resolutionCount = static_cast<int>(drumDivisions.size());

DrumTrack& selectedPart() {
    return drums.tracks[static_cast<std::size_t>(std::clamp(drumTrack, 0, drumParts - 1))];
}

// Steps of 0.05 and 0.1 do not add up exactly in binary: rounding each result to a ten-thousandth
// makes twenty steps from 0 land on 1 itself, and the way back on 0, not a hair beside them.
// Adding 0 turns a rounded -0 into 0, which the row would show as "-0.000".
float stepped(float value, float delta, float low, float high) {
    return std::clamp(std::round((value + delta) * 10000.0f) / 10000.0f, low, high) + 0.0f;
}

// Rows 3..8: a number of the selected part (or of the whole pattern) with its step and range.
struct NumberRow {
    const char* label;
    float DrumTrack::*field; // null: the pattern's master volume
    float step;
    float low;
    float high;
};

constexpr int firstNumberRow = 3;
constexpr std::array<NumberRow, 6> numberRows = {{
    {"LEVEL", &DrumTrack::level, 0.05f, 0, 1},
    {"TUNE", &DrumTrack::tune, 1, -12, 12},
    {"DECAY", &DrumTrack::decay, 0.05f, 0, 1},
    {"TONE", &DrumTrack::tone, 0.05f, 0, 1},
    {"PAN", &DrumTrack::pan, 0.1f, -1, 1},
    {"MASTER", nullptr, 0.05f, 0, 1},
}};
static_assert(firstNumberRow + numberRows.size() == 9);

float& numberOf(const NumberRow& row) { return row.field ? selectedPart().*row.field : drums.volume; }

const NumberRow* numberRow(int row) {
    const int index = row - firstNumberRow;
    if (index < 0 || index >= static_cast<int>(numberRows.size())) return nullptr;
    return &numberRows[static_cast<std::size_t>(index)];
}

// The cursor keeps its place in time: the step that starts at or before its old tick.
void changeResolution(int step) {
    const int oldGrid = drums.grid();
    drums.resolution = vora::floorMod(drums.resolution + step, resolutionCount);
    drumCursor = std::min(drumCursor * oldGrid / drums.grid(), drums.steps() - 1);
}

void changeLength(int step) {
    drums.bars = std::clamp(drums.bars + step, 1, maxDrumBars);
    drumCursor = std::min(drumCursor, drums.steps() - 1);
}

} // namespace

std::string drumSettingText(int row) {
    if (const NumberRow* number = numberRow(row)) return val(number->label, numberOf(*number));
    switch (row) {
    case 0:
        return drums.kit == 0 ? "KIT 808 STYLE" : "KIT 909 STYLE";
    case 1:
        return "FACTORY BEAT " + std::to_string(drumFactory + 1) + "  A LOAD";
    case drumSlotRow:
        return "USER SLOT " + std::to_string(drumSlot + 1) + "  A RECALL";
    case 9:
        return drums.enabled ? "DRUMS ON" : "DRUMS MUTED";
    case drumSampleKitRow:
        return pylonKit == 0 ? "PYLON DEEP KIT  A LOAD" : "PYLON PUNCH KIT  A LOAD";
    case 11:
        return std::string("RESOLUTION ") + drumDivisionNames[static_cast<std::size_t>(
                                                std::clamp(drums.resolution, 0, resolutionCount - 1))];
    case 12:
        return "PATTERN LENGTH " + std::to_string(drums.bars) + " BAR(S)";
    default:
        return "";
    }
}

void changeDrumSetting(int row, int step) {
    if (const NumberRow* number = numberRow(row)) {
        float& value = numberOf(*number);
        value = stepped(value, static_cast<float>(step) * number->step, number->low, number->high);
        return;
    }
    switch (row) {
    case 0:
        drums.kit = drums.kit == 0 ? 1 : 0;
        break;
    case 1:
        drumFactory = vora::floorMod(drumFactory + step, factoryDrumCount);
        break;
    case drumSlotRow:
        drumSlot = vora::floorMod(drumSlot + step, drumSlotCount);
        break;
    case 9:
        drums.enabled = !drums.enabled;
        break;
    case drumSampleKitRow:
        pylonKit = pylonKit == 0 ? 1 : 0;
        break;
    case 11:
        changeResolution(step);
        break;
    case 12:
        changeLength(step);
        break;
    default:
        break;
    }
}
