// Microphone takes for the noise source, kept as numbered mono 16-bit WAV files in Samples/.
#pragma once

#include <string>

// Writes `frames` samples recorded at `rate` as the first free Samples/NoiseMic-<n>.wav
// (n = 1..9999) and returns that name without the folder; "" when every number is taken, the
// folder is missing or unwritable, or the write fails. A failed write leaves no file behind.
std::string writeNoiseRecording(const float* pcm, unsigned frames, int rate);
