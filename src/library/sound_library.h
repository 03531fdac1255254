// The ready-made sounds of the sound browser: seven categories over the factory bank, the genre
// starting points and the further sounds, each one a factory sound with a few changes on top.
//
// Everything here is pure: the selection is passed in, so the browser's globals, the preview and
// the tests all build the same sound from the same (category, index).
#pragma once

#include "shell/extra_fx.h"

#include <vora/synth.h>

#include <array>

struct SoundCategory {
    const char* name;
    int first; // factory index of the category's first sound (categories 0..4)
    int count;
};

inline constexpr int soundCategoryCount = 7;
inline constexpr int genreCategory = 5;
inline constexpr int newSoundCategory = 6;

inline constexpr std::array<SoundCategory, soundCategoryCount> soundCategories{{
    {"ANALOG", 0, 56},
    {"FM", 56, 8},
    {"WAVETABLE", 64, 8},
    {"HYBRID", 72, 8},
    {"GRANULAR", 80, 8},
    {"GENRES", 0, 16},
    {"NEW SOUNDS", 0, 18},
}};

struct GenrePreset {
    const char* name;
    int base; // factory index the genre starts from
};

inline constexpr std::array<GenrePreset, 16> genrePresets{{
    {"HOUSE - ORGAN STAB", 60},
    {"TECHNO - ACID PULSE", 13},
    {"TRANCE - SAW STACK", 17},
    {"DNB - METAL BASS", 59},
    {"HIP HOP - SUB", 24},
    {"LOFI - TINE TAPE", 58},
    {"FUNK - CLAV", 16},
    {"JAZZ - FM ELECTRIC", 57},
    {"SYNTHPOP - PWM STRINGS", 18},
    {"ROCK - SYNC LEAD", 49},
    {"AMBIENT - GRAIN AURORA", 87},
    {"CINEMATIC - THREE SUNS", 78},
    {"CHIPTUNE - ARCADE PULSE", 47},
    {"DUB - GRAIN DRIFT", 82},
    {"EDM - HYBRID BRASS", 73},
    {"EXPERIMENTAL - GRAIN FM", 84},
}};

inline constexpr std::array<const char*, 18> newSoundNames{
    "NIGHT DRIVE SUB", "NEON PWM LEAD", "VELVET TINES",       "CHROME BELL",     "GLASS HORIZON",
    "TABLE BASS",      "TAPE AURORA",   "THREE ENGINE BLOOM", "GRAIN AND BRASS", "CRYSTAL DUST",
    "CHROME FOG",      "ZANTO CINEMA",  "COPPER ACID",        "AURORA TINES",    "VECTOR PLUCK",
    "REVERSE MIST",    "CIRCUIT CHORD", "LANTERN BLOOM",
};

// Factory index each new sound starts from, in the order of `newSoundNames`.
inline constexpr std::array<int, newSoundNames.size()> newSoundBases{
    24, 18, 58, 56, 64, 69, 87, 78, 78, 78, 78, 78, 13, 57, 65, 82, 77, 80,
};

static_assert(soundCategories[genreCategory].count == static_cast<int>(genrePresets.size()));
static_assert(soundCategories[newSoundCategory].count == static_cast<int>(newSoundNames.size()));

// The notes the preview plays, one after another.
inline constexpr std::array<int, 8> previewMelody{48, 55, 60, 63, 67, 63, 60, 55};

// Display name of a sound. A category or index out of range is held to the nearest valid one.
const char* librarySoundName(int category, int index);

// The sound at (category, index), held into range as above: its factory sound with the entry's
// changes, sanitized. Entries that colour the tape change those fields of `effects` and leave
// the others as the caller set them.
vora::Preset librarySound(int category, int index, TapeSettings& effects);

// The category `d` steps from `category`, wrapping around the seven. The caller starts the new
// category at its first sound.
int libraryCategoryStep(int category, int d);

// The index `d` steps from `index` within the category's sounds, wrapping around.
int librarySoundStep(int category, int index, int d);
