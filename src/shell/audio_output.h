// The two routes by which the rendered stream leaves the program: an SDL playback device, or
// Bluetooth headphones through an ALSA PCM that the program's own worker thread fills by mmap.
// The audio lock of both routes (lockPlayback, unlockPlayback, pausePlayback) is declared in
// shell/audio.h and implemented beside the route globals here.
#pragma once

#include "shell/alsa_library.h"
#include "shell/audio.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// What renders the stream: `audio` in the program; tests hand in their own.
using RenderFunction = void (*)(void* userdata, unsigned char* stream, int length);

extern SDL_AudioDeviceID device;                   // open SDL playback device; 0 = none
extern bool bluetoothOutput;                       // Bluetooth output is active (the PCM is configured)
extern std::atomic<bool> bluetoothRunning;         // the worker runs while set
extern std::atomic<bool> bluetoothPaused;          // the worker writes silence instead of rendering
extern std::atomic<std::uint64_t> bluetoothBlocks; // rendered 512-frame blocks fully delivered
// Held by the worker while it renders. Recursive because code that already holds the audio lock
// (lockPlayback) may call pausePlayback, which takes it again, as SDL's device lock allows.
extern std::recursive_mutex bluetoothLock;
extern std::thread bluetoothWorker;
extern Uint32 playbackOpened; // SDL ticks when the SDL device was opened

// Opens the route the environment asks for and starts it. True when an output is running.
bool openAudio(RenderFunction render = audio);

// Opens Bluetooth output and starts the worker. `pcmName` is the PCM to fall back on when the
// program's own definition cannot be opened; null means "bluealsa".
bool openBluetooth(const char* pcmName, RenderFunction render = audio);

// Start-up: opens the output; when Bluetooth was requested it must deliver 4 blocks within 5 s,
// else the process ends with status 75 (see failBluetoothStartup). Returns whether an output runs.
bool startAudioOutput(RenderFunction render = audio);

// Waits in 20 ms steps until the worker has delivered at least 4 blocks or `timeoutMs` passed.
bool waitForBluetoothStart(int timeoutMs = 5000);

// Tells a launcher to restart with internal output: prints the reason and ends the process with
// status 75 at once. _exit, not exit: static destructors must not run while the worker may still
// be rendering, and destroying a joinable std::thread would abort instead of exiting with 75.
[[noreturn]] void failBluetoothStartup();

// The stall watch the main loop calls each pass.
void monitorPlayback();

// Closes the SDL playback device, if one is open (also used while the microphone needs it).
void closePlaybackDevice();

// Shutdown: stops and joins the Bluetooth worker, then closes the SDL playback device.
void closeAudioOutput();

// --- The logic behind the calls above, callable without a device. ---

// "ZANTO_AUDIO_OUTPUT": exactly "bluetooth" selects Bluetooth.
bool bluetoothRequested(const char* output);
// Unset or exactly "internal" prefers the internal codec; other values leave the choice to SDL.
bool internalCodecPreferred(const char* output);

// "ZANTO_BUFFER": the whole text must be a plain decimal number (no sign, no blanks, nothing after
// it) of 512, 1024 or 2048; anything else, or unset, gives 512.
int playbackBufferFrames(const char* text);

// A Bluetooth address as six colon-separated pairs of hexadecimal digits (either case), 17 characters.
bool validBluetoothAddress(const char* address);

// The one-line ALSA configuration of the program's own PCM "zanto_a2dp". The address is spliced
// into configuration text, so only call this with an address that validBluetoothAddress accepted.
std::string privatePcmConfig(const char* address);

// Sets an environment variable for the lifetime of the object and restores the previous value
// (or removes the variable when it was unset).
class EnvironmentOverride {
  public:
    EnvironmentOverride(const char* name, const char* value);
    ~EnvironmentOverride();
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

  private:
    std::string name_;
    std::optional<std::string> previous_;
};

// The stall watch's memory between passes.
struct PlaybackWatch {
    std::uint64_t lastCount = 0; // progress count seen last
    Uint32 lastProgress = 0;     // ticks when it last changed
    bool stallReported = false;
};

// One pass of the stall watch at time `now`, reading the route globals and writing `status`.
void monitorPlayback(PlaybackWatch& watch, Uint32 now);

// Bluetooth open with the library's file name replaceable (tests load a missing or wrong library).
bool openBluetoothFrom(const char* soname, const char* pcmName, RenderFunction render);

// Bluetooth open on an already loaded library, from the address check on. Takes ownership of the
// library: it is closed on failure, or by the worker when that ends.
bool startBluetooth(AlsaLibrary alsa, const char* pcmName, RenderFunction render);

// Everything the worker owns and releases when it ends.
struct BluetoothStream {
    AlsaLibrary alsa;
    AlsaPcm* pcm = nullptr;
    AlsaConfig* config = nullptr; // the private PCM's configuration, or null
    RenderFunction render = nullptr;
};

// The worker's body: primes the PCM with silence, starts it, then renders block after block until
// `bluetoothRunning` is cleared or a fatal error; finally closes the PCM, the configuration and the
// library. Runs on the calling thread.
void runBluetoothWorker(BluetoothStream stream);
