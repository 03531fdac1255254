// The three synthesizer tracks: their editable sounds and which one the editor pages show.
#pragma once

#include <vora/granular_bank.h>
#include <vora/synth.h>

#include <array>
#include <memory>
#include <string>

// The engines of tracks 0, 1 and 2, and a fourth that only previews sounds in the browser.
extern std::unique_ptr<vora::Synth> synth;
extern std::array<std::unique_ptr<vora::Synth>, 2> extraSynths;
extern std::unique_ptr<vora::Synth> presetPreview;

extern vora::Preset patch;                       // sound of track 0, the main track
extern std::array<vora::Preset, 2> extraPatches; // sounds of tracks 1 and 2
extern std::array<std::string, 3> trackSoundNames;
extern int selectedSynthTrack;     // 0..2: the track the editor pages show and live MIDI plays
extern vora::GranularBankPtr bank; // the one sample pool every engine and the sample layer read

vora::Preset& editorPatch();
// The engine live MIDI plays: the selected track's, falling back to track 0's.
vora::Synth* selectedMidiSynth();
// Any track's engine, without fallback (null when it does not exist).
vora::Synth* engineFor(int track);
// Hands a sanitized copy of the selected sound to its engine; every sound edit ends with it.
void apply();

// Whether the selected sound has a granular oscillator, which the GRAIN GEN page needs.
bool editorCanUseGrainGenerator();

// Creates the sample pool with the two-second demo tone in slot 0 (a 261.63 Hz sine whose phase
// wobbles at 3 Hz) and records its length in `sampleFrames`; engines that exist read the new pool
// from then on. False when the pool cannot be allocated, and the old pool stays.
bool makeDemoBank();
