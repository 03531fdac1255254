// The program's drum machine: the live pattern with its samples, the engine the audio callback
// plays it with, and the user slots. The audio thread reads `drums`, `drumSamples`, `drumEngine`
// and `drumTransport`; the main thread changes them only under the audio lock, and reads files
// only outside it.
#pragma once

#include "sequencer/drum_engine.h"
#include "sequencer/drum_file.h"
#include "sequencer/drum_sample_file.h"

#include <atomic>
#include <string>

extern DrumPattern drums;       // the live pattern
extern DrumSamples drumSamples; // the sample of each part; empty = synthesized
extern DrumFileNames drumFiles; // where each sample came from, below "DrumSamples/"
extern DrumEngine drumEngine;   // the live voices
extern DrumTransport drumTransport;
extern int drumSlot;                  // the user slot 0..7 the page saves to and recalls from
extern int pylonKit;                  // the built-in kit the page loads: 0 deep, 1 punch
extern std::atomic<int> drumPlayhead; // the drum tick published for drawing; -1 = none

constexpr int drumSlotCount = 8;
constexpr const char* drumSaveFailed = "DRUM SAVE FAILED";
constexpr const char* drumRecallFailed = "EMPTY SLOT OR MISSING DRUM WAV";

// "drums-" + (drumSlot + 1) + ".zanto".
std::string drumSlotPath();
// Writes the live pattern and sample names to `path` (main thread, outside the lock: only the
// main thread changes what it reads).
bool saveDrumFile(const std::string& path);
// Makes a loaded pattern, its names and samples the live drums and silences the voices. Call it
// under the audio lock; the arguments receive what was live, to be released outside the lock.
void restoreDrums(DrumPattern& pattern, DrumFileNames& names, DrumSamples& samples);
