// Sounds the benchmarks share: the plain reference voice and the heaviest single sound.
#pragma once

#include <vora/synth.h>

namespace benchSounds {

// Two saws 7 cents apart into the 24 dB low-pass at 2400 Hz, the default envelopes, no effects.
inline vora::Preset referenceSound() {
    vora::Preset p;
    p.wave1 = vora::Wave::Saw;
    p.wave2 = vora::Wave::Saw;
    p.detune = 7;
    p.oscMix = 0.5f;
    p.filterType = 1;
    p.cutoff = 2400;
    p.resonance = 0.2f;
    p.filterEnv = 2;
    p.amp = {0.01f, 0.25f, 0.7f, 0.35f};
    p.chorus = 0;
    p.delayMix = 0;
    p.reverbMix = 0;
    p.drive = 0;
    return p;
}

inline vora::Preset withEffects(vora::Preset p) {
    p.chorus = 0.5f;
    p.drive = 0.4f;
    p.delayMix = 0.3f;
    p.reverbMix = 0.3f;
    return p;
}

// Analog with three-voice unison, six-operator FM in per-operator mode and granular from a
// sample, with pink noise and every effect.
inline vora::Preset heaviestSound() {
    vora::Preset p = withEffects(referenceSound());
    p.hybrid = true;
    p.osc[0].source = vora::OscSource::Analog;
    p.osc[0].unison = 3;
    p.osc[0].stereo = 0.7f;
    p.osc[0].drift = 4;
    p.osc[1].source = vora::OscSource::FM;
    p.osc[1].level = 0.8f;
    p.osc[1].fmSix = 1;
    p.osc[1].fmMode = 1;
    p.osc[1].algorithm = 2;
    p.osc[1].stereo = 0.4f;
    for (auto& op : p.osc[1].operators) op.level = 0.8f;
    p.osc[2].source = vora::OscSource::Granular;
    p.osc[2].level = 0.7f;
    p.osc[2].bank = 1;
    p.osc[2].stereo = 0.5f;
    p.osc[2].grainDensity = 30;
    p.osc[2].grainSize = 0.12f;
    p.noiseLevel = 0.3f;
    p.noiseColor = 1;
    return p;
}

} // namespace benchSounds
