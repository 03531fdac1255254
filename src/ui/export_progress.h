// The WAV export as the ROLL and SONG pages start it: the rendering status first, then a progress
// panel over the page, redrawn about every 100 ms with the share rendered and the time taken, and
// B (Escape, the joystick's B button) to cancel. The render blocks the main loop, so input that
// arrives meanwhile is sorted: releases wait for the loop, presses meant for the page are dropped,
// the sticks and triggers keep their state, and a quit request cancels and then quits.
#pragma once

#include <SDL.h>

// Shows "RENDERING WAV" (or "RENDERING SONG WAV"), draws, and exports the pattern of the roll
// page's slot or the whole song with the progress panel up.
void startWavExport(bool fullSong);

// What an input event does while an export runs.
enum class ExportInput {
    Cancel, // B: the export stops and its file goes
    Keep,   // back into the queue for the main loop
    Drop,   // a press meant for a page that is not listening
    Follow, // a stick or trigger: its state is kept up to date, its press is dropped
};
ExportInput exportInputOf(const SDL_Event& event);

struct ExportProgressView {
    bool shown = false;
    double fraction = 0; // 0..1 of the file rendered
    Uint32 elapsedMs = 0;
};

// The panel over the page while an export runs; the frame draws it last.
void drawExportProgress();
void drawExportProgress(const ExportProgressView& view);
