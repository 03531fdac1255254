// The small part of libasound the Bluetooth route uses, loaded at run time with dlopen so that the
// program still starts (without Bluetooth) where the library is missing.
//
// Types and values are the library's public binary interface, declared here by hand because the
// program is built without ALSA's development files. Enumerations travel as int, as they do in C.
#pragma once

#include <cstddef>
#include <string>

struct AlsaPcm;    // a PCM handle; only the library looks inside
struct AlsaConfig; // a configuration tree; likewise opaque

using AlsaFrames = unsigned long; // unsigned frame count
using AlsaSignedFrames = long;    // frame count or negative errno
using AlsaState = int;            // the PCM state enumeration

// Where one channel lives in a memory-mapped buffer: sample i starts at bit first + i * step of addr.
struct AlsaChannelArea {
    void* addr;
    unsigned first;
    unsigned step;
};

constexpr int alsaStreamPlayback = 0;
constexpr int alsaNonBlock = 1;              // open mode flag
constexpr int alsaFormatS16Le = 2;           // signed 16-bit little-endian samples
constexpr int alsaAccessMmapInterleaved = 0; // frames interleaved in a memory-mapped buffer
constexpr AlsaState alsaStateRunning = 3;

constexpr const char* alsaLibraryName = "libasound.so.2";

// The library handle and the functions found in it; a missing function stays null.
struct AlsaLibrary {
    void* handle = nullptr;
    // Required.
    int (*pcmOpen)(AlsaPcm** pcm, const char* name, int stream, int mode) = nullptr;
    int (*pcmClose)(AlsaPcm* pcm) = nullptr;
    int (*pcmSetParams)(AlsaPcm* pcm, int format, int access, unsigned channels, unsigned rate,
                        int softResample, unsigned latencyMicros) = nullptr;
    AlsaSignedFrames (*pcmAvailUpdate)(AlsaPcm* pcm) = nullptr;
    int (*pcmMmapBegin)(AlsaPcm* pcm, const AlsaChannelArea** areas, AlsaFrames* offset,
                        AlsaFrames* frames) = nullptr;
    AlsaSignedFrames (*pcmMmapCommit)(AlsaPcm* pcm, AlsaFrames offset, AlsaFrames frames) = nullptr;
    int (*pcmPrepare)(AlsaPcm* pcm) = nullptr;
    int (*pcmStart)(AlsaPcm* pcm) = nullptr;
    AlsaState (*pcmState)(AlsaPcm* pcm) = nullptr;
    const char* (*errorText)(int error) = nullptr;
    // Optional: needed only for the program's private PCM definition.
    int (*configLoadString)(AlsaConfig** config, const char* text, std::size_t size) = nullptr;
    int (*configDelete)(AlsaConfig* config) = nullptr;
    int (*pcmOpenLconf)(AlsaPcm** pcm, const char* name, int stream, int mode, AlsaConfig* config) = nullptr;
};

// Loads the library by file name and looks up every function. On a loader failure returns false with
// the loader's message in `error`; missing functions are left null (see the two checks below).
bool loadAlsa(AlsaLibrary& alsa, const char* soname, std::string& error);

// Every function the route cannot do without was found.
bool hasRequiredAlsa(const AlsaLibrary& alsa);

// The three functions that open a PCM from a configuration of our own were found.
bool hasPrivatePcmAlsa(const AlsaLibrary& alsa);

// Closes the library (when one was loaded) and forgets every function.
void unloadAlsa(AlsaLibrary& alsa);
