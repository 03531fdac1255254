/*
 * Defines the live drum state that is shared with the audio thread, and the helpers that save it
 * to a slot file or swap a loaded pattern in.
 */
#include "sequencer/drums.h"

#include <algorithm>
#include <utility>

DrumPattern drums;
DrumSamples drumSamples;
DrumFileNames drumFiles;
DrumEngine drumEngine;
DrumTransport drumTransport;
int drumSlot = 0;
int pylonKit = 0;
std::atomic<int> drumPlayhead{-1};

std::string drumSlotPath() {
    // The slot is held to 0..7, so drumSlot 2 gives "drums-3.zanto" and 12 gives "drums-8.zanto".
    return "drums-" + std::to_string(std::clamp(drumSlot, 0, drumSlotCount - 1) + 1) + ".zanto";
}

bool saveDrumFile(const std::string& path) { return writeDrumFile(path, drums, drumFiles); }

void restoreDrums(DrumPattern& pattern, DrumFileNames& names, DrumSamples& samples) {
    std::swap(drums, pattern);
    drumFiles.swap(names);
    drumSamples.swap(samples);
    // Resetting the engine silences the voices that were playing the old samples.
    drumEngine.reset();
}
