// The whole instrument as one value-type view: the three track engines, the sample layer, the
// drums, the count-in click and the master chain. The audio callback renders through a view of the live
// state; an offline render builds a view of private copies and runs the very same code, so the
// two agree sample for sample.
#pragma once

#include "sequencer/drum_engine.h"
#include "sequencer/song.h"
#include "shell/extra_fx.h"
#include "shell/sample_layer.h"

#include <array>
#include <cstdint>

namespace vora {
class Synth;
}

// Frames of one count-in click: a 2 kHz square decaying over 15 ms.
constexpr int clickLength = 720;
// The largest chunk the instrument renders at once.
constexpr int chunkFrames = 512;

// What a chunk plays besides the tracks.
struct ChunkMode {
    bool transportPlaying = false; // the count-in click sounds only then
    bool preview = false;          // the sound preview: the preview engine alone, through its own tape
    // The drum pattern whose sound settings the ringing drum voices play with, and its samples;
    // null while no drums are heard (an audition, a silent song bar).
    const DrumPattern* drums = nullptr;
    const DrumSamples* drumSamples = nullptr;
};

struct Instrument {
    std::array<vora::Synth*, 3> engines{};    // tracks 0..2; a null engine is silent
    SampleLayer* sampleLayer = nullptr;       // follows track 0's notes
    SharedSample sample;                      // what the sample layer plays
    unsigned sampleSourceRate = 48000;        // the sample's own rate
    float sampleGain = 0;                     // 0 while the layer is off
    DrumEngine* drumEngine = nullptr;         // the drum voices
    const DrumPattern* drumPattern = nullptr; // the live drums, which play where the song has none
    const DrumSamples* drumSamples = nullptr;
    const SongMixer* mixer = nullptr;        // the four strips; null: all at unity
    std::array<float, 4>* xyGains = nullptr; // the pad's smoothed corner gains; null: all 1
    int* clickFrames = nullptr;              // click frames still to sound
    TapeProcessor* tapeProcessor = nullptr;
    const TapeSettings* tape = nullptr;
    ExtraProcessor* extraProcessor = nullptr;
    const ExtraEffects* extraFx = nullptr;
    vora::Synth* previewEngine = nullptr; // the sound browser's preview
    TapeProcessor* previewTape = nullptr;
    const TapeSettings* previewTapeSettings = nullptr;
    int sampleRate = 48000;

    // A note of one of the program's own sources on a track; track 0's notes also play the
    // sample layer. `velocity` is 0..1.
    void noteOn(int track, int note, float velocity, int channel);
    void noteOff(int track, int note, int channel);

    // Renders 1..chunkFrames frames of interleaved stereo into `stereo`: every track, the sample
    // layer, the click (only while the transport plays), the drums (when heard) and the master
    // chain; in a preview chunk the preview engine and the click through the preview's tape.
    // Not clipped.
    void renderChunk(float* stereo, int frames, ChunkMode mode);

    // Moves the pad's corner gains toward `targets` by the share of an 18 ms glide that `frames`
    // make, and hands them to the engines. The sequencer calls it once per tick while the
    // transport runs, so the gains step on the same frames however the audio is cut into chunks.
    void glideXYGains(const std::array<float, 4>& targets, int frames);

  private:
    float clickTick(bool transportPlaying);
    void renderPreview(float* stereo, int frames, bool transportPlaying);
};

// The view of the program's live state that the audio callback renders.
Instrument liveInstrument();

// The output stage: +-0.95, and silence for a NaN, which would pass a plain clamp.
float clipOutput(float value);

// While it lives, the thread flushes denormal numbers to zero. Denormals in decaying filters and
// reverbs cost a hundred times a normal multiply on many cores, and flushing them changes the
// smallest values: the audio callback and an offline render both run under one, so that they
// agree to the bit. The thread's previous mode comes back at the end.
class FlushDenormals {
  public:
    FlushDenormals();
    ~FlushDenormals();
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

  private:
    std::uint64_t saved_ = 0;
};
