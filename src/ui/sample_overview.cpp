#include "ui/sample_overview.h"

#include "files/sound_assets.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "ui/palette.h"
#include "ui/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// Each column covers 1/460 of the sample and is drawn 2 px from the next, spanning the 920 px of
// the zero line.
constexpr int columns = 460;
constexpr int left = 52;
constexpr int zeroLine = 554;
constexpr float pixelsPerUnit = 28; // full scale reaches 28 pixels above and below the zero line
constexpr int markerTop = 526;
constexpr int markerHeight = 56;
// Markers are placed over 918 px, so a 2 px marker at 1.0 still ends inside the 920 px.
constexpr float markerRange = 918;

constexpr SDL_Color trace{97, 210, 185, 255};
constexpr SDL_Color regionMarker{99, 148, 175, 255};

// The slot the cached columns belong to; a different slot marks them dirty.
int previousSlot = 999;
std::array<int, columns> columnLow{};
std::array<int, columns> columnHigh{};

// The bank slot whose sample the panel shows.
unsigned shownSlot() {
    unsigned slot = 0;
    // Pages 0 to 2 index the patch's oscillators; any other page, or a bank slot out of range,
    // falls back to slot 0.
    if (page >= 0 && page <= 2) slot = editorPatch().osc[static_cast<unsigned>(page)].bank;
    return slot < bank->count && slot < vora::GranularBank::slotCount ? slot : 0;
}

// A sample far out of range (or NaN, which a pool filled from a project could hold) would
// otherwise turn into a line across the screen or an undefined integer conversion.
int scaled(float v) {
    const float held = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    return static_cast<int>(held * pixelsPerUnit);
}

void computeColumns(const float* pcm, unsigned frames) {
    for (int c = 0; c < columns; ++c) {
        // Column c covers frames from frames*c/460 up to frames*(c+1)/460, widened to at least one
        // frame; 64-bit math keeps the product from overflowing. With 230 frames each frame fills
        // two columns.
        const auto from = static_cast<unsigned>(std::uint64_t{frames} * static_cast<unsigned>(c) / columns);
        const auto to = std::max(
            static_cast<unsigned>(std::uint64_t{frames} * static_cast<unsigned>(c + 1) / columns), from + 1);
        // Both extremes start at 0, so each column reaches the zero line even when all its samples
        // share a sign.
        float low = 0, high = 0;
        for (unsigned i = from; i < to; ++i) {
            low = std::min(low, pcm[i]);
            high = std::max(high, pcm[i]);
        }
        columnLow[c] = scaled(low);
        columnHigh[c] = scaled(high);
    }
}

// Held to 0..1 so that a marker never leaves the panel.
float unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

void drawGrainMarkers(const vora::HybridOscillator& osc) {
    // With grainStart 0.25 and grainEnd 0.75 the markers sit at 229 and 688 px, and a position of
    // 0.5 puts the scan marker at 229 + 229 = 458 px.
    const int start = static_cast<int>(std::floor(unit(osc.grainStart) * markerRange));
    const int end = static_cast<int>(std::floor(unit(osc.grainEnd) * markerRange));
    panel(left + start, markerTop, 2, markerHeight, regionMarker.r, regionMarker.g, regionMarker.b);
    panel(left + end, markerTop, 2, markerHeight, regionMarker.r, regionMarker.g, regionMarker.b);
    const int position =
        start + static_cast<int>(std::floor(unit(osc.position) * static_cast<float>(end - start)));
    panel(left + position, markerTop, 2, markerHeight, palette::accent.r, palette::accent.g,
          palette::accent.b);
}

} // namespace

void drawSampleOverview() {
    panel(32, 490, 960, 109, palette::panels.r, palette::panels.g, palette::panels.b);
    drawText(52, 498, "SAMPLE WAVEFORM", 1, palette::secondary);
    panel(left, zeroLine, 920, 1, 48, 68, 82);
    if (!bank) return;

    const unsigned slot = shownSlot();
    if (static_cast<int>(slot) != previousSlot) {
        previousSlot = static_cast<int>(slot);
        waveformDirty = true;
    }
    const vora::GrainSample sample = bank->sample(slot);
    // A sample under two frames draws no trace or markers and leaves a set dirty flag set.
    if (sample.frames < 2) return;
    if (waveformDirty) {
        computeColumns(sample.data, sample.frames);
        waveformDirty = false;
    }

    SDL_SetRenderDrawColor(renderer, trace.r, trace.g, trace.b, 255);
    for (int c = 0; c < columns; ++c) {
        const int x = left + 2 * c;
        // Lines run from zeroLine - high to zeroLine - low because screen y grows downward.
        SDL_RenderDrawLine(renderer, x, zeroLine - columnHigh[c], x, zeroLine - columnLow[c]);
    }

    if (page >= 0 && page <= 2) {
        const vora::HybridOscillator& osc = editorPatch().osc[static_cast<unsigned>(page)];
        if (osc.source == vora::OscSource::Granular) drawGrainMarkers(osc);
    }
}
