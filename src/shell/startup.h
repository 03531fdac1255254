// The engines as the program starts them, shared by the program and the headless renderer, so
// that both play a project on the same instruments.
#pragma once

// Track 0's engine with its start-up sound (three audible oscillators).
void prepareMainTrack();
// Tracks 1 and 2 with their start-up factory sounds, and the sound browser's preview engine.
void prepareExtraTracks();
