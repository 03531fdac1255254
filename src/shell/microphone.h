// The microphone: mono takes of up to 262144 frames from an SDL capture device. A take from the
// SAMPLE page becomes the shared sample (bank slot 0); one from the NOISE page is saved as a
// numbered WAV file in Samples/ and loaded as the selected sound's noise source.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Frames of one take: as long as one sample of the granular bank.
constexpr unsigned recordingCapacity = 262144;

extern SDL_AudioDeviceID captureDevice;           // open capture device; 0 = not recording
extern std::vector<float> recording;              // the take, mono -1..1; allocated once, never resized
extern std::atomic<std::uint32_t> recordedFrames; // frames captured so far, published after writing
extern Uint32 captureStarted;                     // SDL ticks when the take started
extern int captureRate;                           // rate of the open capture device
extern int captureChannels;                       // channels of the open capture device
extern bool restorePlayback; // the playback device was closed to record and must be reopened
extern bool recordForNoise;  // the take goes to the NOISE page (true) or to the sample layer

// Opens one capture device (`name` null for the default) exactly in the format asked for.
using CaptureOpen = SDL_AudioDeviceID (*)(const char* name, const SDL_AudioSpec& want, SDL_AudioSpec& have);
SDL_AudioDeviceID openCaptureDevice(const char* name, const SDL_AudioSpec& want, SDL_AudioSpec& have);

// Opens a capture device and starts a take; the caller sets `recordForNoise`. Tries 48, 44.1, 32
// and 16 kHz, mono then stereo, on the preferred device and then the default one; when none
// opens beside the playback device, closes playback and tries again. Sets `status` either way.
void startRecording(CaptureOpen open = openCaptureDevice);

// SDL's capture callback: appends the block, mixed to mono, up to the take's capacity.
void captureAudio(void* userdata, unsigned char* stream, int length);

// Ends a running take and keeps it (true) or discards it (false); playback closed for the take
// is reopened while the program runs. Nothing happens without a capture device.
void stopRecording(bool keep);

// Writes the first `frames` frames of the take as the next free Samples/NoiseMic-<n>.wav and
// returns that file name without the folder, or "" on failure.
std::string saveNoiseRecording(unsigned frames);

// Bank slot 0 no longer comes from a file: forget the name linked to it.
void clearRecordedFileLink();

// Milliseconds after which a take at `rate` is stopped even when its frames did not arrive.
Uint32 recordingTimeLimitMs(int rate);

// The main loop's watch: stops (keeping) a take that is full or has run past its time limit.
void watchRecording(Uint32 now);

// The capture device `which` went away: a take recorded from it is discarded.
void captureDeviceRemoved(SDL_AudioDeviceID which);
