#include "shell/sample_layer.h"

#include "shell/tracks.h"

#include <algorithm>
#include <cmath>

SampleLayer sampleLayer;
std::array<SampleVoice, sampleVoiceCount>& samples = sampleLayer.voices;
std::array<bool, sampleChannelCount>& pedal = sampleLayer.pedal;
std::array<float, sampleChannelCount>& bends = sampleLayer.bends;
unsigned& nextVoice = sampleLayer.nextVoice;
float sampleLevel = 0.3f;
bool sampleEnabled = false;
unsigned sampleFrames = 0;
unsigned sampleRate = 48000;

namespace {

// 240 frames = 5 ms at 48 kHz: short fades that keep starts and sample ends from clicking.
constexpr double fadeFrames = 240;
constexpr float releaseFactor = 0.998f;
constexpr float silentEnvelope = 0.0001f;

bool validChannel(int channel) { return channel >= 0 && channel < sampleChannelCount; }

// The pitch ratio of a bend of +-2 semitones, remembered for the last bend asked.
struct BendRatio {
    float bend = 0;
    double ratio = 1; // exp2(0)

    double operator()(float b) {
        if (b != bend) {
            bend = b;
            ratio = std::exp2(b * 2.0 / 12.0);
        }
        return ratio;
    }
};

// The smaller of the fade in from the voice's start and the fade out toward the sample's end.
// Between the two the gain is exactly 1, which needs neither division: an age of fadeFrames
// gives 1, and more than fadeFrames + 1 advances left give at least 1 whatever the rounding.
double fadeGain(const SampleVoice& v, unsigned frames, double advance) {
    const double left = frames - v.pos;
    const bool fadingOut = advance > 0 && !(left >= (fadeFrames + 1) * advance);
    const double fadeOut = fadingOut ? std::min(left / advance / fadeFrames, 1.0) : 1.0;
    const double fadeIn = v.age < fadeFrames ? std::min(v.age / fadeFrames, 1.0) : 1.0;
    return std::min(fadeOut, fadeIn);
}

// Frames of sums[0, n) that voice v adds while past its fade-in, reading a frame with a frame
// after it and short of the fade-out, with a positive advance and a position not below 0 (the
// caller's to check): they need none of the per-frame tests for the voice's end, the fades or the
// sample's last frame. A held voice's envelope stays, so its product with the velocity is taken
// once. Stops at the first frame that needs the full treatment; returns the frames done.
template <bool releasing>
int calmFrames(SampleVoice& v, const float* pcm, unsigned frames, double advance, double fadeStart,
               float* sums, int n) {
    const double end = frames;
    const double last = end - 1; // a read position below it has its next frame
    double pos = v.pos;
    float envelope = v.envelope;
    if (!releasing && !(envelope >= silentEnvelope)) return 0;
    const float velocity = v.velocity;
    const float level = envelope * velocity;
    // One frame; false, with nothing done, where the release has come to its end.
    const auto frame = [&](int f) {
        if constexpr (releasing) {
            const float faded = envelope * releaseFactor;
            if (faded < silentEnvelope) return false; // the full frame frees the voice
            envelope = faded;
        }
        const unsigned i = static_cast<unsigned>(pos);
        const float a = pcm[i];
        const float sample = a + (pcm[i + 1] - a) * static_cast<float>(pos - i);
        sums[f] += (releasing ? envelope * velocity : level) * sample;
        pos += advance;
        return true;
    };
    int f = 0;
    // The frames certain to pass both tests below: after k advances the position is at most k
    // advances further plus k roundings, each under end x 2^-53, and the room is taken a few
    // roundings short. Those need no test.
    const double room = std::min(last, end - fadeStart) - pos - end * 0x1p-50;
    const double sure = std::floor(room / (advance + end * 0x1p-52));
    const int unchecked = sure > 0 ? static_cast<int>(std::min(sure, static_cast<double>(n))) : 0; // NaN: 0
    while (f < unchecked && frame(f)) ++f;
    if (f == unchecked) {
        while (f < n && pos < last && end - pos >= fadeStart && frame(f)) ++f;
    }
    v.pos = pos;
    v.envelope = envelope;
    return f;
}

} // namespace

void mixSampleVoices(std::array<SampleVoice, sampleVoiceCount>& voices,
                     const std::array<bool, sampleChannelCount>& pedal,
                     const std::array<float, sampleChannelCount>& bends, const float* pcm, unsigned frames,
                     float level, float* out, int count) {
    // Voice after voice: each adds to every frame in the same order as a frame-by-frame mix would,
    // and its channel's pedal and bend hold for the block (they change only between callbacks).
    float sums[sampleBlockFrames];
    for (int start = 0; start < count; start += sampleBlockFrames) {
        const int n = std::min(count - start, sampleBlockFrames);
        std::fill_n(sums, n, 0.0f);
        // The voices mostly share one channel's bend: its ratio is taken once for them.
        BendRatio ratio;
        for (SampleVoice& voice : voices) {
            if (voice.note < 0) continue;
            SampleVoice v = voice;
            const int ch = validChannel(v.channel) ? v.channel : 0;
            const bool releasing = !v.held && !pedal[static_cast<std::size_t>(ch)];
            const double bend = ratio(bends[static_cast<std::size_t>(ch)]);
            const double advance = v.step * bend;
            // Fewer advances than this left and the fade-out has begun (as fadeGain takes it).
            const double fadeStart = (fadeFrames + 1) * advance;
            for (int f = 0; f < n; ++f) {
                // Past the fade-in, with the position moving up from inside the sample, runs of
                // calm frames are taken at once.
                if (pcm && advance > 0 && v.age >= fadeFrames && v.pos >= 0) {
                    f += releasing ? calmFrames<true>(v, pcm, frames, advance, fadeStart, sums + f, n - f)
                                   : calmFrames<false>(v, pcm, frames, advance, fadeStart, sums + f, n - f);
                    if (f == n) break;
                }
                if (releasing) v.envelope *= releaseFactor;
                // A missing sample, a position past the end or a finished release frees the voice.
                if (!pcm || v.pos >= frames || v.envelope < silentEnvelope || !(v.pos >= 0)) {
                    v.note = -1;
                    break;
                }
                const unsigned i = static_cast<unsigned>(v.pos);
                const float next = pcm[std::min(i + 1, frames - 1)];
                const float sample = pcm[i] + (next - pcm[i]) * static_cast<float>(v.pos - i);
                float value = v.envelope * v.velocity * sample;
                // Between the fades the gain is exactly 1 and leaves the value as it is.
                if (v.age < fadeFrames || (advance > 0 && !(frames - v.pos >= fadeStart)))
                    value *= static_cast<float>(fadeGain(v, frames, advance));
                sums[f] += value;
                v.pos += advance;
                if (v.age < fadeFrames) ++v.age;
            }
            voice = v;
        }
        for (int f = 0; f < n; ++f) out[start + f] = level * sums[f];
    }
}

float mixSampleVoices(std::array<SampleVoice, sampleVoiceCount>& voices,
                      const std::array<bool, sampleChannelCount>& pedal,
                      const std::array<float, sampleChannelCount>& bends, const float* pcm, unsigned frames,
                      float level) {
    float out = 0;
    mixSampleVoices(voices, pedal, bends, pcm, frames, level, &out, 1);
    return out;
}

SharedSample sharedSample() {
    if (!bank) return {};
    const vora::GrainSample slot = bank->sample(0);
    return {slot.data, std::min(sampleFrames, slot.frames)};
}

float sampleTick() {
    const SharedSample sample = sharedSample();
    return sampleLayer.tick(sample.pcm, sample.frames, sampleEnabled ? sampleLevel : 0);
}

void SampleLayer::start(int note, float velocity, int channel, unsigned sourceRate) {
    if (!validChannel(channel)) return;
    SampleVoice& v = voices[nextVoice & (sampleVoiceCount - 1)];
    ++nextVoice;
    v = SampleVoice{};
    v.velocity = velocity;
    v.note = note;
    v.channel = channel;
    v.held = true;
    v.envelope = 1;
    // Note 60 plays the sample at its recorded pitch.
    v.step = std::exp2((note - 60) / 12.0) * sourceRate / 48000.0;
}

void SampleLayer::release(int note, int channel) {
    for (SampleVoice& v : voices)
        if (v.note == note && v.channel == channel) v.held = false;
}

void SampleLayer::resetChannel(int channel) {
    if (!validChannel(channel)) return;
    pedal[static_cast<std::size_t>(channel)] = false;
    bends[static_cast<std::size_t>(channel)] = 0;
    for (SampleVoice& v : voices)
        if (v.channel == channel) v = SampleVoice{};
}

void SampleLayer::reset() {
    voices.fill(SampleVoice{});
    pedal.fill(false);
    bends.fill(0);
}

void startSampleVoice(int note, float velocity, int channel) {
    sampleLayer.start(note, velocity, channel, sampleRate);
}

void releaseSampleVoices(int note, int channel) { sampleLayer.release(note, channel); }

void resetSampleChannel(int channel) { sampleLayer.resetChannel(channel); }

void resetSampleLayer() { sampleLayer.reset(); }
