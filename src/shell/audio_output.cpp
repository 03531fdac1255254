/*
 * Opens the program's audio output on one of two routes and watches it. The SDL route opens a
 * playback device whose callback is the render function. The Bluetooth route loads libasound at
 * run time, opens a private or firmware A2DP PCM, and starts a worker thread that renders
 * 512-frame blocks under bluetoothLock and copies them into the PCM's memory map. lockPlayback,
 * unlockPlayback and pausePlayback choose the SDL device first, then Bluetooth. monitorPlayback
 * watches the active route's progress counter and sets the status line when output stops.
 */
#include "shell/audio_output.h"

#include "shell/app.h"
#include "shell/audio_stats.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

SDL_AudioDeviceID device = 0;
bool bluetoothOutput = false;
// Cleared by the main thread to make the worker leave its loop and release the PCM.
std::atomic<bool> bluetoothRunning{false};
// Read by the worker under bluetoothLock; while it is set, the worker sends silence.
std::atomic<bool> bluetoothPaused{false};
// Counts staging blocks fully sent after the PCM started; the start wait and the stall watch both
// read it.
std::atomic<std::uint64_t> bluetoothBlocks{0};
std::recursive_mutex bluetoothLock;
std::thread bluetoothWorker;
// SDL tick of the last open; the stall watch waits stallMs from this point before it reports.
Uint32 playbackOpened = 0;

namespace {

constexpr const char* internalCodecDevice = "plughw:CARD=audiocodec,DEV=0";
constexpr const char* defaultBluetoothAddress = "00:00:00:00:00:00";
constexpr const char* privatePcmName = "zanto_a2dp";
constexpr const char* firmwarePcmName = "bluealsa";
constexpr int defaultBufferFrames = 512;
constexpr Uint32 stallMs = 2500;

// BlueALSA may still be connecting the headphones when the program starts; it answers ENODEV then.
constexpr int notReadyRetries = 2;
constexpr auto notReadyWait = std::chrono::milliseconds(600);

// The worker always moves 512-frame stereo blocks, whatever buffer the SDL route would use.
constexpr int blockBytes = block * 2 * static_cast<int>(sizeof(std::int16_t));
// Two blocks of silence go ahead of the first rendered one so that the PCM does not underrun while
// the first real block is rendered; start once more than this many frames are queued.
constexpr unsigned primeFrames = 2 * block - 1;
// The number of underruns the worker survives; the next EPIPE after that ends it.
constexpr unsigned maxUnderruns = 5;
constexpr auto idleWait = std::chrono::milliseconds(2);
constexpr unsigned bluetoothLatencyMicros = 120000;

constexpr auto startWaitStep = std::chrono::milliseconds(20);
// The number of rendered blocks that must be sent before a demanded Bluetooth start counts as
// working.
constexpr std::uint64_t startBlocks = 4;
constexpr int bluetoothFailureStatus = 75;

PlaybackWatch playbackWatch;

SDL_AudioDeviceID openPlaybackDevice(const SDL_AudioSpec& want, SDL_AudioSpec& have) {
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Deletes the private PCM's configuration and forgets it, so that no later path deletes it again.
void deleteConfig(const AlsaLibrary& alsa, AlsaConfig*& config) {
    // configDelete may be null when the optional functions are missing.
    if (config && alsa.configDelete) alsa.configDelete(config);
    config = nullptr;
}

// Loads the private definition and opens "zanto_a2dp" from it. Without a usable address or the
// optional functions the answer is ENOSYS, which sends the caller to the firmware PCM.
int openPrivatePcm(const AlsaLibrary& alsa, AlsaPcm*& pcm, AlsaConfig*& config) {
    const char* set = std::getenv("ZANTO_BLUETOOTH_ADDRESS");
    const char* address = set ? set : defaultBluetoothAddress;
    // Also -ENOSYS when the address is not 17 characters of hex pairs separated by colons.
    if (!validBluetoothAddress(address) || !hasPrivatePcmAlsa(alsa)) return -ENOSYS;
    const std::string text = privatePcmConfig(address);
    AlsaConfig* loaded = nullptr;
    const int result = alsa.configLoadString(&loaded, text.c_str(), text.size());
    // On a load failure config stays null, so the caller's deleteConfig has nothing to free.
    if (result < 0) return result;
    // Stored before opening, so the caller can still free it if the open fails.
    config = loaded;
    return alsa.pcmOpenLconf(&pcm, privatePcmName, alsaStreamPlayback, alsaNonBlock, config);
}

int openFirmwarePcm(const AlsaLibrary& alsa, AlsaPcm*& pcm, const char* name) {
    int result = alsa.pcmOpen(&pcm, name, alsaStreamPlayback, alsaNonBlock);
    // Only ENODEV is retried, at most notReadyRetries times and 600 ms apart: up to three opens
    // and 1.2 s of waiting.
    for (int retry = 0; result == -ENODEV && retry < notReadyRetries; ++retry) {
        std::fputs("Bluetooth A2DP PCM not ready; retrying\n", stderr);
        std::this_thread::sleep_for(notReadyWait);
        result = alsa.pcmOpen(&pcm, name, alsaStreamPlayback, alsaNonBlock);
    }
    return result;
}

// Copies frames into the PCM's memory-mapped areas: left into area 0, right into area 1.
void copyToAreas(const AlsaChannelArea* areas, AlsaFrames offset, const std::int16_t* frames,
                 AlsaFrames count) {
    for (int channel = 0; channel < 2; ++channel) {
        const AlsaChannelArea& area = areas[channel];
        auto* base = static_cast<unsigned char*>(area.addr);
        for (AlsaFrames i = 0; i < count; ++i) {
            // Each channel has its own first bit and step. With step 32 and first 16, frame 3
            // starts at bit 112, which is byte 14.
            const std::size_t bit = area.first + (offset + i) * static_cast<std::size_t>(area.step);
            std::memcpy(base + bit / 8, &frames[2 * i + channel], sizeof(std::int16_t));
        }
    }
}

// Hands as many of `count` frames to the PCM as it takes now. Returns the frames committed, 0 when
// the PCM needs nothing, or the negative error of the call that failed.
AlsaSignedFrames transfer(const AlsaLibrary& alsa, AlsaPcm* pcm, const std::int16_t* frames,
                          AlsaFrames count) {
    // An answer of 0 means there is no room now; a negative answer is an error such as -EPIPE
    // after an underrun.
    const AlsaSignedFrames avail = alsa.pcmAvailUpdate(pcm);
    if (avail <= 0) return avail;
    const AlsaChannelArea* areas = nullptr;
    AlsaFrames offset = 0;
    // Asks for no more than both sides have; pcmMmapBegin may cut granted further, for example at
    // the end of the ring buffer.
    AlsaFrames granted = std::min(static_cast<AlsaFrames>(avail), count);
    const int begun = alsa.pcmMmapBegin(pcm, &areas, &offset, &granted);
    if (begun < 0) return begun;
    if (granted == 0) return 0;
    copyToAreas(areas, offset, frames, granted);
    // The commit's result is what the worker adds to its sent count.
    return alsa.pcmMmapCommit(pcm, offset, granted);
}

} // namespace

// Only the exact word selects Bluetooth; null or any other text does not.
bool bluetoothRequested(const char* output) { return output && std::strcmp(output, "bluetooth") == 0; }

// Null also counts, so an unset output variable means the internal codec.
bool internalCodecPreferred(const char* output) { return !output || std::strcmp(output, "internal") == 0; }

// Accepts only exactly 512, 1024 or 2048. Trailing text such as "512x", a parse failure or any
// other number gives 512.
int playbackBufferFrames(const char* text) {
    if (!text) return defaultBufferFrames;
    const char* end = text + std::strlen(text);
    int value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc{} || stop != end) return defaultBufferFrames;
    return value == 512 || value == 1024 || value == 2048 ? value : defaultBufferFrames;
}

// Needs exactly 17 characters: a colon at each index where i % 3 == 2 (2, 5, 8, ...) and a hex
// digit everywhere else.
bool validBluetoothAddress(const char* address) {
    if (!address || std::strlen(address) != 17) return false;
    for (int i = 0; i < 17; ++i) {
        const bool separator = i % 3 == 2;
        if (separator ? address[i] != ':' : !isHexDigit(address[i])) return false;
    }
    return true;
}

// Defines a plug PCM under privatePcmName over the device at `address` with the a2dp profile, so
// pcmOpenLconf can open it by that name.
std::string privatePcmConfig(const char* address) {
    return std::string("pcm.zanto_a2dp { type plug slave.pcm { type bluealsa device \"") + address +
           "\" profile \"a2dp\" } }";
}

// Keeps any earlier value so the destructor can restore it; a variable that was absent is unset
// again.
EnvironmentOverride::EnvironmentOverride(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value, 1);
}

EnvironmentOverride::~EnvironmentOverride() {
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

// When Bluetooth is requested, it replaces the SDL route entirely.
bool openAudio(RenderFunction render) {
    const char* output = std::getenv("ZANTO_AUDIO_OUTPUT");
    if (bluetoothRequested(output)) return openBluetooth(std::getenv("ZANTO_BLUETOOTH_PCM"), render);
    const bool internal = internalCodecPreferred(output);
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = static_cast<Uint16>(playbackBufferFrames(std::getenv("ZANTO_BUFFER")));
    want.callback = render;
    SDL_AudioSpec have{};
    const char* driver = SDL_GetCurrentAudioDriver();
    // SDL's ALSA driver reads AUDIODEV when it opens; the codec is named only for this open. Other
    // drivers cannot be pointed at it, so with them the device is whatever the system routes to.
    const bool codecNamed = internal && driver && std::strcmp(driver, "alsa") == 0;
    {
        // The override lives only for this block, so AUDIODEV is restored right after the open.
        std::optional<EnvironmentOverride> codec;
        if (codecNamed) codec.emplace("AUDIODEV", internalCodecDevice);
        device = openPlaybackDevice(want, have);
    }
    // Stamped even when the open fails; the stall watch measures from this point.
    playbackOpened = SDL_GetTicks();
    if (device) {
        std::fprintf(stderr, "AUDIO %s %d Hz %d frames (%s)\n", driver ? driver : "unknown", have.freq,
                     static_cast<int>(have.samples), codecNamed ? "internal codec" : "system route");
        // Unpausing starts the callback.
        SDL_PauseAudioDevice(device, 0);
    } else {
        status = std::string("AUDIO ERROR: ") + SDL_GetError();
        std::fprintf(stderr, "%s\n", status.c_str());
    }
    return device != 0;
}

bool openBluetooth(const char* pcmName, RenderFunction render) {
    return openBluetoothFrom(alsaLibraryName, pcmName, render);
}

// On a missing function the library is unloaded here; after a failed loadAlsa there is no handle
// to unload.
bool openBluetoothFrom(const char* soname, const char* pcmName, RenderFunction render) {
    AlsaLibrary alsa;
    std::string error;
    if (!loadAlsa(alsa, soname, error)) {
        std::fprintf(stderr, "Bluetooth ALSA: %s\n", error.c_str());
        return false;
    }
    if (!hasRequiredAlsa(alsa)) {
        std::fputs("Bluetooth ALSA: missing PCM symbols\n", stderr);
        unloadAlsa(alsa);
        return false;
    }
    return startBluetooth(alsa, pcmName, render);
}

// Takes the library by value: on success this copy goes to the worker, which unloads it when it
// ends.
bool startBluetooth(AlsaLibrary alsa, const char* pcmName, RenderFunction render) {
    // A worker left from an earlier open would make the assignment below terminate the program.
    if (bluetoothWorker.joinable()) {
        bluetoothRunning = false;
        bluetoothWorker.join();
    }
    AlsaPcm* pcm = nullptr;
    AlsaConfig* config = nullptr;
    const char* name = privatePcmName;
    // The private definition is tried first; any failure there, including ENOSYS, falls back to
    // the named firmware PCM or the default one.
    int result = openPrivatePcm(alsa, pcm, config);
    if (result < 0) {
        std::fprintf(stderr, "Bluetooth private PCM: %s; trying firmware PCM\n", alsa.errorText(result));
        deleteConfig(alsa, config);
        name = pcmName ? pcmName : firmwarePcmName;
        result = openFirmwarePcm(alsa, pcm, name);
    }
    const bool opened = result >= 0;
    // Sets signed 16-bit interleaved mmap access, stereo at the program rate, with software
    // resampling and 120 ms latency.
    if (opened)
        result = alsa.pcmSetParams(pcm, alsaFormatS16Le, alsaAccessMmapInterleaved, 2, rate, 1,
                                   bluetoothLatencyMicros);
    // result covers both the open and the parameter call; the PCM is closed only if the open
    // itself succeeded.
    if (result < 0) {
        std::fprintf(stderr, "Bluetooth ALSA %s: %s\n", name, alsa.errorText(result));
        if (opened) alsa.pcmClose(pcm);
        deleteConfig(alsa, config);
        unloadAlsa(alsa);
        return false;
    }
    // The counter and flags are set before the thread starts, so the worker's first loop test sees
    // running as true.
    bluetoothBlocks = 0;
    bluetoothRunning = true;
    bluetoothOutput = true;
    bluetoothWorker = std::thread(runBluetoothWorker, BluetoothStream{alsa, pcm, config, render});
    std::fprintf(stderr, "AUDIO direct ALSA %s\n", name);
    return true;
}

// Keeps one 512-frame staging block and refills it only when it has been fully sent. Before the
// start it primes the PCM with silence and calls pcmStart once more than primeFrames frames are
// queued, or takes an already running PCM as started. After the start it renders under
// bluetoothLock unless paused. An underrun prepares the PCM and primes it again, up to
// maxUnderruns times; any other error, or a failed start or prepare, ends the loop.
void runBluetoothWorker(BluetoothStream stream) {
    const AlsaLibrary& alsa = stream.alsa;
    AlsaPcm* pcm = stream.pcm;
    std::array<std::int16_t, 2 * block> staging{};
    std::fprintf(stderr, "Bluetooth ALSA mmap: filling two blocks before start; state=%d\n",
                 alsa.pcmState(pcm));
    unsigned underruns = 0;
    unsigned primed = 0;
    bool started = false;
    AlsaFrames sent = block; // frames of the staging block already committed; block = needs a refill
    bool rendered = false;   // the staging block was filled after the start, so it counts when sent
    while (bluetoothRunning) {
        if (sent == block) {
            {
                std::lock_guard<std::recursive_mutex> hold(bluetoothLock);
                if (!started || bluetoothPaused)
                    staging.fill(0);
                else
                    stream.render(nullptr, reinterpret_cast<unsigned char*>(staging.data()), blockBytes);
            }
            // A block filled before the start is silence, so it is not counted in bluetoothBlocks
            // even once it is sent.
            rendered = started;
            sent = 0;
        }
        // Sends the rest of the block from frame `sent` on; a partial commit leaves the remainder
        // for the next pass.
        const AlsaSignedFrames r = transfer(alsa, pcm, staging.data() + 2 * sent, block - sent);
        if (r > 0) {
            sent += static_cast<AlsaFrames>(r);
            if (!started) {
                primed += static_cast<unsigned>(r);
                const AlsaState state = alsa.pcmState(pcm);
                // Two full 512-frame commits make primed 1024, which is past 1023, so the start
                // follows the second block.
                if (primed > primeFrames || state == alsaStateRunning) {
                    const int result = state == alsaStateRunning ? 0 : alsa.pcmStart(pcm);
                    std::fprintf(stderr, "Bluetooth ALSA start after %u frames: %d; state=%d\n", primed,
                                 result, alsa.pcmState(pcm));
                    if (result < 0) break;
                    started = true;
                }
            }
            // Only blocks that were rendered after the start and fully sent count as progress.
            if (sent == block && rendered) ++bluetoothBlocks;
        } else if (r == 0 || r == -EAGAIN) {
            // With no room yet, the worker sleeps 2 ms instead of spinning.
            std::this_thread::sleep_for(idleWait);
        } else if (r == -EPIPE && underruns < maxUnderruns) {
            ++underruns;
            std::fprintf(stderr, "Bluetooth ALSA underrun after %u primed frames; preparing again\n", primed);
            if (alsa.pcmPrepare(pcm) < 0) break;
            // Back to an unstarted, priming state with a fresh block; the partly sent block is
            // dropped.
            primed = 0;
            started = false;
            sent = block;
        } else {
            std::fprintf(stderr, "Bluetooth ALSA mmap transfer: %s; state=%d\n",
                         alsa.errorText(static_cast<int>(r)), alsa.pcmState(pcm));
            break;
        }
    }
    // Releases everything the stream owns on the way out, whatever ended the loop.
    alsa.pcmClose(pcm);
    deleteConfig(alsa, stream.config);
    unloadAlsa(stream.alsa);
}

// Polls every 20 ms until startBlocks blocks have been sent or timeoutMs has passed, then reports
// whether enough were sent.
bool waitForBluetoothStart(int timeoutMs) {
    const auto begin = std::chrono::steady_clock::now();
    const auto timeout = std::chrono::milliseconds(timeoutMs);
    while (bluetoothBlocks < startBlocks && std::chrono::steady_clock::now() - begin < timeout)
        std::this_thread::sleep_for(startWaitStep);
    return bluetoothBlocks >= startBlocks;
}

void failBluetoothStartup() {
    std::fputs("Bluetooth startup failed; requesting internal output\n", stderr);
    std::fflush(stderr);
    // _exit ends the process at once, without exit handlers or destructors, which is why stderr is
    // flushed explicitly first.
    _exit(bluetoothFailureStatus);
}

bool startAudioOutput(RenderFunction render) {
    const bool mandatory = bluetoothRequested(std::getenv("ZANTO_AUDIO_OUTPUT"));
    const bool opened = openAudio(render);
    // When Bluetooth is demanded, failing to open it or to send its first blocks in time ends the
    // process; other routes report only through the return value.
    if (mandatory && !(opened && waitForBluetoothStart())) failBluetoothStartup();
    return opened;
}

// Progress is the Bluetooth block count on that route, else the callback count, and any change
// clears an earlier stall report. A stall is reported once, when both the open and the last
// progress are at least stallMs ago: opened at 1000, progress at 4000, now 6500 reports.
void monitorPlayback(PlaybackWatch& watch, Uint32 now) {
    if (!device && !bluetoothOutput) return;
    const std::uint64_t count = bluetoothOutput ? bluetoothBlocks.load() : callbacks.load();
    if (count != watch.lastCount) {
        watch.lastCount = count;
        watch.lastProgress = now;
        if (watch.stallReported) {
            status = "AUDIO OUTPUT ACTIVE";
            watch.stallReported = false;
        }
    }
    if (now - playbackOpened >= stallMs && now - watch.lastProgress >= stallMs && !watch.stallReported) {
        watch.stallReported = true;
        status = "AUDIO STALLED - RESTART ZANTO TO RETRY";
        std::fprintf(stderr, "AUDIO stalled: entered=%lu completed=%lu; UI remains active\n",
                     static_cast<unsigned long>(callbackStarts.load()), static_cast<unsigned long>(count));
    }
}

void monitorPlayback() { monitorPlayback(playbackWatch, SDL_GetTicks()); }

void closePlaybackDevice() {
    if (device) SDL_CloseAudioDevice(device);
    device = 0;
}

void closeAudioOutput() {
    bluetoothRunning = false;
    // The join waits for the worker to close its PCM and unload the library before the output flag
    // is cleared.
    if (bluetoothWorker.joinable()) bluetoothWorker.join();
    bluetoothOutput = false;
    closePlaybackDevice();
}

// An open SDL device takes precedence over Bluetooth; with neither route open, the call does
// nothing.
void lockPlayback() {
    if (device)
        SDL_LockAudioDevice(device);
    else if (bluetoothOutput)
        bluetoothLock.lock();
}

void unlockPlayback() {
    if (device)
        SDL_UnlockAudioDevice(device);
    else if (bluetoothOutput)
        bluetoothLock.unlock();
}

void pausePlayback(bool pause) {
    // A pause renders nothing on purpose: the stall watch starts counting again at the resume.
    if (!pause) playbackWatch.lastProgress = SDL_GetTicks();
    if (device) {
        SDL_PauseAudioDevice(device, pause ? 1 : 0);
    } else if (bluetoothOutput) {
        // Under the worker's lock the flag changes only between refills, so each block is either
        // fully rendered or fully silent.
        std::lock_guard<std::recursive_mutex> hold(bluetoothLock);
        bluetoothPaused = pause;
    }
}
