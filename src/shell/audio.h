// The audio callback that renders the whole program's sound, and the audio lock around it.
//
// Everything the callback reads is changed by the main thread only between lockPlayback() and
// unlockPlayback(), and whatever the callback writes is read by the main thread only under that
// lock too. Values the screen shows every frame (meters, scope, playheads, statistics) are published
// as atomics instead; the scope's ring is copied out under the lock.
#pragma once

#include "shell/audio_stats.h"

#include <array>
#include <atomic>

// Fills `length` bytes with interleaved signed 16-bit stereo at 48 kHz. `userdata` is ignored.
void audio(void* userdata, unsigned char* stream, int length);

// The SDL device lock when an SDL playback device is open, else the Bluetooth worker's lock when
// Bluetooth output is active, else nothing.
void lockPlayback();
void unlockPlayback();
// Stops (true) or resumes (false) rendering on whichever route is open.
void pausePlayback(bool pause);

extern std::atomic<unsigned> ampMeter;    // selected track: level x 1000 + stage x 1024
extern std::atomic<unsigned> filterMeter; // the same for the filter envelope
extern std::array<std::atomic<int>, 128> scope; // left output x 1000 of every 4th frame of the last call
extern std::array<std::array<float, 2048>, 2> scopeRing; // the last 2048 output frames per channel
extern unsigned scopeWrite;                               // next ring index (both: audio lock)
