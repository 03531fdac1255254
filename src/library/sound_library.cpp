// The sound browser's sounds: each genre and new sound is its base factory sound plus the few
// changes below, one entry per sound, so that a sound's recipe is read in one place.
#include "library/sound_library.h"

#include <vora/factory_bank.h>
#include <vora/preset.h>

#include <algorithm>

namespace {

using vora::OscSource;
using vora::Preset;
using vora::Wave;

// Changes one sound makes to its base (and to the tape settings it is played through).
using SoundChange = void (*)(Preset&, TapeSettings&);

constexpr std::array<SoundChange, genrePresets.size()> genreChanges{
    // 0 HOUSE - ORGAN STAB
    [](Preset& p, TapeSettings&) {
        p.amp = {0.003f, 0.19f, 0.12f, 0.16f};
    },
    nullptr,
    // 2 TRANCE - SAW STACK
    [](Preset& p, TapeSettings&) {
        p.osc[0].unison = 3;
        p.osc[0].unisonDetune = 22;
        p.osc[0].stereo = 0.7f;
    },
    // 3 DNB - METAL BASS
    [](Preset& p, TapeSettings&) {
        p.drive = 0.35f;
        p.filterType = 1;
    },
    nullptr,
    // 5 LOFI - TINE TAPE
    [](Preset&, TapeSettings& e) {
        e.mix = 0.65f;
        e.tone = 0.32f;
        e.wow = 0.4f;
        e.hiss = 0.12f;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // 10 AMBIENT - GRAIN AURORA
    [](Preset& p, TapeSettings&) {
        p.amp.release = 2.5f;
        p.reverbMix = 0.48f;
    },
    // 11 CINEMATIC - THREE SUNS
    [](Preset& p, TapeSettings&) {
        p.amp.attack = 0.8f;
        p.amp.release = 2;
        p.reverbMix = 0.42f;
    },
    nullptr,
    // 13 DUB - GRAIN DRIFT
    [](Preset& p, TapeSettings& e) {
        p.delayFeedback = 0.58f;
        p.delayMix = 0.42f;
        e.mix = 0.45f;
    },
    nullptr,
    // 15 EXPERIMENTAL - GRAIN FM
    [](Preset& p, TapeSettings&) {
        p.osc[1].source = OscSource::FM;
        p.osc[1].level = 0.26f;
        p.osc[1].ratio = 2.75f;
        p.osc[1].depth = 2.5f;
        p.osc[2].source = OscSource::Wavetable;
        p.osc[2].level = 0.2f;
        p.osc[2].scan = 0.18f;
    },
};

// New sounds 8..11 are one three-layer recipe (analog, FM, then a wavetable or grain layer) in
// four variations x = 0..3: slower and longer, the FM ratio and the third layer's position
// rising with x, and the saw/wavetable and triangle/grain pairs alternating.
void layeredBloom(Preset& p, TapeSettings& e, int x) {
    const bool even = x % 2 == 0; // index 8 + x is even exactly when x is
    p.amp.attack = 0.05f + 0.16f * static_cast<float>(x);
    p.amp.release = 0.8f + 0.38f * static_cast<float>(x);
    p.reverbMix = 0.29f;

    vora::HybridOscillator& a = p.osc[0];
    a.source = OscSource::Analog;
    a.wave = even ? Wave::Saw : Wave::Triangle;
    a.level = 0.45f;
    a.unison = 2;
    a.stereo = 0.35f;

    vora::HybridOscillator& b = p.osc[1];
    b.source = OscSource::FM;
    b.level = 0.24f;
    b.ratio = 1.5f + 0.5f * static_cast<float>(x);
    b.depth = 1.8f;

    vora::HybridOscillator& c = p.osc[2];
    c.source = even ? OscSource::Wavetable : OscSource::Granular;
    c.level = 0.45f;
    c.position = 0.12f * static_cast<float>(x + 1);
    c.scan = 0.11f;
    c.grainSize = 0.13f;
    c.grainSpray = 0.28f;
    c.stereo = 0.65f;

    // Only the last variation keeps the tape on; the others switch it off whatever it was.
    e.mix = x == 3 ? 0.33f : 0;
}

template <int x> void layeredBloomAt(Preset& p, TapeSettings& e) { layeredBloom(p, e, x); }

constexpr std::array<SoundChange, newSoundNames.size()> newSoundChanges{
    // 0 NIGHT DRIVE SUB
    [](Preset& p, TapeSettings&) {
        p.cutoff = 350;
        p.voiceMode = vora::VoiceMode::Legato;
        p.glide = 0.07f;
        p.subLevel = 0.45f;
        p.filterType = 1;
    },
    // 1 NEON PWM LEAD
    [](Preset& p, TapeSettings&) {
        p.lfoRate = 1.35f;
        p.delayMix = 0.22f;
        p.osc[0].pwm = 0.28f;
        p.osc[0].unison = 3;
        p.osc[0].stereo = 0.62f;
    },
    // 2 VELVET TINES
    [](Preset& p, TapeSettings&) {
        p.chorus = 0.35f;
        p.amp = {0.004f, 0.6f, 0.24f, 0.7f};
        p.osc[0].ratio = 1.25f;
        p.osc[0].depth = 1.6f;
    },
    // 3 CHROME BELL
    [](Preset& p, TapeSettings&) {
        p.reverbMix = 0.39f;
        p.osc[0].algorithm = 4;
        p.osc[0].ratio = 3.5f;
        p.osc[0].feedback = 0.22f;
    },
    // 4 GLASS HORIZON
    [](Preset& p, TapeSettings&) {
        p.amp.attack = 0.75f;
        p.reverbMix = 0.44f;
        p.osc[0].scan = 0.48f;
        p.osc[0].wtBend = 0.4f;
    },
    // 5 TABLE BASS
    [](Preset& p, TapeSettings&) {
        p.cutoff = 670;
        p.filterEnv = 2.8f;
        p.osc[0].warpMode = 2;
        p.osc[0].warp = 0.32f;
    },
    // 6 TAPE AURORA
    [](Preset& p, TapeSettings& e) {
        p.reverbMix = 0.38f;
        p.osc[0].grainSize = 0.15f;
        p.osc[0].grainSpray = 0.44f;
        p.osc[0].stereo = 0.85f;
        e.mix = 0.52f;
    },
    // 7 THREE ENGINE BLOOM
    [](Preset& p, TapeSettings&) {
        p.amp.attack = 0.42f;
        p.reverbMix = 0.35f;
        p.osc[0].unison = 2;
        p.osc[1].ratio = 2.75f;
        p.osc[2].wtBend = -0.4f;
    },
    // 8..11 GRAIN AND BRASS, CRYSTAL DUST, CHROME FOG, ZANTO CINEMA
    layeredBloomAt<0>,
    layeredBloomAt<1>,
    layeredBloomAt<2>,
    layeredBloomAt<3>,
    // 12 COPPER ACID
    [](Preset& p, TapeSettings&) {
        p.cutoff = 280;
        p.amp = {0.003f, 0.18f, 0.25f, 0.12f};
        p.drive = 0.23f;
        p.delayMix = 0.15f;
    },
    // 13 AURORA TINES
    [](Preset& p, TapeSettings&) {
        p.chorus = 0.38f;
        p.amp = {0.006f, 0.8f, 0.25f, 0.85f};
        p.reverbMix = 0.27f;
        p.osc[0].ratio = 2.5f;
        p.osc[0].depth = 2.3f;
    },
    // 14 VECTOR PLUCK
    [](Preset& p, TapeSettings&) {
        p.amp = {0.003f, 0.32f, 0.12f, 0.28f};
        p.delayMix = 0.24f;
        p.osc[0].position = 0.37f;
        p.osc[0].scan = 0.34f;
        p.osc[0].wtBend = 0.28f;
    },
    // 15 REVERSE MIST
    [](Preset& p, TapeSettings&) {
        p.amp.attack = 0.34f;
        p.reverbMix = 0.38f;
        p.osc[0].grainSize = 0.19f;
        p.osc[0].grainSpray = 0.55f;
        p.osc[0].grainReverse = 1;
        p.osc[0].stereo = 0.78f;
    },
    // 16 CIRCUIT CHORD
    [](Preset& p, TapeSettings&) {
        p.chorus = 0.31f;
        p.amp = {0.025f, 0.42f, 0.58f, 0.7f};
        p.osc[0].unison = 2;
        p.osc[1].ratio = 1.75f;
        p.osc[2].position = 0.68f;
        p.osc[2].scan = 0.27f;
    },
    // 17 LANTERN BLOOM
    [](Preset& p, TapeSettings& e) {
        p.amp = {0.52f, 0.55f, 0.76f, 1.4f};
        p.reverbMix = 0.32f;
        p.osc[0].grainSize = 0.11f;
        p.osc[1].source = OscSource::Analog;
        p.osc[1].wave = Wave::Triangle;
        p.osc[1].level = 0.3f;
        p.osc[2].source = OscSource::Wavetable;
        p.osc[2].level = 0.26f;
        p.osc[2].position = 0.42f;
        e.mix = 0.26f;
    },
};

int clampCategory(int category) { return std::clamp(category, 0, soundCategoryCount - 1); }

int clampIndex(int category, int index) { return std::clamp(index, 0, soundCategories[category].count - 1); }

// The remainder of value / count in 0..count-1 for any sign of value. Callers reduce their step
// modulo count first, so no sum they pass can overflow.
int wrap(int value, int count) { return (value % count + count) % count; }

} // namespace

const char* librarySoundName(int category, int index) {
    category = clampCategory(category);
    index = clampIndex(category, index);
    if (category == newSoundCategory) return newSoundNames[index];
    if (category == genreCategory) return genrePresets[index].name;
    return vora::qel::factoryName(soundCategories[category].first + index);
}

Preset librarySound(int category, int index, TapeSettings& effects) {
    category = clampCategory(category);
    index = clampIndex(category, index);
    int base = soundCategories[category].first + index;
    SoundChange change = nullptr;
    if (category == genreCategory) {
        base = genrePresets[index].base;
        change = genreChanges[index];
    } else if (category == newSoundCategory) {
        base = newSoundBases[index];
        change = newSoundChanges[index];
    }
    Preset p = vora::qel::factoryPreset(base);
    if (change) change(p, effects);
    return vora::sanitize(p);
}

int libraryCategoryStep(int category, int d) {
    return wrap(clampCategory(category) + d % soundCategoryCount, soundCategoryCount);
}

int librarySoundStep(int category, int index, int d) {
    category = clampCategory(category);
    const int count = soundCategories[category].count;
    return wrap(clampIndex(category, index) + d % count, count);
}
