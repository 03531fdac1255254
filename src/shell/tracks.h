// The three synthesizer tracks: their editable sounds and which one the editor pages show.
#pragma once

#include <vora/granular_bank.h>
#include <vora/synth.h>

#include <array>
#include <string>

extern vora::Preset patch;                       // sound of track 0, the main track
extern std::array<vora::Preset, 2> extraPatches; // sounds of tracks 1 and 2
extern std::array<std::string, 3> trackSoundNames;
extern int selectedSynthTrack;
extern vora::GranularBankPtr bank; // the one sample pool every engine and the sample layer read // 0..2: the
                                   // track the editor pages show and live MIDI plays

vora::Preset& editorPatch();

// Whether the selected sound has a granular oscillator, which the GRAIN GEN page needs.
bool editorCanUseGrainGenerator();

// Creates the sample pool with the two-second demo tone in slot 0 (a 261.63 Hz sine whose phase
// wobbles at 3 Hz) and records its length in `sampleFrames`. False when the pool cannot be allocated.
bool makeDemoBank();
