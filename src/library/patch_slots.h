// User sound slots: a track's complete sound (its preset, the WAV files its oscillators and noise
// play, and the master tape, sample layer and extra effects) saved under one base path P as
// P (the preset), P.wavrefs (the assets file) and P.name (the display name).
#pragma once

#include "files/sound_assets.h"
#include "library/assets_file.h"
#include "sequencer/grain_tools.h"

#include <vora/file_io.h>
#include <vora/preset.h>

#include <string>
#include <utility>
#include <vector>

constexpr int userSoundSlots = 32;

// A generator that carries stored settings but is not playing.
GrainGenerator generatorFrom(const GeneratorSettings& s);

// "preset.zanto", "preset-5.zanto", "synth-2-preset.zanto", "synth-3-preset-32.zanto", ...
std::string userSoundPath(int track, int slot);

// Saves track 0..2's sound (-1: the selected track's) to the slot at `path`. A failed save leaves
// the slot exactly as it was.
bool savePatchSlot(const std::string& path, int track);
// The files of that save (the WAV list, then the preset), for a save that writes more beside them.
std::vector<vora::FileContent> soundSlotFiles(const std::string& path, int track);
// Loads the slot at `path` into the selected track, with the WAV files it names. False, with
// "NO VALID ENGINE PRESET" and nothing changed, when the preset cannot be read; a WAV that cannot
// be loaded only shows in the status line. Takes the audio lock itself, for the swap alone.
bool loadPatchSlot(const std::string& path);

// A slot read and decoded for one track outside the audio lock, ready to be swapped in. A project
// prepares all three of its sounds this way before it changes any of them.
struct PreparedSoundSlot {
    int track = 0;
    vora::Preset sound; // its imported sources already point at the track's own bank slots
    SoundAssets assets;
    std::vector<std::pair<PreparedAsset, std::string>> files; // with the file each came from
    bool missing = false;      // an oscillator or the noise fell back to bank 0
    bool sharedLoaded = false; // track 0: the slot's shared sample is in place
    bool sharedMissing = false;
};

// The reading half of loadPatchSlot for track 0..2. False when the preset cannot be read; a WAV
// that cannot be loaded only marks the slot as missing it.
bool prepareSoundSlot(const std::string& path, int track, PreparedSoundSlot& out);
// Puts a prepared slot in place: the track's sound and engine, its bank slots, its generator
// settings and, for track 0, the master tape, extra effects and sample layer. Audio lock held.
void installSoundSlotLocked(const PreparedSoundSlot& slot);
// After the swap, outside the lock: records which files now fill the bank slots, and returns
// what the status line says about the load.
std::string finishSoundSlot(const PreparedSoundSlot& slot);

// The first line of path + ".name", or `fallback` when there is none.
std::string storedName(const std::string& path, const std::string& fallback);
// Writes path + ".name"; false when it cannot be written.
bool writeStoredName(const std::string& path, const std::string& name);
