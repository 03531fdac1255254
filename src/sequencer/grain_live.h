// The program's three grain generators and the phrase preview, and the commands of the GRAIN GEN
// page on them. The audio thread advances them through the sequencer's view; every command here
// takes the audio lock for its changes and reports on the status line.
#pragma once

#include "sequencer/grain_tools.h"

#include <array>

extern std::array<GrainGenerator, 3> grainGenerators;
extern GrainPreview grainPreview;
extern int grainEditStep; // the selected step of the phrase in edit mode, 0 = oldest

// The selected synth track's generator.
GrainGenerator& editorGenerator();
// Resets a track's generator, releasing its note on the track's engine. Audio lock held.
void stopGenerator(int track);
// Ends the phrase preview and silences channel 18 of its engine. Audio lock held.
void stopGrainPreview();

// Y on the page: starts looping the selected track's phrase, or stops the loop.
void toggleGrainPreview();
// The page's step editing (action codes of the buttons: 0/1 note, 2/3 step, 4 mute, 16/17 velocity).
void editGrainStep(int action);
// X on the page: the phrase into the selected track's piano roll, then the ROLL page.
void copyGrainPhrase();
// PLAY on the page: switching on clears the history and stops the preview. Audio lock held.
void setGeneratorPlaying(bool on);
