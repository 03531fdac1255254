#include "shell/instrument.h"

#include "sequencer/drums.h"
#include "sequencer/transport.h"
#include "shell/tracks.h"

#include <vora/synth.h>

#include <algorithm>

namespace {
constexpr float outputLimit = 0.95f;
constexpr float clickLevel = 0.12f;
constexpr int clickHalfPeriod = 12; // frames: 2 kHz at 48 kHz
} // namespace

void Instrument::noteOn(int track, int note, float velocity, int channel) {
    if (track < 0 || track > 2) return;
    if (vora::Synth* engine = engines[static_cast<std::size_t>(track)])
        engine->noteOn(note, velocity, channel);
    if (track == 0 && sampleLayer) sampleLayer->start(note, velocity, channel, sampleSourceRate);
}

void Instrument::noteOff(int track, int note, int channel) {
    if (track < 0 || track > 2) return;
    if (vora::Synth* engine = engines[static_cast<std::size_t>(track)]) engine->noteOff(note, channel);
    if (track == 0 && sampleLayer) sampleLayer->release(note, channel);
}

void Instrument::renderChunk(float* stereo, int frames, bool transportPlaying, bool drumsHeard) {
    frames = std::clamp(frames, 0, chunkFrames);
    const std::size_t floats = static_cast<std::size_t>(frames) * 2;
    float layers[2][chunkFrames * 2];
    float drumMix[chunkFrames * 2];
    // Every engine renders every chunk, selected or not, so releases and effect tails go on.
    std::fill_n(stereo, floats, 0.0f);
    if (engines[0]) engines[0]->render(stereo, static_cast<std::size_t>(frames));
    for (std::size_t t = 0; t < 2; ++t) {
        std::fill_n(layers[t], floats, 0.0f);
        if (engines[t + 1]) engines[t + 1]->render(layers[t], static_cast<std::size_t>(frames));
    }
    std::fill_n(drumMix, floats, 0.0f);
    if (drumsHeard && drumEngine && drumPattern)
        drumEngine->render(drumMix, frames, *drumPattern, drumSamples);
    for (int i = 0; i < frames; ++i) {
        float z = sampleLayer ? sampleLayer->tick(sample.pcm, sample.frames, sampleGain) : 0.0f;
        if (clickFrames && *clickFrames > 0 && transportPlaying) {
            const int left = *clickFrames;
            const float level = clickLevel * static_cast<float>(left) / clickLength;
            z += (left / clickHalfPeriod) % 2 == 1 ? level : -level;
            --*clickFrames;
        } else if (clickFrames) {
            *clickFrames = 0;
        }
        const std::size_t l = static_cast<std::size_t>(i) * 2;
        float left = stereo[l] + z + layers[0][l] + layers[1][l] + drumMix[l];
        float right = stereo[l + 1] + z + layers[0][l + 1] + layers[1][l + 1] + drumMix[l + 1];
        if (tapeProcessor && tape) tapeProcessor->tick(left, right, *tape, sampleRate);
        if (extraProcessor && extraFx)
            extraProcessor->tick(left, right, *extraFx, static_cast<float>(sampleRate));
        stereo[l] = left;
        stereo[l + 1] = right;
    }
}

Instrument liveInstrument() {
    Instrument live;
    live.engines = {synth.get(), extraSynths[0].get(), extraSynths[1].get()};
    live.sampleLayer = &sampleLayer;
    live.sample = sharedSample();
    live.sampleSourceRate = sampleRate;
    live.sampleGain = sampleEnabled ? sampleLevel : 0.0f;
    live.drumEngine = &drumEngine;
    live.drumPattern = &drums;
    live.drumSamples = &drumSamples;
    live.clickFrames = &clickFrames;
    live.tapeProcessor = &tapeProcessor;
    live.tape = &tape;
    live.extraProcessor = &extraProcessor;
    live.extraFx = &extraFx;
    live.sampleRate = 48000;
    return live;
}

float clipOutput(float value) { return value == value ? std::clamp(value, -outputLimit, outputLimit) : 0.0f; }
