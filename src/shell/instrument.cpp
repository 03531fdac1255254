/*
 * Renders the instrument one chunk at a time. renderChunk clears the output and lets track 0
 * render straight into it, while tracks 1 and 2 and the drums render into their own buffers. It
 * then sums them through the mixer strips, adds the sample layer and the click to track 0, and
 * runs the tape and extra processors in place. A preview chunk takes a separate path. Every piece
 * of state is reached through the view's pointers, so liveInstrument aims them at the program's
 * globals and another view can aim them at copies.
 */
#include "shell/instrument.h"

#include "sequencer/drums.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/tracks.h"

#include <vora/synth.h>

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {
constexpr float outputLimit = 0.95f;
constexpr float clickLevel = 0.12f;
constexpr int clickHalfPeriod = 12; // frames: 2 kHz at 48 kHz
constexpr float xyGlideSeconds = 0.018f;
} // namespace

void Instrument::noteOn(int track, int note, float velocity, int channel) {
    // Tracks outside 0..2 are dropped here, which keeps the engines index in bounds.
    if (track < 0 || track > 2) return;
    if (vora::Synth* engine = engines[static_cast<std::size_t>(track)])
        engine->noteOn(note, velocity, channel);
    // Only track 0's notes start the sample layer, pitched against sampleSourceRate.
    if (track == 0 && sampleLayer) sampleLayer->start(note, velocity, channel, sampleSourceRate);
}

void Instrument::noteOff(int track, int note, int channel) {
    if (track < 0 || track > 2) return;
    if (vora::Synth* engine = engines[static_cast<std::size_t>(track)]) engine->noteOff(note, channel);
    if (track == 0 && sampleLayer) sampleLayer->release(note, channel);
}

float Instrument::clickTick(bool transportPlaying) {
    if (!clickFrames) return 0;
    // Stopping the transport cancels the rest of the click rather than pausing it.
    if (*clickFrames <= 0 || !transportPlaying) {
        *clickFrames = 0;
        return 0;
    }
    // The post-decrement makes `left` run 720, 719, …, 1 over one click.
    const int left = (*clickFrames)--;
    const float level = clickLevel * static_cast<float>(left) / clickLength;
    // The sign flips every 12 frames, so the wave has a 24-frame period. For example, left 720
    // gives 720/12 = 60, which is even, so the output is -0.12; left 12 gives 1, which is odd, so
    // the output is +0.002.
    return (left / clickHalfPeriod) % 2 == 1 ? level : -level;
}

// The sound preview replaces the whole mix: the tracks, drums and master chain hold still while
// it plays. The sample voices go on so that they stay in step with their notes.
void Instrument::renderPreview(float* stereo, int frames, bool transportPlaying) {
    std::fill_n(stereo, static_cast<std::size_t>(frames) * 2, 0.0f);
    if (previewEngine) previewEngine->render(stereo, static_cast<std::size_t>(frames));
    // The sample voices advance; their sound is not heard.
    float samples[chunkFrames];
    // Rendering into a scratch buffer that is then discarded keeps the layer's voices in step
    // without being heard.
    if (sampleLayer) sampleLayer->render(samples, frames, sample.pcm, sample.frames, sampleGain);
    for (int i = 0; i < frames; ++i) {
        const float z = clickTick(transportPlaying);
        const std::size_t l = static_cast<std::size_t>(i) * 2;
        stereo[l] += z;
        stereo[l + 1] += z;
    }
    // The preview tape runs only when both its processor and its settings are set.
    if (previewTape && previewTapeSettings)
        previewTape->process(stereo, frames, *previewTapeSettings, sampleRate);
}

// The pad's gains glide toward their targets over 18 ms, in steps of whole chunks.
void Instrument::glideXYGains(const std::array<float, 4>& targets, int frames) {
    if (!xyGains) return;
    // With 512 frames at 48000 Hz, blend = 512 / 864 ≈ 0.59 of the remaining distance. Any step of
    // 864 frames or more reaches the targets at once.
    const float blend =
        std::min(static_cast<float>(frames) / (xyGlideSeconds * static_cast<float>(sampleRate)), 1.0f);
    std::array<float, 4>& gains = *xyGains;
    for (std::size_t i = 0; i < gains.size(); ++i) gains[i] += (targets[i] - gains[i]) * blend;
    // Each engine gets its own corner gain plus the shared gains[3]. gains[0] also scales the
    // sample layer in renderChunk.
    for (std::size_t t = 0; t < engines.size(); ++t)
        if (engines[t]) engines[t]->setSourceMix(gains[t], gains[3]);
}

void Instrument::renderChunk(float* stereo, int frames, ChunkMode mode) {
    // The clamp keeps every stack buffer below within chunkFrames; a frame count of 0 or less
    // renders nothing.
    frames = std::clamp(frames, 0, chunkFrames);
    if (mode.preview) {
        renderPreview(stereo, frames, mode.transportPlaying);
        return;
    }
    const std::size_t floats = static_cast<std::size_t>(frames) * 2;
    float layers[2][chunkFrames * 2];
    float drumMix[chunkFrames * 2];
    // Every engine renders every chunk, selected or not, so releases and effect tails go on.
    std::fill_n(stereo, floats, 0.0f);
    // Track 0 renders into the output itself, so the sample layer and the click can join it before
    // its strip gain applies.
    if (engines[0]) engines[0]->render(stereo, static_cast<std::size_t>(frames));
    for (std::size_t t = 0; t < 2; ++t) {
        std::fill_n(layers[t], floats, 0.0f);
        if (engines[t + 1]) engines[t + 1]->render(layers[t], static_cast<std::size_t>(frames));
    }
    std::fill_n(drumMix, floats, 0.0f);
    // Without mode.drums the drum voices are not advanced this chunk, and drumMix stays silent.
    if (mode.drums && drumEngine) drumEngine->render(drumMix, frames, *mode.drums, mode.drumSamples);
    // The strips' gains hold for the whole chunk: the main thread changes them only between chunks.
    std::array<std::array<float, 2>, songTracks> strip;
    for (int t = 0; t < songTracks; ++t)
        strip[static_cast<std::size_t>(t)] = mixer ? mixer->stripGains(t) : std::array<float, 2>{1, 1};
    const float sampleGainXY = xyGains ? (*xyGains)[0] : 1.0f;
    float samples[chunkFrames];
    if (sampleLayer) sampleLayer->render(samples, frames, sample.pcm, sample.frames, sampleGain);
    for (int i = 0; i < frames; ++i) {
        float z = sampleLayer ? samples[i] * sampleGainXY : 0.0f;
        z += clickTick(mode.transportPlaying);
        const std::size_t l = static_cast<std::size_t>(i) * 2;
        // Strips 0 to 2 scale the three tracks and strip 3 scales the drums, each channel
        // separately.
        float left = (stereo[l] + z) * strip[0][0] + layers[0][l] * strip[1][0] + layers[1][l] * strip[2][0] +
                     drumMix[l] * strip[3][0];
        float right = (stereo[l + 1] + z) * strip[0][1] + layers[0][l + 1] * strip[1][1] +
                      layers[1][l + 1] * strip[2][1] + drumMix[l + 1] * strip[3][1];
        stereo[l] = left;
        stereo[l + 1] = right;
    }
    // Each processor's state is its own, so running them one after the other over the chunk
    // gives every frame what running both frame by frame would.
    if (tapeProcessor && tape) tapeProcessor->process(stereo, frames, *tape, sampleRate);
    if (extraProcessor && extraFx)
        extraProcessor->process(stereo, frames, *extraFx, static_cast<float>(sampleRate));
}

Instrument liveInstrument() {
    Instrument live;
    live.engines = {synth.get(), extraSynths[0].get(), extraSynths[1].get()};
    live.sampleLayer = &sampleLayer;
    live.sample = sharedSample();
    live.sampleSourceRate = sampleRate;
    // A disabled layer still advances its voices, but at gain 0.
    live.sampleGain = sampleEnabled ? sampleLevel : 0.0f;
    live.drumEngine = &drumEngine;
    live.drumPattern = &drums;
    live.drumSamples = &drumSamples;
    live.mixer = &trackMixer;
    live.xyGains = &xyGains;
    live.clickFrames = &clickFrames;
    live.tapeProcessor = &tapeProcessor;
    live.tape = &tape;
    live.extraProcessor = &extraProcessor;
    live.extraFx = &extraFx;
    live.previewEngine = presetPreview.get();
    live.previewTape = &presetPreviewTape;
    live.previewTapeSettings = &previewTapeSettings;
    // The render rate is fixed at 48000, while sampleSourceRate follows the global sampleRate.
    live.sampleRate = 48000;
    return live;
}

// A NaN is the only value unequal to itself, so it becomes 0. Any other value is clamped, for
// example 1.3 becomes 0.95.
float clipOutput(float value) { return value == value ? std::clamp(value, -outputLimit, outputLimit) : 0.0f; }

FlushDenormals::FlushDenormals() {
#if defined(__aarch64__)
    asm volatile("mrs %0, fpcr" : "=r"(saved_));
    asm volatile("msr fpcr, %0" : : "r"(saved_ | (1ull << 24))); // FZ
#elif defined(__x86_64__) || defined(__i386__)
    saved_ = _mm_getcsr();
    _mm_setcsr(static_cast<unsigned>(saved_) | 0x8040); // flush-to-zero and denormals-are-zero
#endif
}

FlushDenormals::~FlushDenormals() {
#if defined(__aarch64__)
    // The whole saved register comes back, so any other mode bits changed in between are reverted
    // too.
    asm volatile("msr fpcr, %0" : : "r"(saved_));
#elif defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(static_cast<unsigned>(saved_));
#endif
}
