// The sample layer: eight voices that replay the shared sample (bank slot 0) pitched by MIDI note.
#pragma once

#include <array>

struct SampleVoice {
    double pos = 0;     // read position in frames
    double step = 1;    // frames per output frame before pitch bend
    float velocity = 0; // 0..1
    float envelope = 0; // release envelope, 1 while held
    int note = -1;      // -1: voice free
    int channel = 0;    // index into `pedal` and `bends`
    bool held = false;
    unsigned age = 0; // frames since start, counted up to the end of the fade-in
};

constexpr int sampleVoiceCount = 8;
constexpr int sampleChannelCount = 19; // live MIDI 0..15 and the program's own channels 16..18

// One mono frame of the sample layer from `pcm` (`frames` long), scaled by `level`.
float mixSampleVoices(std::array<SampleVoice, sampleVoiceCount>& voices,
                      const std::array<bool, sampleChannelCount>& pedal,
                      const std::array<float, sampleChannelCount>& bends, const float* pcm, unsigned frames,
                      float level);
// `count` such frames into `out`, as many calls of the above would give them.
constexpr int sampleBlockFrames = 128;
void mixSampleVoices(std::array<SampleVoice, sampleVoiceCount>& voices,
                     const std::array<bool, sampleChannelCount>& pedal,
                     const std::array<float, sampleChannelCount>& bends, const float* pcm, unsigned frames,
                     float level, float* out, int count);

// The voices with their pedal and bend state, as a value: live playback has one, an offline
// render its own copy.
struct SampleLayer {
    std::array<SampleVoice, sampleVoiceCount> voices{};
    std::array<bool, sampleChannelCount> pedal{};
    std::array<float, sampleChannelCount> bends{};
    unsigned nextVoice = 0; // round-robin voice counter

    // Starts the next voice round-robin; `sourceRate` is the sample's own rate. A channel
    // outside 0..18 is ignored.
    void start(int note, float velocity, int channel, unsigned sourceRate);
    void release(int note, int channel);
    void resetChannel(int channel);
    void reset();
    float tick(const float* pcm, unsigned frames, float level) {
        return mixSampleVoices(voices, pedal, bends, pcm, frames, level);
    }
    void render(float* out, int count, const float* pcm, unsigned frames, float level) {
        mixSampleVoices(voices, pedal, bends, pcm, frames, level, out, count);
    }
};

// The shared sample the layer plays: bank slot 0 as far as `sampleFrames` reaches.
struct SharedSample {
    const float* pcm = nullptr;
    unsigned frames = 0;
};
SharedSample sharedSample();

extern SampleLayer sampleLayer; // the live layer
extern std::array<SampleVoice, sampleVoiceCount>& samples;
extern std::array<bool, sampleChannelCount>& pedal;
extern std::array<float, sampleChannelCount>& bends;
extern unsigned& nextVoice;
extern float sampleLevel;
extern bool sampleEnabled;
extern unsigned sampleFrames; // length of bank slot 0
extern unsigned sampleRate;   // rate of the loaded sample

// The next frame of the live layer from the shared sample; silent while the layer is off.
float sampleTick();

// Starts the next voice round-robin for a note; `channel` outside 0..18 is ignored.
void startSampleVoice(int note, float velocity, int channel);
// Lets every voice of this note and channel go into its release.
void releaseSampleVoices(int note, int channel);
// Silences the channel's voices at once and forgets its pedal and bend.
void resetSampleChannel(int channel);
// Silences every voice and clears all pedals and bends.
void resetSampleLayer();
