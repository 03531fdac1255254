// The hybrid voice: oscillators A, B and C, each cross-fading between its sources by weight
// (so a source change glides over the preset ramp), with drift, start phases, hard sync to A,
// ring modulation by A, stereo spread and the sub-oscillator.
#include "synth_core.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vora {
namespace {

constexpr auto target(ModTarget t) { return static_cast<std::size_t>(t); }

float limit(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

// The fixed pans of the spread: sin(2.399963 (age mod 101) + 1.7 n) for each age residue and
// oscillator n. Built once at start-up, so the audio thread only reads it.
const std::array<float, 303> notePans = [] {
    std::array<float, 303> pans{};
    for (unsigned k = 0; k < 101; ++k) {
        for (unsigned n = 0; n < 3; ++n) {
            pans[3 * k + n] = std::sin(2.399963f * static_cast<float>(k) + 1.7f * static_cast<float>(n));
        }
    }
    return pans;
}();

// Below this a source's cross-fade weight counts as silent.
constexpr float audibleWeight = 1e-6f;

// Per-oscillator matrix targets: P[j] = mod[8 + 8n + j], Q[j] = mod[32 + 6n + j].
enum PerOscillator { pitchMod, widthMod, levelMod, fmDepthMod, positionMod, sizeMod, densityMod, warpMod };
enum PerOscillatorSpectral { decayMod, dampingMod, pickMod, tiltMod, oddMod, stretchMod };

} // namespace

float SynthCore::hybridVoice(Voice& v, const FrameValues& fr, const float* mod, float hz, float e,
                             float& side) {
    float sum = 0;
    float sideSum = 0;
    float levels = 0;
    float syncFraction = -1; // where in this sample oscillator A's analog phase wrapped
    for (unsigned n = 0; n < 3; ++n) {
        // The grain generator's notes play only the granular oscillators.
        if (v.channel == grainChannel && preset_.osc[n].source != OscSource::Granular) continue;
        HybridOscState& s = v.hybrid[n];
        const HybridOscillator& ramped = current_.osc[n];
        if (ramped.level < 1e-6f) {
            s.last = 0;
            continue;
        }
        const float* p = mod + target(ModTarget::APitch) + 8 * n;
        const float f = oscillatorFrequency(v, n, hz, p[pitchMod]);
        if (!s.initialized) {
            const HybridOscillator& t = preset_.osc[n];
            const HybridStart start = hybridStart(v.age, v.note, n, t.phase, t.random);
            startPhases(s, start.phase, start.seed);
        }
        float oscSide = 0;
        float out = hybridSources(v, fr, n, mod, f, e, oscSide, syncFraction);
        if (n > 0 && ramped.ring > 0) {
            const float ring = v.hybrid[0].last * ramped.ring + 1 - ramped.ring;
            out *= ring;
            oscSide *= ring;
        }
        s.last = out;
        const float gain = ramped.level * ramped.trim * limit(1 + p[levelMod], 0, 2);
        sum += out * gain;
        sideSum += oscSide * gain;
        levels += ramped.level * (1 - hybridSource_[n][0]);
    }
    // Normalized only when the levels add up to more than 1, so one quiet oscillator is not boosted.
    const float norm = std::max(levels, 1.0f);
    side = sideSum / norm;
    const float x = sum / norm;
    if (v.channel == grainChannel || !block_.hybridSub) return x;
    const float subLevel = current_.subLevel;
    return (x + subLevel * v.sub.tick(Wave::Pulse, hz / 2, 0.5f, rate_)) / (subLevel + 1);
}

// The oscillator's frequency: the voice pitch, its own pitch modulation, transpose, fine tune
// and a slow drift that differs per oscillator and per note.
float SynthCore::oscillatorFrequency(Voice& v, unsigned n, float hz, float pitchMod) {
    HybridOscState& s = v.hybrid[n];
    const HybridOscillator& ramped = current_.osc[n];
    s.driftPhase += block_.driftStep;
    if (s.driftPhase >= 1) s.driftPhase -= 1;
    float exponent = pitchMod + block_.tuneOctaves[n];
    if (ramped.drift > 0) {
        const auto noteOffset = static_cast<float>(v.age % 17);
        const float phase = s.driftPhase + 0.29f * static_cast<float>(n) + 0.053f * noteOffset;
        exponent += (ramped.fine + ramped.drift * sinCycle(phase - std::floor(phase))) / 1200;
    } else {
        exponent += block_.fineOctaves[n];
    }
    if (exponent != v.oscillatorExponent[n]) {
        v.oscillatorExponent[n] = exponent;
        v.oscillatorRatio[n] = fastExp2(exponent);
    }
    return hz * v.oscillatorRatio[n];
}

// Every source of oscillator n whose weight is audible, summed by weight. `side` receives the
// unison and grain stereo content; `syncFraction` passes oscillator A's wrap on to B and C.
float SynthCore::hybridSources(Voice& v, const FrameValues& fr, unsigned n, const float* mod, float f,
                               float e, float& side, float& syncFraction) {
    HybridOscState& s = v.hybrid[n];
    const HybridOscillator& t = preset_.osc[n];
    const HybridOscillator& r = current_.osc[n];
    const auto& w = hybridSource_[n];
    const float* p = mod + target(ModTarget::APitch) + 8 * n;
    const float* q = mod + target(ModTarget::APluckDecay) + 6 * n;
    const float lfo = fr.lfo;
    const float wtPositionMod = mod[target(ModTarget::WtPosition)];
    float out = 0;
    if (w[1] > audibleWeight) {
        const float width = limit(r.width + lfo * (r.pwm + block_.pwmMovement) +
                                      0.45f * (p[widthMod] + mod[target(ModTarget::PulseWidth)]),
                                  0.05f, 0.95f);
        const bool synced = n == 1 ? preset_.hardSync || t.sync >= 0.5f : n == 2 && t.sync >= 0.5f;
        const HybridAnalogOut a =
            hybridAnalog(s, t, r, hybridWaves_[n], f, width, rate_, synced ? syncFraction : -1.0f);
        out += w[1] * a.out;
        side += a.side;
        if (n == 0 && a.wrapped) syncFraction = a.wrapFraction;
    }
    if (w[2] > audibleWeight) {
        const float depth = r.depth + 12 * (mod[target(ModTarget::FmDepth)] + p[fmDepthMod]) + fr.movementLfo;
        out += w[2] * fmHybridOperator(s, t, r, f, (0.15f + 0.85f * e) * depth, depth, v.velocity, rate_);
    }
    if (w[3] > audibleWeight) {
        const float position =
            limit(r.position + lfo * (r.scan + block_.scanMovement) + wtPositionMod + p[positionMod], 0, 1);
        const float warp = std::max(0.0f, std::min(r.warp + p[warpMod], 1.0f));
        const bool banks = bankCount_ > 0;
        const Wavetable& table = banks ? *hybridBanks_[n] : *wavetable_;
        const float fade = fr.hybridBankFade[n];
        const Wavetable* previous = banks && fade < 1 ? hybridPreviousBanks_[n] : nullptr;
        out += w[3] * hybridWavetable(s, t, r, table, previous, fade, warp, position, f, rate_);
    }
    if (w[4] > audibleWeight) {
        const float position =
            limit(r.position + block_.scanMovement * lfo + wtPositionMod + p[positionMod], 0, 1);
        const float size = limit(r.grainSize * fastExp2(4 * p[sizeMod]), 0.01f, 0.25f);
        const float density = limit(r.grainDensity * fastExp2(3 * p[densityMod]), 1, 40);
        const GrainSample whole =
            granularBank_ != nullptr ? granularBank_->sample(t.bank) : builtinGrainSource();
        out += w[4] * hybridGranular(s, t, r, whole, f, position, size, density, rate_);
        side += s.grain.side * w[4];
    }
    if (w[5] > audibleWeight) {
        const float decay = r.pluckDecay * fastExp2(3 * q[decayMod]);
        const float damping = limit(r.pluckDamping + 0.5f * q[dampingMod], 0, 1);
        const float pick = limit(r.pluckPick + 0.45f * q[pickMod], 0.02f, 0.98f);
        out += w[5] * hybridPluck(s, t, r, f, decay, damping, pick, rate_);
    }
    if (w[6] > audibleWeight) {
        const float tilt = limit(r.additiveTilt + q[tiltMod], -1, 1);
        const float odd = limit(r.additiveOdd + 0.5f * q[oddMod], 0, 1);
        const float stretch = limit(r.additiveStretch + 0.01f * q[stretchMod], 0, 0.01f);
        out += w[6] * hybridAdditive(s, t, r, f, tilt, odd, stretch, rate_);
    }
    // Sources without a stereo image of their own get a fixed pan per note and oscillator.
    if (r.stereo > 0 && (w[2] > 0 || w[3] > 0 || w[5] > 0 || w[6] > 0)) {
        side += out * r.stereo * 0.7f * notePans[3 * (v.age % 101) + n];
    }
    return out;
}

} // namespace vora
