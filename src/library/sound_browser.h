// The sound browser of the PRESET page: the selection in the sound library, the preview of the
// selected sound through the fourth engine, and loading it into the selected track.
#pragma once

#include "shell/extra_fx.h"

#include <vora/synth.h>

#include <string>

extern int soundCategory; // 0..6: row of the library's category table
extern int soundIndex;    // sound within that category
extern int genrePreset;   // the genre last built by selectedSound, 0 when the selection is none
extern int presetSlot;    // 0..31: user sound slot that SELECT and recall use

// Display name of the selected library sound.
std::string soundName();
// The selected library sound, sanitized. Genre and new sounds may change `effects`, the tape
// settings that go with them.
vora::Preset selectedSound(TapeSettings& effects);

// Stepping the selection on the PRESET page: a new category starts at its first sound, and the
// sound wraps within its category.
void stepSoundCategory(int d);
void stepSound(int d);

// Y on the PRESET page: starts the preview melody of the selected sound, or stops a running one.
// Audio lock held, as for the other two.
void startPresetPreview();
// Ends the preview at once and silences the preview engine; nothing is said.
void stopPresetPreview();
// A on the SOUND row: the selected sound replaces the selected track's, with its tape settings
// on the master chain.
void loadSelectedSound();
