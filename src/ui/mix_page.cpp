/*
 * Draws the MIX page: a grid of four strips by four columns on the left and the XY pad panel on
 * the right, strips first. Strip cells read trackMixer as they draw and take their text from
 * mixCellText, with the selected cell given by mixTrack and mixColumn from the input code. The
 * pad's position and flags are read once under the playback lock by readPad, and that one PadState
 * feeds the header label, the marker and the corner labels, so all three agree within a frame.
 */
#include "ui/mix_page.h"

#include "sequencer/song_live.h"
#include "shell/audio.h"
#include "ui/mix_input.h"
#include "ui/palette.h"
#include "ui/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

// The strips: column heads 104 px apart, rows 64 px apart, each cell a box around its text.
constexpr int titleY = 130;
constexpr int headY = 172;
constexpr int labelX = 52;
constexpr int firstColumnX = 196;
constexpr int columnPitch = 104;
constexpr int firstRowY = 214;
constexpr int rowPitch = 64;
constexpr int cellPadX = 10;
constexpr int cellPadY = 9;
constexpr int cellWidth = 92;
// Each cell box reaches cellPadX and cellPadY beyond its text on the left and top, as drawStrips
// places it.
constexpr int cellHeight = glyphHeight + 2 * cellPadY;

// The XY panel on the right, the pad a square inside it with the corner labels above and below.
constexpr int xyPanelX = 640;
constexpr int xyPanelY = 160;
constexpr int xyPanelWidth = 352;
constexpr int xyPanelHeight = 432;
constexpr int padSize = 256;
// Centres the pad across the panel: 640 + (352 - 256) / 2 = 688.
constexpr int padX = xyPanelX + (xyPanelWidth - padSize) / 2;
constexpr int padY = 248;
constexpr int markerSize = 12;
constexpr int cornerGap = 8;

// Hundredths are shown cut, so a value a step put a hair below its mark (1.05 stored as
// 1.0499999) would show one less than the steps made it; this much is taken as the mark.
constexpr float displaySlack = 1e-3f;

constexpr std::array<const char*, 4> columnHeads = {"LEVEL", "PAN", "MUTE", "SOLO"};
constexpr std::array<const char*, songTracks> stripNames = {"SYNTH 1", "SYNTH 2", "SYNTH 3", "DRUMS"};
// Indexed like the gains from xyTargets: 0 top left, 1 top right, 2 bottom left, 3 bottom right,
// as drawCornerLabels places them.
constexpr std::array<const char*, 4> cornerNames = {"SYN 1", "SYN 2", "SYN 3", "NOISE"};

constexpr SDL_Color cellFill{24, 37, 48, 255};
constexpr SDL_Color rowText{191, 211, 222, 255};
constexpr SDL_Color padFill{18, 30, 40, 255};
constexpr SDL_Color padGuide{43, 62, 76, 255};
constexpr SDL_Color markerOff{110, 128, 140, 255};

// What the audio thread plays from, read in one go under the lock.
struct PadState {
    XYPosition position;
    bool enabled = false;
    bool recording = false;
    bool hasMotion = false;
};

PadState readPad() {
    // All four fields are taken inside one lock, so they come from the same moment of playback.
    lockPlayback();
    PadState state;
    // While the pad is recording, positionAt gets -1 in place of the song tick.
    state.position = trackMixer.positionAt(xyRecording ? -1 : songTick);
    state.enabled = trackMixer.xyEnabled;
    state.recording = xyRecording;
    state.hasMotion = !trackMixer.xyMotion.empty();
    unlockPlayback();
    return state;
}

// Recording is shown first even when blending is off; the motion flag only matters when blending
// is on.
const char* padLabel(const PadState& pad) {
    if (pad.recording) return "XY REC";
    if (!pad.enabled) return "XY BLEND OFF";
    return pad.hasMotion ? "XY AUTOMATION" : "XY BLEND ON";
}

// The slack follows the value's sign so both signs are pushed away from zero before the cut:
// 1.0499999 gives 105, -0.35 gives -35.
int hundredths(float value) {
    return static_cast<int>(std::trunc(value * 100 + (value < 0 ? -displaySlack : displaySlack)));
}

int textWidth(const std::string& text) { return static_cast<int>(text.size()) * glyphWidth; }

void drawStrips() {
    drawText(32, titleY, "FOUR TRACK MIXER", 1, palette::accent);
    for (int column = 0; column < mixColumns; ++column)
        drawText(firstColumnX + column * columnPitch, headY, columnHeads[static_cast<std::size_t>(column)], 1,
                 palette::secondary);
    for (int track = 0; track < songTracks; ++track) {
        const int y = firstRowY + track * rowPitch;
        const bool selectedRow = track == mixTrack;
        drawText(labelX, y, stripNames[static_cast<std::size_t>(track)], 1,
                 selectedRow ? palette::accent : rowText);
        const TrackMix& strip = trackMixer.tracks[static_cast<std::size_t>(track)];
        for (int column = 0; column < mixColumns; ++column) {
            const int x = firstColumnX + column * columnPitch;
            const bool selected = selectedRow && column == mixColumn;
            // The selected cell's box is filled with the accent colour and its text drawn in the
            // background colour on top.
            panel(x - cellPadX, y - cellPadY, cellWidth, cellHeight, selected ? palette::accent : cellFill);
            drawText(x, y, mixCellText(strip, column), 1, selected ? palette::background : rowText);
        }
    }
}

void drawCornerLabels(const PadState& pad) {
    const std::array<float, 4> gains = xyTargets(trackMixer, pad.position);
    for (std::size_t corner = 0; corner < cornerNames.size(); ++corner) {
        std::string text = cornerNames[corner];
        // Gains are shown as rounded percentages, 0.254 as "25%", and only while blending is on.
        if (pad.enabled) text += " " + std::to_string(std::lround(gains[corner] * 100)) + "%";
        const bool right = corner % 2 == 1;
        const bool bottom = corner >= 2;
        // Right-hand labels end at the pad's right edge, whatever their length.
        const int x = right ? padX + padSize - textWidth(text) : padX;
        // Top labels end cornerGap above the pad; bottom labels start cornerGap below it.
        const int y = bottom ? padY + padSize + cornerGap : padY - cornerGap - glyphHeight;
        drawText(x, y, text, 1, pad.enabled ? palette::statusText : palette::secondary);
    }
}

void drawPad() {
    const PadState pad = readPad();
    panel(xyPanelX, xyPanelY, xyPanelWidth, xyPanelHeight, palette::panels);
    drawText(xyPanelX + 16, xyPanelY + 12, padLabel(pad), 1,
             pad.recording ? palette::recording : palette::accent);
    panel(padX, padY, padSize, padSize, padFill);
    line(padX + padSize / 2, padY, padX + padSize / 2, padY + padSize - 1, padGuide);
    line(padX, padY + padSize / 2, padX + padSize - 1, padY + padSize / 2, padGuide);
    outline(padX, padY, padSize, padSize, 1, palette::secondary);
    // -1..1 across the pad: x to the right, y downwards, as the stick moves.
    const auto place = [](float v, int origin) {
        const float t = (std::clamp(v, -1.0f, 1.0f) + 1) / 2;
        return origin + static_cast<int>(std::lround(t * (padSize - markerSize)));
    };
    // Recording colour outranks the on and off colours, as in padLabel.
    const SDL_Color marker = pad.recording ? palette::recording : pad.enabled ? palette::accent : markerOff;
    panel(place(pad.position.x, padX), place(pad.position.y, padY), markerSize, markerSize, marker);
    drawCornerLabels(pad);
}

} // namespace

std::string mixCellText(const TrackMix& strip, int column) {
    switch (column) {
    case mixLevelColumn:
        return std::to_string(hundredths(strip.level)) + "%";
    case mixPanColumn:
        return std::to_string(hundredths(strip.pan));
    case mixMuteColumn:
        return strip.mute ? "ON" : "OFF";
    // Covers the solo column and any other number.
    default:
        return strip.solo ? "ON" : "OFF";
    }
}

void drawTrackMixer() {
    drawStrips();
    drawPad();
}
