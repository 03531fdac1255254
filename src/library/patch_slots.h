// User sound slots: a track's complete sound (its preset, the WAV files its oscillators and noise
// play, and the master tape, sample layer and extra effects) saved under one base path P as
// P (the preset), P.wavrefs (the assets file) and P.name (the display name).
#pragma once

#include <string>

constexpr int userSoundSlots = 32;

// "preset.zanto", "preset-5.zanto", "synth-2-preset.zanto", "synth-3-preset-32.zanto", ...
std::string userSoundPath(int track, int slot);

// Saves track 0..2's sound (-1: the selected track's) to the slot at `path`. A failed save leaves
// the slot exactly as it was.
bool savePatchSlot(const std::string& path, int track);
// Loads the slot at `path` into the selected track, with the WAV files it names. False, with
// "NO VALID ENGINE PRESET" and nothing changed, when the preset cannot be read; a WAV that cannot
// be loaded only shows in the status line. Takes the audio lock itself, for the swap alone.
bool loadPatchSlot(const std::string& path);

// The first line of path + ".name", or `fallback` when there is none.
std::string storedName(const std::string& path, const std::string& fallback);
// Writes path + ".name"; false when it cannot be written.
bool writeStoredName(const std::string& path, const std::string& name);
