// The assets file saved beside a user sound slot: the WAV files of every bank slot and the
// grain-generator, tape, sample-layer and extra-effect settings that belong to the sound. Text
// only, no file access: the slot functions read and write the bytes.
#pragma once

#include "files/sound_assets.h"
#include "shell/extra_fx.h"

#include <array>
#include <string>
#include <string_view>

// The grain generator's stored settings; these defaults are also what a damaged group gives.
struct GeneratorSettings {
    int root = 60, scale = 0, octaves = 2, division = 1, probability = 75, gate = 70, spread = 4, seed = 1;

    bool operator==(const GeneratorSettings&) const = default;
};

struct SoundAssets {
    // Per bank slot (numbering of files/sound_assets.h): the grain-source or sample file, and
    // the wavetable file. Empty when the slot holds nothing imported.
    std::array<std::string, assetSlotCount> grainFiles, tableFiles;
    GeneratorSettings generator;
    TapeSettings tape;
    bool sampleEnabled = false;
    float sampleLevel = 0.3f;
    ExtraEffects extra;
};

// The current version of the text (first line "ZANTO-ASSETS-3"), values written as they are.
std::string writeAssets(const SoundAssets& assets);

// Reads any version, and any damaged text, without failing: what cannot be read takes the
// defaults above, and every value read is held to its range.
SoundAssets readAssets(std::string_view text);
