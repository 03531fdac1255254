// The headless self-test: every main oscillator source and the sample layer must make sound.
#pragma once

// Prints one line per check on standard output; returns 0 when everything passed, else 1.
// Needs the demo bank and track 0's engine, and no SDL.
int runSelfTest();
