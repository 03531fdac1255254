// One sounding note of a Synth and the fade-out tail that lets a re-used voice slot switch
// without a click. Plain records; the engine (engine/src/synth_core.h) plays them.
#pragma once

#include <vora/dsp.h>
#include <vora/hybrid_oscillator.h>
#include <vora/noise.h>
#include <vora/synth.h>

#include <array>
#include <cstdint>
#include <limits>

namespace vora {

// A default voice is silent: envelopes idle, no note, noise and grain generators at their seeds,
// oscillator states not yet initialized (the first rendered sample sets their start phases).
struct Voice {
    std::array<HybridOscState, 3> hybrid{};
    Oscillator a;      // classic oscillator 1
    Oscillator b;      // classic oscillator 2
    Oscillator synced; // oscillator 2 at twice the rate, hard-synced to oscillator 1
    Oscillator sub;    // square one octave down
    Filter filter;     // left, or mono
    Filter filterRight;
    float stereoSide = 0; // side signal of the last rendered sample
    Envelope amp;
    Envelope env; // filter envelope
    Envelope noiseEnv;
    NoiseState noise;
    int note = -1;
    int channel = 0;
    bool held = false; // key still down
    float velocity = 0;
    float frequency = 0; // Hz; glides toward targetFrequency in Mono and Legato
    float targetFrequency = 0;
    double glidePosition = 0; // the glide in full precision; `frequency` is its float value
    // Smoothed copies of the channel's controllers.
    float bend = 0;
    float wheel = 0;
    float pressure = 0;
    // Classic FM phases and the modulator's last output (its feedback).
    float fmCarrier = 0;
    float fmModulator = 0;
    float fmLast = 0;
    float wtPhase = 0;     // classic wavetable phase
    std::uint64_t age = 0; // note stamp: larger is newer

    // Results of the per-sample exponentials and of the filter coefficients, kept while their
    // inputs stay put (a held note whose bend, pitch routes and filter envelope rest recomputes
    // nothing). NaN inputs match nothing, so the first sample computes them.
    float pitchExponent = std::numeric_limits<float>::quiet_NaN();
    float pitchRatio = 1;
    std::array<float, 3> oscillatorExponent{std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::quiet_NaN()};
    std::array<float, 3> oscillatorRatio{1, 1, 1};
    float cutoffExponent = std::numeric_limits<float>::quiet_NaN();
    float cutoffBase = 0;
    float cutoffResonance = 0;
    Filter::Coefficients coefficients;
};

// The tail of a voice slot: the voice that was there before, fading out over the engine's
// fade length while the slot's new voice fades in. `correction` is the offset that makes the
// slot's output continuous at the switch; it fades away with the tail.
struct Transition {
    Voice tail;
    unsigned remaining = 0; // samples left of the fade; 0 = none
    float last = 0;         // the slot's output and side of the previous sample
    float lastSide = 0;
    float correction = 0;
    float correctionSide = 0;
    bool anchorPending = false; // the correction is still to be taken
};

} // namespace vora
