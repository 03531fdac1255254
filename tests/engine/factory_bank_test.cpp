// The 88 factory sounds: values sampled from every category, the oscillator layout each engine type
// converts to, names, categories and the out-of-range indexes.
#include <vora/factory_bank.h>
#include <vora/preset.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

using vora::Preset;
using vora::qel::baseFactoryPreset;
using vora::qel::factoryCategory;
using vora::qel::factoryName;
using vora::qel::factoryPreset;
using vora::qel::factorySoundCount;
using vora::qel::legacyFactoryPreset;

namespace {

// Gives every sampled field as a double, so one getter type serves them all; an enumeration goes
// through long long first, so it compares as its plain integer value (OscSource::Wavetable becomes
// 3).
template <typename T> double number(T v) {
    if constexpr (std::is_enum_v<T>)
        return static_cast<double>(static_cast<long long>(v));
    else
        return static_cast<double>(v);
}

// Fills two members of a Sample at once: the field's text, used only in the failure trace, and a
// lambda with no captures, which converts to the plain function pointer `get`. A row such as {0,
// FIELD(cutoff), 260} therefore sets all four members.
#define FIELD(expr) #expr, [](const Preset& p) { return number(p.expr); }

// One checked value: the sound index, the field's text, a getter that reads the field from a built
// preset, and the value it must hold.
struct Sample {
    int index;
    const char* field;
    double (*get)(const Preset&);
    float expected;
};

// Enumerations by value: Wave Saw 0 Pulse 1 Triangle 2 Sine 3; OscSource Off 0 Analog 1 FM 2
// Wavetable 3 Granular 4; VoiceMode Poly 0 Mono 1 Legato 2; LfoShape Triangle 1 Square 3
// SampleHold 4; SynthType FM 1 Wavetable 2.
const Sample samples[] = {
    // Analog sounds 0-11 as written, converted to oscillators A and B.
    {0, FIELD(wave1), 1},
    {0, FIELD(cutoff), 260},
    {0, FIELD(amp.attack), 0.004f},
    {0, FIELD(filter.release), 0.1f},
    {0, FIELD(osc[0].wave), 1},
    {0, FIELD(osc[0].width), 0.42f},
    {0, FIELD(osc[0].level), 0.5f},
    {0, FIELD(osc[1].fine), 2},
    {0, FIELD(osc[1].pwm), 0.025f},
    {0, FIELD(osc[2].source), 0},
    {6, FIELD(amp.release), 1.6f},
    {8, FIELD(detune), -12},
    {11, FIELD(filter.sustain), 0.15f},
    {11, FIELD(wave2), 1},
    // Derived sounds 12-47.
    {12, FIELD(wave1), 2},
    {12, FIELD(cutoff), 190},
    {13, FIELD(filterEnv), 4.8f},
    {19, FIELD(filter.attack), 2.2f},
    {22, FIELD(pulseWidth), 0.12f},
    {22, FIELD(osc[1].wave), 0},
    {24, FIELD(gain), 0.85f},
    {30, FIELD(detune), 17},
    {37, FIELD(detune), -15},
    {40, FIELD(filter.attack), 3},
    {43, FIELD(cutoff), 6800},
    {47, FIELD(filterEnv), 0},
    {47, FIELD(amp.release), 0.07f},
    // Performance sounds 48-55; 48, 50 and 51 gain a sub oscillator and share the level with it.
    {48, FIELD(voiceMode), 2},
    {48, FIELD(glide), 0.08f},
    {48, FIELD(cutoff), 260},
    {48, FIELD(osc[0].level), 0.5f / 1.35f},
    {48, FIELD(osc[2].source), 1},
    {48, FIELD(osc[2].wave), 1},
    {48, FIELD(osc[2].tune), -12},
    {48, FIELD(osc[2].level), 0.35f / 1.35f},
    {49, FIELD(hardSync), 1},
    {49, FIELD(osc[1].tune), 12},
    {49, FIELD(osc[1].level), 0.75f},
    {49, FIELD(osc[0].level), 0.25f},
    {49, FIELD(cutoff), 4200},
    {50, FIELD(voiceMode), 1},
    {50, FIELD(osc[2].level), 0.2f / 1.2f},
    {51, FIELD(pulseWidth), 0.22f},
    {51, FIELD(osc[1].tune), 7},
    {51, FIELD(osc[1].level), 0.3f / 1.5f},
    {51, FIELD(osc[2].level), 0.5f / 1.5f},
    {52, FIELD(lfoShape), 4},
    {52, FIELD(lfoRate), 3},
    {52, FIELD(matrix[0].source), 1},
    {52, FIELD(matrix[0].target), 0},
    {52, FIELD(matrix[0].depth), 0.25f},
    {53, FIELD(lfoShape), 1},
    {53, FIELD(vibrato), 0.2f},
    {53, FIELD(cutoff), 4600},
    {54, FIELD(lfoShape), 3},
    {54, FIELD(osc[0].pwm), 0.28f},
    {55, FIELD(osc[1].fine), 9},
    {55, FIELD(osc[1].tune), 7},
    {55, FIELD(oscMix), 0.55f},
    // FM sounds 56-63 on sound 5, one oscillator cycling through the first four algorithms.
    {56, FIELD(type), 1},
    {56, FIELD(wave1), 3},
    {56, FIELD(cutoff), 6000},
    {56, FIELD(filterEnv), 0.3f},
    {56, FIELD(chorus), 0.25f},
    {56, FIELD(amp.decay), 0.7f},
    {56, FIELD(amp.sustain), 0.2f},
    {56, FIELD(amp.release), 0.5f},
    {63, FIELD(filter.sustain), 0.15f},
    {63, FIELD(filter.release), 0.6f},
    {56, FIELD(filter.attack), 0.001f},
    {56, FIELD(gain), 0.65f},
    {56, FIELD(osc[0].source), 2},
    {56, FIELD(osc[0].ratio), 2},
    {56, FIELD(osc[0].depth), 5},
    {56, FIELD(osc[0].algorithm), 0},
    {56, FIELD(osc[0].fmMode), 0},
    {57, FIELD(osc[0].algorithm), 1},
    {57, FIELD(osc[0].depth), 2.2f},
    {59, FIELD(osc[0].feedback), 0.25f},
    {59, FIELD(voiceMode), 1},
    {59, FIELD(cutoff), 2000},
    {59, FIELD(osc[0].algorithm), 3},
    {60, FIELD(amp.sustain), 0.9f},
    {60, FIELD(osc[0].ratio), 0.5f},
    {60, FIELD(osc[0].algorithm), 0},
    {61, FIELD(osc[0].feedback), 0},
    {62, FIELD(osc[0].depth), 7},
    {63, FIELD(osc[0].algorithm), 3},
    // Wavetable sounds 64-71 on sound 7.
    {64, FIELD(type), 2},
    {64, FIELD(osc[0].source), 3},
    {64, FIELD(osc[0].position), 0},
    {64, FIELD(osc[0].scan), 0.08f},
    {64, FIELD(amp.attack), 0.6f},
    {64, FIELD(amp.decay), 0.7f},
    {64, FIELD(amp.release), 1.5f},
    {64, FIELD(lfoRate), 0.3f},
    {64, FIELD(filter.attack), 0.9f},
    {65, FIELD(osc[0].scan), 0.45f},
    {65, FIELD(osc[0].position), 1.0f / 7},
    {65, FIELD(amp.attack), 0.005f},
    {65, FIELD(amp.release), 0.5f},
    {68, FIELD(amp.release), 1.5f},
    {69, FIELD(voiceMode), 2},
    {69, FIELD(glide), 0.07f},
    {69, FIELD(cutoff), 1200},
    {70, FIELD(wtLfo), 0.45f},
    {71, FIELD(osc[0].position), 1},
    // Hybrid sounds 72-79: the converted sound 0 (even) or 64 (odd) with three layers.
    {72, FIELD(cutoff), 260},
    {72, FIELD(chorus), 0.25f},
    {72, FIELD(osc[0].source), 1},
    {72, FIELD(osc[0].wave), 1},
    {72, FIELD(osc[0].level), 0.6f},
    {72, FIELD(osc[1].source), 2},
    {72, FIELD(osc[1].fine), 2},
    {72, FIELD(osc[1].ratio), 1},
    {72, FIELD(osc[1].depth), 1.5f},
    {72, FIELD(osc[1].level), 0.3f},
    {72, FIELD(osc[2].source), 3},
    {72, FIELD(osc[2].level), 0.35f},
    {72, FIELD(osc[2].scan), 0.2f},
    {73, FIELD(cutoff), 6000},
    {73, FIELD(osc[0].scan), 0.08f},
    {73, FIELD(osc[1].algorithm), 1},
    {73, FIELD(osc[1].ratio), 1.5f},
    {75, FIELD(osc[2].position), 3.0f / 7},
    {79, FIELD(osc[1].algorithm), 3},
    {79, FIELD(osc[1].ratio), 4.5f},
    {79, FIELD(osc[2].position), 1},
    // Granular sounds 80-87 on the converted sound 64.
    {80, FIELD(type), 2},
    {80, FIELD(cutoff), 5000},
    {80, FIELD(amp.attack), 0.04f},
    {80, FIELD(amp.release), 1.1f},
    {80, FIELD(reverbMix), 0.2f},
    {80, FIELD(osc[0].source), 4},
    {80, FIELD(osc[0].position), 0},
    {80, FIELD(osc[0].scan), 0.02f},
    {80, FIELD(osc[0].grainSize), 0.025f},
    {80, FIELD(osc[0].grainDensity), 8},
    {80, FIELD(osc[0].grainSpray), 0},
    {81, FIELD(osc[0].grainReverse), 0},
    {82, FIELD(osc[0].scan), 0.12f},
    {82, FIELD(osc[0].grainSpray), 0.16f},
    {83, FIELD(osc[0].grainReverse), 1},
    {83, FIELD(osc[0].grainSize), 0.1f},
    {84, FIELD(amp.attack), 0.002f},
    {84, FIELD(amp.sustain), 0},
    {84, FIELD(amp.release), 0.15f},
    {85, FIELD(amp.release), 1.1f},
    {86, FIELD(cutoff), 800},
    {86, FIELD(voiceMode), 1},
    {86, FIELD(osc[0].tune), -12},
    {86, FIELD(osc[0].grainDensity), 32},
    {87, FIELD(osc[0].position), 0.875f},
    {87, FIELD(osc[0].grainSize), 0.2f},
    {87, FIELD(osc[0].grainSpray), 0.56f},
    {87, FIELD(osc[0].grainDensity), 36},
};

#undef FIELD

TEST(FactoryBank, SoundsHoldTheTabledValues) {
    for (const Sample& s : samples) {
        SCOPED_TRACE(std::to_string(s.index) + " " + s.field);
        EXPECT_FLOAT_EQ(static_cast<float>(s.get(factoryPreset(s.index))), s.expected);
    }
}

// Three rules for each index below factorySoundCount. The sound is marked hybrid. sanitize has
// nothing to change, so every stored value already lies in its range. Two calls give equal
// presets, so nothing carries over between builds.
TEST(FactoryBank, EverySoundIsHybridCleanAndRepeatable) {
    for (int i = 0; i < factorySoundCount; ++i) {
        SCOPED_TRACE(i);
        const Preset p = factoryPreset(i);
        EXPECT_TRUE(p.hybrid);
        EXPECT_EQ(vora::sanitize(p), p);
        EXPECT_EQ(factoryPreset(i), p);
    }
}

// Sounds 0-71 keep the oscillator layout their classic engine converts to.
TEST(FactoryBank, ConvertedSoundsFollowTheirEngine) {
    using vora::OscSource;
    // Only 0-71 are checked here, because those are the sounds with a classic form; sounds 72-87
    // are built directly as hybrids.
    for (int i = 0; i < 72; ++i) {
        SCOPED_TRACE(i);
        const Preset p = factoryPreset(i);
        const Preset legacy = legacyFactoryPreset(i);
        EXPECT_FALSE(legacy.hybrid);
        // Analog sounds. Only 48, 50 and 51 carry a sub level in their classic form, and that
        // level becomes a third analog oscillator. The three levels must add up to 1. For sound
        // 48, 0.5 / 1.35 and 0.35 / 1.35 from the table leave 0.5 / 1.35 for osc[1].
        if (i < 56) {
            const bool sub = i == 48 || i == 50 || i == 51;
            EXPECT_EQ(legacy.subLevel > 0, sub);
            EXPECT_EQ(p.osc[0].source, OscSource::Analog);
            EXPECT_EQ(p.osc[1].source, OscSource::Analog);
            EXPECT_EQ(p.osc[2].source, sub ? OscSource::Analog : OscSource::Off);
            EXPECT_FLOAT_EQ(p.osc[0].level + p.osc[1].level + p.osc[2].level, 1);
        } else {
            // FM sounds 56-63 use FM and wavetable sounds 64-71 use wavetable, each on oscillator
            // A alone.
            EXPECT_EQ(p.osc[0].source, i < 64 ? OscSource::FM : OscSource::Wavetable);
            // FM algorithms cycle with the index, i % 4: 56 gives 0, 59 gives 3, 60 gives 0 again.
            // Wavetable sounds stay on algorithm 0.
            EXPECT_EQ(p.osc[0].algorithm, i < 64 ? static_cast<unsigned>(i % 4) : 0u);
            EXPECT_EQ(p.osc[1].source, OscSource::Off);
            EXPECT_EQ(p.osc[2].source, OscSource::Off);
        }
    }
}

// baseFactoryPreset holds only sounds 0-47 and legacyFactoryPreset only sounds 0-71. Over 0-47 the
// two forms are equal.
TEST(FactoryBank, BaseAndLegacyFormsCoverOnlyTheirIndexes) {
    const Preset defaults;
    for (int i = 0; i < 48; ++i) {
        SCOPED_TRACE(i);
        const Preset base = baseFactoryPreset(i);
        EXPECT_EQ(legacyFactoryPreset(i), base);
        // Only the values of a version-1 file differ from the default sound.
        Preset rest = base;
        rest.wave1 = defaults.wave1;
        rest.wave2 = defaults.wave2;
        rest.detune = defaults.detune;
        rest.pulseWidth = defaults.pulseWidth;
        rest.pwm = defaults.pwm;
        rest.cutoff = defaults.cutoff;
        rest.resonance = defaults.resonance;
        rest.filterEnv = defaults.filterEnv;
        rest.lfoRate = defaults.lfoRate;
        rest.vibrato = defaults.vibrato;
        rest.chorus = defaults.chorus;
        rest.gain = defaults.gain;
        rest.amp = defaults.amp;
        rest.filter = defaults.filter;
        EXPECT_EQ(rest, defaults);
    }
    // 48 and 71 lie past the base range but inside the legacy range, so only the base form falls
    // back to the default sound there.
    for (int i : {-1, 48, 71, 88}) EXPECT_EQ(baseFactoryPreset(i), defaults) << i;
    // 72 and 87 are hybrid-only sounds, so they have no legacy form and give the default sound.
    for (int i : {-1, 72, 87, 88}) EXPECT_EQ(legacyFactoryPreset(i), defaults) << i;
    // For indexes outside the bank the test checks only that factoryPreset returns a preset that
    // sanitize leaves unchanged, not which preset it is.
    for (int i : {-1, 88, 1000}) EXPECT_EQ(vora::sanitize(factoryPreset(i)), factoryPreset(i)) << i;
}

// Checks the first and last sound of each category: 1 covers 0-55 (analog, derived and
// performance), 2 is FM, 3 wavetable, 4 hybrid and 5 granular. Indexes outside the bank are named
// "Init"; -1 gets category 1 and 88 gets category 5.
TEST(FactoryBank, NamesAndCategories) {
    struct Case {
        int index;
        const char* name;
        int category;
    };
    const Case cases[] = {
        {0, "Pulse Bass", 1},    {11, "Punch Brass", 1},     {12, "Deep Triangle", 1},
        {47, "Arcade Pulse", 1}, {48, "Legato Sub Bass", 1}, {55, "Wide Fifth", 1},
        {56, "Glass Bell", 2},   {63, "Harmonic Reed", 2},   {64, "WT Silk", 3},
        {71, "WT Keys", 3},      {72, "Zanto Stack", 4},     {79, "Hybrid Init", 4},
        {80, "Grain Cloud", 5},  {87, "Grain Aurora", 5},    {88, "Init", 5},
        {-1, "Init", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_STREQ(factoryName(c.index), c.name);
        EXPECT_EQ(factoryCategory(c.index), c.category);
    }
    // Collecting the names in a set drops duplicates, so an unchanged size shows that each sound's
    // name is unique.
    std::set<std::string> names;
    for (int i = 0; i < factorySoundCount; ++i) names.insert(factoryName(i));
    EXPECT_EQ(names.size(), static_cast<std::size_t>(factorySoundCount));
    // No real sound may be called "Init", so that name appears only for an index outside the bank.
    EXPECT_EQ(names.count("Init"), 0u);
}

} // namespace
