// The three synthesizer tracks: their editable sounds and which one the editor pages show.
#pragma once

#include <vora/synth.h>

#include <array>
#include <string>

extern vora::Preset patch;                       // sound of track 0, the main track
extern std::array<vora::Preset, 2> extraPatches; // sounds of tracks 1 and 2
extern std::array<std::string, 3> trackSoundNames;
extern int selectedSynthTrack; // 0..2: the track the editor pages show and live MIDI plays

vora::Preset& editorPatch();

// Whether the selected sound has a granular oscillator, which the GRAIN GEN page needs.
bool editorCanUseGrainGenerator();
