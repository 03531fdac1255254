// The analog sticks' effect on the selected sound: the left stick sweeps the cutoff, the right
// stick scans an oscillator's wavetable or grain position.
#pragma once

extern float leftStickX;  // axis 0, -1..1
extern float rightStickX; // axis 3
extern float rightStickY; // axis 4

// Remembers an axis position (raw SDL value -32768..32767) of the axes the program uses.
void storeStickAxis(int axis, int value);
void resetSticks();

// One pass of stick edits on the selected track's sound; call under the audio lock. Nothing
// happens on the MIX page, where the right stick drives the XY pad instead. Returns whether the
// sound changed (it is then handed to its engine).
bool applySticks();
