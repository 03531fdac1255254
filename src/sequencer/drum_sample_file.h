// Drum samples from WAV files below "DrumSamples/", and the two built-in sample kits.
#pragma once

#include "sequencer/drum_file.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

extern const char* const drumSampleFolder; // "DrumSamples"
// The longest sample a part keeps: 5.46 s at 48 kHz.
constexpr std::size_t maxDrumSampleFrames = 262144;

// Loads "DrumSamples/" + `name`. The name is '/'-separated components below the folder: none may
// be empty, "." or "..", and it may hold no ':', '\' or NUL. Every step of the path must exist
// and none may be a symbolic link, so a name from a file can never reach outside the folder.
// The file must be a regular file of 44 bytes to 8 MiB holding a WAV the decoder accepts; longer
// sounds are cut. `sample` is changed only on success.
bool readDrumSample(std::string_view name, DrumSample& sample);

constexpr int pylonKitCount = 2;         // 0 = the deep kit, 1 = the punch kit
extern const char* const pylonKitFolder; // "Pylon House Core/"
// The file of each part in each kit, below the kit folder.
extern const std::array<std::array<const char*, drumParts>, pylonKitCount> pylonKitFiles;

// A kit read and decoded, ready to be swapped in.
struct PreparedDrumKit {
    DrumSamples samples;
    DrumFileNames names;
};

// Reads all eight samples of built-in kit `kit`, outside any lock; nothing when one is missing or
// invalid.
std::optional<PreparedDrumKit> loadPylonKit(int kit);

// Puts a prepared kit in place of `samples` and `names` (call it under the audio lock): the parts
// play the kit from the next trigger, the voices still ringing stop, and the drums are unmuted.
// `kit` receives the replaced samples, so their memory is released by the caller, outside the lock.
void installDrumKit(PreparedDrumKit& kit, DrumSamples& samples, DrumFileNames& names, DrumEngine& engine,
                    DrumPattern& pattern);

constexpr const char* pylonKitFailed = "PYLON KIT WAV MISSING OR INVALID";
// "LOADED PYLON DEEP KIT" or "LOADED PYLON PUNCH KIT".
const char* pylonKitLoaded(int kit);
