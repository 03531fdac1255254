// Construction, queries, tempo and transport, and the wavetable and sample tables of the engine.
#include "synth_core.h"

#include <algorithm>
#include <cmath>

namespace vora {

SynthCore::SynthCore(float rate) {
    rate_ = std::isfinite(rate) ? std::clamp(rate, 8000.0f, 192000.0f) : 44100.0f;
    // In double: 0.015 * 48000 must give exactly 720, not 721 from a float rounding up.
    rampLength_ = static_cast<unsigned>(std::ceil(0.015 * static_cast<double>(rate_)));
    fadeLength_ = std::max(static_cast<unsigned>(std::ceil(0.005 * static_cast<double>(rate_))), 2u);
    controlSmoothing_ = std::min(1 / (0.005f * rate_), 1.0f);
    // Building the built-in table costs about a million operations: never on the audio thread.
    wavetable_ = builtinWavetable();
    previousWavetable_ = wavetable_;
    hybridBanks_.fill(wavetable_);
    hybridPreviousBanks_.fill(wavetable_);
    settleWeights();
}

void SynthCore::settleWeights() {
    const auto oneHot = [](auto& weights, unsigned index) {
        weights.fill(0);
        weights[index < weights.size() ? index : 0] = 1;
    };
    oneHot(engineWeights_, static_cast<unsigned>(preset_.type));
    oneHot(lfoWeights_, static_cast<unsigned>(preset_.lfoShape));
    oneHot(wave1_, static_cast<unsigned>(preset_.wave1));
    oneHot(wave2_, static_cast<unsigned>(preset_.wave2));
    for (unsigned n = 0; n < 3; ++n) {
        oneHot(hybridSource_[n], static_cast<unsigned>(preset_.osc[n].source));
        oneHot(hybridWaves_[n], static_cast<unsigned>(preset_.osc[n].wave));
    }
    syncMix_ = preset_.hardSync ? 1.0f : 0.0f;
}

int SynthCore::activeVoices() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return active(v); }));
}

EnvelopeDisplay SynthCore::envelopeDisplay() const {
    const Voice* newest = nullptr;
    for (const Voice& v : voices_) {
        if (v.amp.active() && (newest == nullptr || v.age > newest->age)) newest = &v;
    }
    if (newest == nullptr) return {};
    return {newest->amp.value(), newest->env.value(), newest->amp.stage(), newest->env.stage()};
}

void SynthCore::setTempo(float bpm) {
    // A NaN tempo would turn every tempo-synced LFO phase into NaN for good.
    if (std::isfinite(bpm)) tempo_ = std::clamp(bpm, 40.0f, 240.0f);
}

void SynthCore::transportStart() {
    constexpr unsigned transportReset = 2;
    if (preset_.lfoReset[0] == transportReset) lfo_ = 0;
    if (preset_.lfoReset[1] == transportReset) lfo2_.reset();
    if (preset_.lfoReset[2] == transportReset) lfo3_.reset();
    if (preset_.lfo4Reset == transportReset) lfo4_.reset();
}

void SynthCore::transportPosition(double beat) {
    if (!std::isfinite(beat)) return;
    constexpr unsigned transportReset = 2;
    const auto phaseAt = [beat](unsigned grid) {
        const double cycles = beat / static_cast<double>(lfoBeatLength(grid));
        return static_cast<float>(cycles - std::floor(cycles));
    };
    if (preset_.lfo4Sync != 0 && preset_.lfo4Reset == transportReset)
        lfo4_.setPhase(phaseAt(preset_.lfo4Grid));
    if (preset_.lfoSync[0] != 0 && preset_.lfoReset[0] == transportReset) {
        // Rounding can give exactly 1 for a beat just below a cycle boundary.
        const float p = phaseAt(preset_.lfoGrid[0]);
        lfo_ = p < 1 ? p : 0;
    }
    if (preset_.lfoSync[1] != 0 && preset_.lfoReset[1] == transportReset)
        lfo2_.setPhase(phaseAt(preset_.lfoGrid[1]));
    if (preset_.lfoSync[2] != 0 && preset_.lfoReset[2] == transportReset)
        lfo3_.setPhase(phaseAt(preset_.lfoGrid[2]));
}

void SynthCore::setSourceMix(float synth, float noise) {
    // A non-finite gain would reach the output as NaN; the previous gain stays instead.
    if (std::isfinite(synth)) synthMix_ = synth;
    if (std::isfinite(noise)) noiseMix_ = noise;
}

bool SynthCore::setWavetable(const Wavetable* table) {
    const Wavetable* t = table != nullptr ? table : builtinWavetable();
    if (!validWavetable(*t)) return false;
    wavetable_ = t;
    previousWavetable_ = t;
    bankBlend_ = 1;
    return true;
}

void SynthCore::setWavetableBanks(const Wavetable* const* tables, unsigned count) {
    const bool hadBanks = bankCount_ > 0;
    bankCount_ = tables != nullptr ? std::min(count, sampleBankCapacity) : 0;
    for (unsigned i = 0; i < sampleBankCapacity; ++i) {
        banks_[i] = i < bankCount_ ? (tables[i] != nullptr ? tables[i] : builtinWavetable()) : nullptr;
    }
    // The hybrid oscillators read their own tables once banks exist; until the next setPreset
    // picks those, they go on with the table they were playing, so installing banks is silent.
    if (!hadBanks && bankCount_ > 0) {
        hybridBanks_.fill(wavetable_);
        hybridPreviousBanks_.fill(wavetable_);
        hybridBankFade_.fill(1);
    }
}

// Grains hold pointers into the bank they started from; once the bank is replaced the old one
// may be freed, so every running grain stops.
void SynthCore::setGranularBank(const GranularBank* bank) {
    if (bank == granularBank_) return;
    granularBank_ = bank;
    const auto stopGrains = [](Voice& v) {
        for (HybridOscState& s : v.hybrid) {
            for (Grain& g : s.grain.grains) g.active = false;
        }
    };
    for (Voice& v : voices_) stopGrains(v);
    for (Transition& t : transitions_) stopGrains(t.tail);
}

const Wavetable* SynthCore::bankTable(unsigned slot) const { return banks_[slot < bankCount_ ? slot : 0]; }

} // namespace vora
