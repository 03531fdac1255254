/*
 * Members of PianoRoll kept out of line: resizing by whole bars, the grid step of the chosen
 * resolution, whether the last bar holds notes, and starting the clock.
 */
#include "sequencer/piano_roll.h"

#include <algorithm>

const std::array<const char*, 6> drumDivisionNames = {"1/16", "1/16T", "1/32", "1/32T", "1/64", "1/64T"};

void PianoRoll::resizeBars(int bars) {
    // Bars are clamped to 1..maxBars first, so 0 still leaves one bar of 192 rows.
    notes.resize(static_cast<std::size_t>(std::clamp(bars, 1, maxBars)) * steps);
}

int PianoRoll::gridStep() const {
    return drumDivisions[static_cast<std::size_t>(std::clamp(resolution, 0, 5))];
}

bool PianoRoll::lastBarHasNotes() const {
    const std::size_t first = notes.size() >= steps ? notes.size() - steps : 0;
    for (std::size_t row = first; row < notes.size(); ++row)
        for (const Note& note : notes[row])
            if (note.velocity != 0) return true;
    return false;
}

void PianoRoll::start(bool record) {
    playhead = ticks() - 1; // the first advance plays tick 0
    framesToEvent = 0;
    frameRemainder = 0;
    recording = record;
    countInTicks = record ? countInBars * steps : 0;
}
