#include "shell/sample_layer.h"

#include "shell/tracks.h"

#include <algorithm>
#include <cmath>

std::array<SampleVoice, sampleVoiceCount> samples;
float sampleLevel = 0.3f;
bool sampleEnabled = false;
unsigned sampleFrames = 0;
unsigned sampleRate = 48000;
std::array<bool, sampleChannelCount> pedal{};
std::array<float, sampleChannelCount> bends{};
unsigned nextVoice = 0;

namespace {

// 240 frames = 5 ms at 48 kHz: short fades that keep starts and sample ends from clicking.
constexpr double fadeFrames = 240;
constexpr float releaseFactor = 0.998f;
constexpr float silentEnvelope = 0.0001f;

bool validChannel(int channel) { return channel >= 0 && channel < sampleChannelCount; }

} // namespace

float mixSampleVoices(std::array<SampleVoice, sampleVoiceCount>& voices,
                      const std::array<bool, sampleChannelCount>& pedal,
                      const std::array<float, sampleChannelCount>& bends, const float* pcm, unsigned frames,
                      float level) {
    float sum = 0;
    for (SampleVoice& v : voices) {
        if (v.note < 0) continue;
        const int ch = validChannel(v.channel) ? v.channel : 0;
        if (!v.held && !pedal[ch]) v.envelope *= releaseFactor;
        // A missing sample, a position past the end or a finished release frees the voice.
        if (!pcm || v.pos >= frames || v.envelope < silentEnvelope || !(v.pos >= 0)) {
            v.note = -1;
            continue;
        }
        const double bend = std::exp2(bends[ch] * 2.0 / 12.0);
        const unsigned i = static_cast<unsigned>(v.pos);
        const float next = pcm[std::min(i + 1, frames - 1)];
        const float sample = pcm[i] + (next - pcm[i]) * static_cast<float>(v.pos - i);
        const double advance = v.step * bend;
        const double fadeOut = advance > 0 ? std::min((frames - v.pos) / advance / fadeFrames, 1.0) : 1.0;
        const double fadeIn = std::min(v.age / fadeFrames, 1.0);
        const float gain = static_cast<float>(std::min(fadeOut, fadeIn));
        sum += v.envelope * v.velocity * sample * gain;
        v.pos += advance;
        if (v.age < fadeFrames) ++v.age;
    }
    return level * sum;
}

float sampleTick() {
    const float* pcm = nullptr;
    unsigned frames = 0;
    if (bank) {
        const vora::GrainSample slot = bank->sample(0);
        pcm = slot.data;
        frames = std::min(sampleFrames, slot.frames);
    }
    return mixSampleVoices(samples, pedal, bends, pcm, frames, sampleEnabled ? sampleLevel : 0);
}

void startSampleVoice(int note, float velocity, int channel) {
    if (!validChannel(channel)) return;
    SampleVoice& v = samples[nextVoice & (sampleVoiceCount - 1)];
    ++nextVoice;
    v = SampleVoice{};
    v.velocity = velocity;
    v.note = note;
    v.channel = channel;
    v.held = true;
    v.envelope = 1;
    // Note 60 plays the sample at its recorded pitch.
    v.step = std::exp2((note - 60) / 12.0) * sampleRate / 48000.0;
}

void releaseSampleVoices(int note, int channel) {
    for (SampleVoice& v : samples)
        if (v.note == note && v.channel == channel) v.held = false;
}

void resetSampleChannel(int channel) {
    if (!validChannel(channel)) return;
    pedal[channel] = false;
    bends[channel] = 0;
    for (SampleVoice& v : samples)
        if (v.channel == channel) v = SampleVoice{};
}

void resetSampleLayer() {
    samples.fill(SampleVoice{});
    pedal.fill(false);
    bends.fill(0);
}
