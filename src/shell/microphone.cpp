#include "shell/microphone.h"

#include "files/noise_recording.h"
#include "files/sound_assets.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/audio_output.h"
#include "shell/midi.h"
#include "shell/sample_layer.h"

#include <vora/granular_bank.h>
#include <vora/synth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

SDL_AudioDeviceID captureDevice = 0;
std::vector<float> recording(recordingCapacity);
std::atomic<std::uint32_t> recordedFrames{0};
Uint32 captureStarted = 0;
int captureRate = 48000;
int captureChannels = 1;
bool restorePlayback = false;
bool recordForNoise = false;

static_assert(recordingCapacity == vora::GranularBank::capacity, "a take must fit one bank slot");

namespace {

constexpr int captureRates[] = {48000, 44100, 32000, 16000};
constexpr Uint16 captureBufferFrames = 512;
// The handheld's internal codec; SDL names its capture device after the card.
constexpr const char* preferredDeviceWord = "audiocodec";
// A device that delivers its frames late still gets its full take before the watch stops it.
constexpr Uint32 lateFramesMs = 2000;
constexpr float layerLevelAfterTake = 0.3f;

// The first capture device whose name contains the codec's word; empty when there is none.
std::string preferredCaptureDevice() {
    const int count = SDL_GetNumAudioDevices(SDL_TRUE);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, SDL_TRUE);
        if (name && std::strstr(name, preferredDeviceWord)) return name;
    }
    return {};
}

// The eight formats on one device, each exactly as asked: a device that would only take another
// format gets its chance with the next one rather than through SDL's converter.
SDL_AudioDeviceID tryFormats(CaptureOpen open, const char* name, SDL_AudioSpec& have) {
    SDL_AudioSpec want{};
    want.format = AUDIO_S16LSB;
    want.samples = captureBufferFrames;
    want.callback = captureAudio;
    for (int rateTried : captureRates) {
        for (int channels = 1; channels <= 2; ++channels) {
            want.freq = rateTried;
            want.channels = static_cast<Uint8>(channels);
            if (SDL_AudioDeviceID id = open(name, want, have)) return id;
            std::fprintf(stderr, "MIC attempt %s %d Hz %d ch: %s\n", name ? name : "default", rateTried,
                         channels, SDL_GetError());
        }
    }
    return 0;
}

// The preferred device first, then the default device.
SDL_AudioDeviceID tryDevices(CaptureOpen open, const std::string& preferred, SDL_AudioSpec& have) {
    if (!preferred.empty())
        if (SDL_AudioDeviceID id = tryFormats(open, preferred.c_str(), have)) return id;
    return tryFormats(open, nullptr, have);
}

void beginTake(SDL_AudioDeviceID id, const SDL_AudioSpec& have, const std::string& preferred) {
    // Notes held into the take would play on under it, or stop half-way when it is installed.
    lockPlayback();
    panic();
    unlockPlayback();
    captureDevice = id;
    captureRate = have.freq;
    captureChannels = have.channels;
    std::fprintf(stderr, "MIC negotiated %d Hz %d channels\n", captureRate, captureChannels);
    captureStarted = SDL_GetTicks();
    status = "RECORDING MIC - A OR B TO STOP";
    std::fprintf(stderr, "MIC recording from %s\n", preferred.empty() ? "default input" : preferred.c_str());
    SDL_PauseAudioDevice(id, 0);
}

float takePeak(unsigned frames) {
    float peak = 0;
    for (unsigned i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(recording[i]));
    return peak;
}

void installSampleTake(unsigned frames, float peak) {
    lockPlayback();
    panic();
    installSharedSample(std::span<const float>(recording.data(), frames), static_cast<unsigned>(captureRate));
    sampleEnabled = true;
    // A layer turned all the way down would hide the take that was just recorded for it.
    if (sampleLevel <= 0) sampleLevel = layerLevelAfterTake;
    unlockPlayback();
    waveformDirty = true;
    clearRecordedFileLink();
    std::fprintf(stderr, "MIC captured %u frames at %d Hz, peak %.4f\n", frames, captureRate,
                 static_cast<double>(peak));
    status = "MIC SAMPLE READY - Y OR MIDI TO PLAY";
}

void installNoiseTake(unsigned frames) {
    const std::string name = saveNoiseRecording(frames);
    if (name.empty() || !loadAsset(name, noiseAssetTarget, vora::OscSource::Off))
        status = "NOISE MIC WAV SAVE / LOAD FAILED";
}

} // namespace

SDL_AudioDeviceID openCaptureDevice(const char* name, const SDL_AudioSpec& want, SDL_AudioSpec& have) {
    return SDL_OpenAudioDevice(name, SDL_TRUE, &want, &have, 0);
}

void startRecording(CaptureOpen open) {
    recordedFrames = 0;
    const std::string preferred = preferredCaptureDevice();
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = tryDevices(open, preferred, have);
    // Some codecs cannot capture while their playback side is open.
    if (!id && device) {
        std::fputs("MIC retry with playback device closed\n", stderr);
        closePlaybackDevice();
        restorePlayback = true;
        id = tryDevices(open, preferred, have);
    }
    if (id) {
        beginTake(id, have, preferred);
        return;
    }
    std::fprintf(stderr, "MIC open failed: %s\n", SDL_GetError());
    if (restorePlayback) {
        restorePlayback = false;
        openAudio();
    }
    status = "MIC OPEN FAILED - SEE LOG.TXT";
}

void captureAudio(void*, unsigned char* stream, int length) {
    const int channels = captureChannels;
    const auto frames = static_cast<unsigned>(length / (2 * channels));
    const std::uint32_t start = recordedFrames.load(std::memory_order_relaxed);
    const unsigned n = std::min(frames, recordingCapacity - start);
    const float scale = 1.0f / (static_cast<float>(channels) * 32768.0f);
    for (unsigned i = 0; i < n; ++i) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) {
            std::int16_t sample;
            std::memcpy(&sample,
                        stream + 2 * (i * static_cast<unsigned>(channels) + static_cast<unsigned>(c)),
                        sizeof sample);
            sum += sample;
        }
        recording[start + i] = static_cast<float>(sum) * scale;
    }
    // Published after the samples, so that a reader that sees the count also sees them.
    recordedFrames.store(start + n, std::memory_order_release);
}

void stopRecording(bool keep) {
    if (!captureDevice) return;
    SDL_CloseAudioDevice(captureDevice);
    captureDevice = 0;
    const unsigned frames = recordedFrames.load(std::memory_order_acquire);
    if (restorePlayback) {
        restorePlayback = false;
        if (running) openAudio();
    }
    if (!keep || frames < 2) {
        status = keep ? "NO MIC DATA - PREVIOUS SAMPLE KEPT" : "RECORDING CANCELLED";
        std::fprintf(stderr, "MIC capture discarded: %u frames\n", frames);
        return;
    }
    const float peak = takePeak(frames);
    if (peak == 0) {
        status = "MIC SILENT - PREVIOUS SAMPLE KEPT";
        std::fprintf(stderr, "MIC capture silent: %u frames\n", frames);
        return;
    }
    if (recordForNoise)
        installNoiseTake(frames);
    else
        installSampleTake(frames, peak);
}

std::string saveNoiseRecording(unsigned frames) {
    return writeNoiseRecording(recording.data(), std::min(frames, recordingCapacity), captureRate);
}

void clearRecordedFileLink() { activeFiles[sharedSampleSlot].clear(); }

Uint32 recordingTimeLimitMs(int rate) {
    if (rate <= 0) return lateFramesMs;
    return recordingCapacity * 1000u / static_cast<Uint32>(rate) + lateFramesMs;
}

void watchRecording(Uint32 now) {
    if (!captureDevice) return;
    if (recordedFrames.load() >= recordingCapacity ||
        now - captureStarted >= recordingTimeLimitMs(captureRate))
        stopRecording(true);
}

void captureDeviceRemoved(SDL_AudioDeviceID which) {
    if (!captureDevice || which != captureDevice) return;
    stopRecording(false);
    status = "MIC DISCONNECTED - PREVIOUS SAMPLE KEPT";
}
