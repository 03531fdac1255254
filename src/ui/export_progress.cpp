/*
 * Runs a WAV export of the roll on the main thread and keeps the progress panel and B cancel alive
 * while it runs. startWavExport sets the timers and the shown view, then hands showProgress to
 * exportRoll as its callback with done and total counts. That callback looks at input every 20 ms
 * and redraws every 100 ms, and returns false when cancel was asked for. Meanwhile exportInputOf
 * sorts pending input: B cancels, presses are dropped, axis motion goes to translateEvent, and the
 * rest is requeued for after the export.
 */
#include "ui/export_progress.h"

#include "files/wav_export.h"
#include "shell/app.h"
#include "ui/buttons.h"
#include "ui/input.h"
#include "ui/palette.h"
#include "ui/roll_page.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr Uint32 drawIntervalMs = 100;
// Often enough that B answers at once, rarely enough that asking the window system costs nothing.
constexpr Uint32 pollIntervalMs = 20;

constexpr int panelX = 192;
constexpr int panelY = 300;
constexpr int panelWidth = 640;
constexpr int panelHeight = 170;
constexpr int barX = panelX + 32;
constexpr int barY = panelY + 68;
constexpr int barWidth = panelWidth - 64;
constexpr int barHeight = 28;
constexpr int barBorder = 2;
constexpr int lineY = barY + barHeight + 16;

// The view state drawExportProgress() reads; `shown` is set only while startWavExport runs.
ExportProgressView progress;
Uint32 started = 0;
Uint32 nextDraw = 0;
Uint32 nextPoll = 0;

std::string percentText(double fraction) {
    // Clamped and truncated: 0.999 shows as 99%.
    return std::to_string(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100)) + "%";
}

std::string elapsedText(Uint32 ms) {
    char text[32];
    // For example, 125000 ms shows as "ELAPSED 2:05".
    const unsigned seconds = ms / 1000;
    std::snprintf(text, sizeof text, "ELAPSED %u:%02u", seconds / 60, seconds % 60);
    return text;
}

// The key and joystick events since the last look, sorted; true when one of them, or a quit
// request, cancels. A quit request stays queued, so the loop still quits after the export.
bool cancelRequested() {
    SDL_PumpEvents();
    // SDL_HasEvent only looks, so the quit event stays queued.
    bool cancel = SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
    std::vector<SDL_Event> kept;
    // Events are taken out of the queue. The ones to keep are collected and pushed back only after
    // both ranges are drained, since pushing them at once would let the loop take them again.
    const std::pair<Uint32, Uint32> ranges[] = {{SDL_KEYDOWN, SDL_KEYUP},
                                                {SDL_JOYAXISMOTION, SDL_JOYBUTTONUP}};
    for (const auto& [first, last] : ranges) {
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, first, last) == 1) {
            switch (exportInputOf(event)) {
            case ExportInput::Cancel:
                cancel = true;
                break;
            case ExportInput::Keep:
                kept.push_back(event);
                break;
            case ExportInput::Follow:
                translateEvent(event);
                break;
            case ExportInput::Drop:
                break;
            }
        }
    }
    for (SDL_Event& event : kept) SDL_PushEvent(&event);
    return cancel;
}

bool showProgress(std::int64_t done, std::int64_t total) {
    // A total of zero counts as finished.
    progress.fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const Uint32 now = SDL_GetTicks();
    // A signed difference stays right when the millisecond counter wraps.
    if (static_cast<Sint32>(now - nextPoll) >= 0) {
        nextPoll = now + pollIntervalMs;
        if (cancelRequested()) return false;
    }
    if (static_cast<Sint32>(now - nextDraw) >= 0) {
        nextDraw = now + drawIntervalMs;
        progress.elapsedMs = now - started;
        if (renderer) draw();
    }
    return true;
}

} // namespace

ExportInput exportInputOf(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
        return event.key.repeat == 0 && keyboard(event.key.keysym.sym) == bAction ? ExportInput::Cancel
                                                                                  : ExportInput::Drop;
    case SDL_JOYBUTTONDOWN:
        return mappedButton(event.jbutton.button) == bAction ? ExportInput::Cancel : ExportInput::Drop;
    case SDL_JOYHATMOTION:
        // Hat motion is dropped, so the d-pad does nothing during an export.
        return ExportInput::Drop;
    case SDL_JOYAXISMOTION:
        return ExportInput::Follow;
    default:
        // Releases above all: a key held before the export still lets go of its note after it.
        return ExportInput::Keep;
    }
}

void startWavExport(bool fullSong) {
    status = fullSong ? "RENDERING SONG WAV" : "RENDERING WAV";
    started = SDL_GetTicks();
    // The first callback polls at once; the first redraw waits an interval because the panel was
    // just drawn.
    nextPoll = started;
    nextDraw = started + drawIntervalMs;
    progress = {true, 0, 0};
    if (renderer) draw();
    exportRoll(fullSong, patternSlot, showProgress);
    // Clearing the view hides the panel again.
    progress = {};
}

void drawExportProgress() {
    if (progress.shown) drawExportProgress(progress);
}

void drawExportProgress(const ExportProgressView& view) {
    panel(panelX, panelY, panelWidth, panelHeight, palette::panels);
    outline(panelX, panelY, panelWidth, panelHeight, barBorder, palette::accent);
    drawText(barX, panelY + 20, statusLineText(), 2, palette::accent);
    outline(barX, barY, barWidth, barHeight, barBorder, palette::secondary);
    const int inner = barWidth - 2 * barBorder;
    // The fill spans the bar inside its border: 576 - 4 = 572 px, so a fraction of 0.5 fills 286
    // px.
    const int filled = static_cast<int>(std::clamp(view.fraction, 0.0, 1.0) * inner);
    if (filled > 0)
        panel(barX + barBorder, barY + barBorder, filled, barHeight - 2 * barBorder, palette::accent);
    drawText(barX, lineY, percentText(view.fraction), 1, palette::secondary);
    const std::string elapsed = elapsedText(view.elapsedMs);
    // The elapsed text is right-aligned to the bar by its width in glyphs.
    drawText(barX + barWidth - static_cast<int>(elapsed.size()) * glyphWidth, lineY, elapsed, 1,
             palette::secondary);
    const std::string hint = "B CANCEL";
    // The hint is centred in the panel.
    drawText(panelX + (panelWidth - static_cast<int>(hint.size()) * glyphWidth) / 2, lineY + 26, hint, 1,
             palette::statusText);
}
