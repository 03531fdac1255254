// Sound from audio: WAV files under Samples/ become wavetables, granular sources, noise sources
// or the shared sample of the sample layer, in the bank slots every engine reads.
//
// Bank slots (the same numbers in the granular bank, the table arrays and the name arrays):
//   0          the shared sample (sample layer, default granular sample); in the table arrays
//              the built-in table, never imported
//   1..9       1 + oscillator + 3 * track: the imported wavetable or granular sample of one
//              oscillator of one synth track
//   10..12     10 + track: the sample-noise source of a synth track
#pragma once

#include <vora/synth.h>
#include <vora/wavetable.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int assetSlotCount = 13;
constexpr int wavetableSlotCount = 10; // slot 0 (built-in) and the nine oscillator slots
constexpr int sharedSampleSlot = 0;

// Oscillator value of loadAsset for the sample-noise source; -1 (or any other value outside
// 0..2) loads the shared sample.
constexpr int noiseAssetTarget = -2;
constexpr int sharedAssetTarget = -1;

constexpr int oscillatorSlot(int track, int oscillator) { return 1 + oscillator + 3 * track; }
constexpr int noiseSlot(int track) { return 10 + track; }

// The imported tables of slots 1..9 (importedTables[slot - 1]); engines point into this array
// for the whole run, so it is never moved or freed.
extern std::array<vora::Wavetable, wavetableSlotCount - 1> importedTables;
// What the engines receive as wavetable banks: entry 0 always null (the built-in table), entry
// i the address of importedTables[i - 1] once slot i has been imported, else null.
extern std::array<const vora::Wavetable*, wavetableSlotCount> activeTables;
// Asset names as loadAsset received them (folder prefix included): the sample in each slot,
// and the wavetable in each slot (only 1..9 are ever set).
extern std::array<std::string, assetSlotCount> activeFiles;
extern std::array<std::string, assetSlotCount> tableFiles;
// The sample overview must be recomputed (the sample in a slot changed).
extern bool waveformDirty;

// Whether `name` may be joined to "Samples/": one plain file name, optionally under one of the
// two factory folders ("Factory-WT/", "Factory-Grain/"). Names from listings and saved sounds
// pass through here so that none can reach outside Samples/.
bool assetNameAllowed(std::string_view name);

// Loads Samples/<filename> for the selected synth track: oscillator 0..2 with type Wavetable as
// that oscillator's wavetable, with type Granular as its grain source; oscillator -2 as the
// sample-noise source; anything else as the shared sample. True when installed. Sets `status`
// in every case except a refused name. On failure nothing changes and the audio is never locked.
bool loadAsset(const std::string& filename, int oscillator, vora::OscSource type);

// Hands the current wavetable banks to one engine; every engine gets them when it is made.
void installWavetableBanks(vora::Synth& engine);

// The two halves of loadAsset, apart so that the work done under the audio lock can be measured.
enum class AssetRole { Wavetable, Granular, Noise, SharedSample };

// A file read, decoded and converted, ready to be swapped in.
struct PreparedAsset {
    AssetRole role = AssetRole::SharedSample;
    int slot = sharedSampleSlot;
    int oscillator = sharedAssetTarget;
    unsigned rate = 0;
    std::vector<float> pcm;                 // limited to -1..1 and to the bank's slot capacity
    std::unique_ptr<vora::Wavetable> table; // built for the wavetable role only
};

// Everything loadAsset does before it takes the audio lock: name check, file checks, reading,
// decoding and, for a wavetable, building the table. The material is meant for synth track
// `track` (outside 0..2: the selected track). Sets `status` on a failure (except a refused name)
// and changes nothing else.
bool prepareAsset(const std::string& filename, int oscillator, vora::OscSource type, PreparedAsset& out,
                  int track = -1);
// Puts the prepared material into its bank slot (and every engine's table list) without touching
// any sound. Call with the audio lock held.
void installAssetMaterial(const PreparedAsset& asset);
// Makes `pcm` (at most one bank slot long) the shared sample: bank slot 0 and the sample layer's
// length and rate. Call with the audio lock held.
void installSharedSample(std::span<const float> pcm, unsigned rate);
// Records which file now fills the asset's slot (main thread only).
void rememberAssetFile(const PreparedAsset& asset, const std::string& filename);
// Silences track 0 and the sample layer and swaps the prepared material into its slot and the
// selected sound. Call with the audio lock held.
void installPrepared(const PreparedAsset& asset);
