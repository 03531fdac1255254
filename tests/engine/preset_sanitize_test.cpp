// The limits and fallbacks every sound is cleaned to, and the classic-to-hybrid conversion.
#include <vora/factory_bank.h>
#include <vora/preset.h>
#include <vora/synth.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace vora {
namespace {

// NaN and infinity are held as double so that table rows can list them directly. When assign
// narrows them to a float field, both stay non-finite.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Stores a test value in a field of any kind. Enumerations and unsigned fields take the value
// as a signed integer so that a row can store -1 the way a corrupt file would.
template <typename T> void assign(T& field, double v) {
    // Enumerations and integers go through long long first, because converting a negative double
    // straight to an unsigned type is undefined. Converting long long -1 to an unsigned underlying
    // type is defined and wraps to that type's maximum.
    if constexpr (std::is_enum_v<T>)
        field = static_cast<T>(static_cast<std::underlying_type_t<T>>(static_cast<long long>(v)));
    else if constexpr (std::is_floating_point_v<T>)
        field = static_cast<T>(v);
    else
        field = static_cast<T>(static_cast<long long>(v));
}

// Returns any field as a double so that one getter signature serves floats, enumerations and
// unsigned fields. Enumerations are read through their underlying type, so an out-of-range stored
// value comes back as that plain integer.
template <typename T> double read(const T& field) {
    if constexpr (std::is_enum_v<T>)
        return static_cast<double>(static_cast<std::underlying_type_t<T>>(field));
    else
        return static_cast<double>(field);
}

// One table row's handle on a single Preset member: its spelling for trace output, plus a writer
// and a reader built by FIELD from captureless lambdas that convert to these function pointers.
struct Field {
    const char* name;
    void (*set)(Preset&, double);
    double (*get)(const Preset&);
};

// Names a field once for both its setter and its getter.
// clang-format off
#define FIELD(member)                                                                             \
    Field{#member, [](Preset& p, double v) { assign(p.member, v); },                              \
          [](const Preset& p) { return read(p.member); }}
// clang-format on

struct LimitCase {
    Field field;
    // Written into an otherwise default Preset before sanitize runs.
    double input;
    // What the field must hold after sanitize. It is also written into a fresh default to build
    // the whole expected record, so it must itself be a value the rule keeps unchanged.
    double expected;
};

const std::vector<LimitCase>& limitCases() {
    // Rows whose input equals their expected value, such as detune -37.25 or matrix[0].source 10,
    // check that a legal value is kept. For enumeration and unsigned fields they mark the
    // inclusive top of the range, one step below the value that gets replaced.
    static const std::vector<LimitCase> cases = {
        // Floats of the sound: bounds, and fallbacks that differ from the defaults.
        {FIELD(detune), -1e9, -100},
        {FIELD(detune), 1e9, 100},
        {FIELD(detune), nan, 7},
        {FIELD(detune), inf, 7},
        {FIELD(detune), -inf, 7},
        {FIELD(detune), -37.25, -37.25},
        {FIELD(pulseWidth), 0, 0.05},
        {FIELD(pulseWidth), 1, 0.95},
        {FIELD(pwm), nan, 0},
        {FIELD(pwm), 0.5, 0.45},
        {FIELD(cutoff), nan, 2400},
        {FIELD(cutoff), 5, 20},
        {FIELD(cutoff), 1e30, 20000},
        {FIELD(resonance), inf, 0.2},
        {FIELD(filterEnv), -7, -6},
        {FIELD(lfoRate), 0, 0.01},
        {FIELD(vibrato), nan, 0.05},
        {FIELD(gain), inf, 0.3},
        {FIELD(bendRange), nan, 2},
        {FIELD(oscMix), -inf, 0.5},
        {FIELD(fmRatio), 0.1, 0.25},
        {FIELD(fmFeedback), 1, 0.9},
        {FIELD(delayTime), 0, 0.02},
        {FIELD(delayFeedback), nan, 0.25},
        {FIELD(reverbMix), inf, 0},
        {FIELD(reverbMix), 0.9, 0.65},
        {FIELD(chorusRate), nan, 0.32},
        {FIELD(chorusDepth), 0.02, 0.012},
        {FIELD(chorusDepth), nan, 0.003},
        {FIELD(reverbDecay), -inf, 0.76},
        {FIELD(reverbDamping), nan, 0.65},
        {FIELD(driveBlend), nan, 1},
        {FIELD(arpGate), 1, 0.98},
        {FIELD(brightness), nan, 0.5},
        {FIELD(noiseTone), 1e9, 20000},
        {FIELD(noiseTone), nan, 8000},
        {FIELD(noiseSpeed), 0, 0.25},
        {FIELD(noiseSpeed), inf, 1},
        {FIELD(noiseRandom), -0.5, 0},
        {FIELD(lfo2Rate), nan, 0.5},
        {FIELD(lfo3Rate), nan, 0.2},
        {FIELD(lfo3Rate), 31, 30},
        {FIELD(lfo3Morph), nan, 0.5},
        {FIELD(lfo4Rate), inf, 0.5},
        // Envelopes: all three share the amplitude envelope's limits and fallbacks.
        {FIELD(amp.attack), -1, 0},
        {FIELD(amp.attack), 25, 20},
        {FIELD(amp.attack), nan, 0.01},
        {FIELD(amp.sustain), 1.5, 1},
        {FIELD(filter.sustain), inf, 0.7},
        {FIELD(filter.decay), nan, 0.2},
        {FIELD(noiseEnvelope.decay), nan, 0.2},
        {FIELD(noiseEnvelope.release), -inf, 0.3},
        {FIELD(noiseEnvelope.attack), 100, 20},
        // Matrix routes.
        {FIELD(matrix[3].depth), -2, -1},
        {FIELD(matrix[3].depth), 2, 1},
        {FIELD(matrix[3].depth), nan, 0},
        {FIELD(matrix[15].depth), inf, 0},
        {FIELD(matrix[0].source), 10, 10},
        {FIELD(matrix[0].source), 11, 0},
        {FIELD(matrix[0].source), -1, 0},
        {FIELD(matrix[15].target), 49, 49},
        {FIELD(matrix[15].target), 50, 0},
        {FIELD(matrix[7].target), -1, 0},
        // Enumerations: past the last value (or negative) gives the first value.
        {FIELD(wave1), 7, 0},
        {FIELD(wave2), 3, 3},
        {FIELD(wave2), -1, 0},
        {FIELD(voiceMode), 2, 2},
        {FIELD(voiceMode), 3, 0},
        {FIELD(lfoShape), 4, 4},
        {FIELD(lfoShape), 5, 0},
        {FIELD(type), 3, 0},
        {FIELD(type), -5, 0},
        {FIELD(osc[0].wave), 4, 0},
        {FIELD(osc[1].source), 7, 0},
        {FIELD(osc[2].source), 6, 6},
        {FIELD(osc[2].source), -1, 0},
        // Unsigned fields: past the limit gives the limit.
        {FIELD(arpFigure), 17, 17},
        {FIELD(arpFigure), 19, 19},
        {FIELD(arpFigure), 25, 19},
        {FIELD(arpGrid), 15, 14},
        {FIELD(arpOctaves), 0, 1},
        {FIELD(arpOctaves), 4, 4},
        {FIELD(arpOctaves), 9, 4},
        {FIELD(wtBank), 41, 40},
        {FIELD(noiseBank), 1000, 40},
        {FIELD(noiseColor), 4, 3},
        {FIELD(filterType), -1, 3},
        {FIELD(lfoSync[2]), 2, 1},
        {FIELD(lfoGrid[1]), 15, 14},
        {FIELD(lfoReset[0]), 3, 2},
        {FIELD(lfo2Shape), 4, 3},
        {FIELD(lfo3Shape), 12, 12},
        {FIELD(lfo3Shape), 13, 12},
        {FIELD(lfo4Sync), 2, 1},
        {FIELD(lfo4Grid), 99, 14},
        {FIELD(lfo4Reset), 3, 2},
        {FIELD(lfo4Step[7]), 2, 1},
        {FIELD(osc[0].bank), 40, 40},
        {FIELD(osc[0].bank), 41, 40},
        {FIELD(osc[2].algorithm), 8, 7},
        // Floats of the hybrid oscillators.
        {FIELD(osc[0].level), 2, 1},
        {FIELD(osc[0].level), nan, 0},
        {FIELD(osc[1].tune), -40, -36},
        {FIELD(osc[2].phase), 400, 360},
        {FIELD(osc[0].width), nan, 0.5},
        {FIELD(osc[0].width), 0, 0.05},
        {FIELD(osc[1].ratio), inf, 2},
        {FIELD(osc[1].depth), 13, 12},
        {FIELD(osc[1].fine), -101, -100},
        {FIELD(osc[1].grainSize), inf, 0.08},
        {FIELD(osc[1].grainSize), 0, 0.01},
        {FIELD(osc[1].grainDensity), 2.5, 2.5},
        {FIELD(osc[1].grainDensity), 0, 1},
        {FIELD(osc[1].grainDensity), nan, 16},
        {FIELD(osc[1].grainSpray), nan, 0.1},
        {FIELD(osc[1].grainReverse), 0.7, 0.7},
        {FIELD(osc[0].sync), 0.3, 0.3},
        {FIELD(osc[0].ring), 2, 1},
        {FIELD(osc[2].unisonDetune), nan, 12},
        {FIELD(osc[2].drift), 21, 20},
        {FIELD(osc[2].grainPitch), -1, 0},
        {FIELD(osc[2].trim), inf, 1},
        {FIELD(osc[2].trim), 3, 2},
        {FIELD(osc[0].pluckDecay), 0, 0.05},
        {FIELD(osc[0].pluckDecay), nan, 2},
        {FIELD(osc[0].pluckDamping), nan, 0.35},
        {FIELD(osc[0].pluckPick), 1, 0.98},
        {FIELD(osc[0].pluckPick), nan, 0.23},
        {FIELD(osc[0].pluckBrightness), nan, 0.6},
        {FIELD(osc[0].pluckStiffness), 0.5, 0.01},
        {FIELD(osc[1].additiveTilt), nan, 0.5},
        {FIELD(osc[1].additiveTilt), -2, -1},
        {FIELD(osc[1].additiveOdd), inf, 0.5},
        {FIELD(osc[1].additiveStretch), 1, 0.01},
        {FIELD(osc[1].additiveDrive), -inf, 0},
        {FIELD(osc[2].partials[15]), 2, 1},
        {FIELD(osc[2].partials[0]), nan, 0},
        {FIELD(osc[2].partials[3]), -1, 0},
        // Oscillator counts round halves away from zero; on/off switches split at 0.5.
        {FIELD(osc[0].unison), 1.5, 2},
        {FIELD(osc[0].unison), 2.5, 3},
        {FIELD(osc[0].unison), 2.49, 2},
        {FIELD(osc[0].unison), 0.3, 1},
        {FIELD(osc[0].unison), 7.3, 3},
        {FIELD(osc[0].unison), nan, 1},
        {FIELD(osc[1].warpMode), 2.5, 3},
        {FIELD(osc[1].warpMode), 1.4, 1},
        {FIELD(osc[1].warpMode), 5, 3},
        {FIELD(osc[2].grainShape), 1.5, 2},
        {FIELD(osc[2].grainShape), -inf, 0},
        {FIELD(osc[0].fmMode), 0.5, 1},
        {FIELD(osc[0].fmMode), 0.3, 0},
        {FIELD(osc[0].fmMode), 0.49999, 0},
        {FIELD(osc[0].fmMode), 7, 1},
        {FIELD(osc[0].fmMode), nan, 0},
        {FIELD(osc[1].fmSix), 0.5, 1},
        {FIELD(osc[1].fmSix), 0.2, 0},
        {FIELD(osc[1].fmSix), inf, 0},
        // FM operators.
        {FIELD(osc[0].operators[0].ratio), 0.1, 0.125},
        {FIELD(osc[0].operators[0].ratio), 40, 32},
        {FIELD(osc[0].operators[0].ratio), nan, 1},
        {FIELD(osc[1].operators[5].level), nan, 1},
        {FIELD(osc[1].operators[5].velocity), 2, 1},
        {FIELD(osc[2].operators[1].attack), -1, 0},
        {FIELD(osc[2].operators[1].decay), inf, 0},
        {FIELD(osc[2].operators[2].sustain), inf, 1},
        {FIELD(osc[2].operators[2].release), nan, 0.1},
        {FIELD(osc[2].operators[2].release), 30, 20},
        {FIELD(osc[0].operators[3].fixed), 0.5, 1},
        {FIELD(osc[0].operators[3].fixed), 0.4, 0},
        {FIELD(osc[0].operators[3].fixed), nan, 0},
        {FIELD(osc[0].operators[4].frequency), 440.5, 440.5},
        {FIELD(osc[0].operators[4].frequency), 0, 1},
        {FIELD(osc[0].operators[4].frequency), 20000, 16000},
        {FIELD(osc[0].operators[4].frequency), nan, 440},
        // LFO 4 points and curves.
        {FIELD(lfo4Points[4]), 1.5, 1},
        {FIELD(lfo4Points[12]), -3, -1},
        {FIELD(lfo4Points[0]), nan, 0},
        {FIELD(lfo4Curve[9]), inf, 0},
        {FIELD(lfo4Curve[0]), -0.4, -0.4},
        // Booleans pass through.
        {FIELD(hardSync), 1, 1},
        {FIELD(arpEnabled), 1, 1},
        {FIELD(arpLatch), 1, 1},
        {FIELD(hybrid), 1, 1},
    };
    return cases;
}

// Each row changes one field of the default sound. Besides the field's own result, the whole
// record must equal the default with only that field changed: a rule may not touch a neighbour.
TEST(Sanitize, LimitsAndFallbacksPerField) {
    // The table is built once, as a function-local static, and shared by reference across
    // iterations.
    for (const LimitCase& c : limitCases()) {
        SCOPED_TRACE(testing::Message() << c.field.name << " = " << c.input);
        Preset input;
        // Only the named field is written; every other field keeps the Preset default.
        c.field.set(input, c.input);
        const Preset out = sanitize(input);
        // The expected value is narrowed to float before reading, so a decimal such as 0.05 is
        // compared at the same float rounding the field stores. Small whole numbers for
        // enumeration and unsigned fields convert exactly.
        EXPECT_EQ(c.field.get(out), read(static_cast<float>(c.expected)));
        Preset expected;
        c.field.set(expected, c.expected);
        // Preset equality compares every field, so a rule that also moved a neighbour, or left a
        // NaN behind, makes this fail even when the checked field is right.
        EXPECT_TRUE(out == expected) << "another field changed";
    }
}

// A route's source, target and depth are each judged on their own. Target 50 alone becomes Cutoff,
// source -1 alone becomes Off, and a NaN depth alone becomes 0, while the route's other two
// members are kept as given.
TEST(Sanitize, RouteFieldsAreCleanedIndependently) {
    Preset p;
    p.matrix[0] = {ModSource::Lfo2, static_cast<ModTarget>(50), 0.4f};
    p.matrix[1] = {static_cast<ModSource>(-1), ModTarget::Pitch, 3};
    p.matrix[2] = {ModSource::Velocity, ModTarget::CAddStretch, std::numeric_limits<float>::quiet_NaN()};
    const Preset out = sanitize(p);
    EXPECT_EQ(out.matrix[0], (ModRoute{ModSource::Lfo2, ModTarget::Cutoff, 0.4f}));
    EXPECT_EQ(out.matrix[1], (ModRoute{ModSource::Off, ModTarget::Pitch, 1}));
    EXPECT_EQ(out.matrix[2], (ModRoute{ModSource::Velocity, ModTarget::CAddStretch, 0}));
}

TEST(Sanitize, GrainRegionIsNeverEmptyAndStartStays) {
    struct Case {
        double start, end, expectedStart, expectedEnd;
    };
    // The rows trace one rule. Start is clamped to [0, 0.99], with NaN or infinity giving 0. End
    // is then raised to at least start + 0.01 and capped at 1, with NaN giving 1. For example,
    // {0.995, 0.3} becomes start 0.99 and end max(0.3, 1.0) = 1, and {0.5, 0.3} becomes 0.5 and
    // 0.51.
    const Case cases[] = {
        {0.2, 0.8, 0.2, 0.8}, {0.5, 0.3, 0.5, 0.51}, {0.995, 0.3, 0.99, 1}, {0.99, 0.5, 0.99, 1},
        {nan, nan, 0, 1},     {-1, 0, 0, 0.01},      {0.4, 0.4, 0.4, 0.41}, {0, 2, 0, 1},
        {0.7, inf, 0.7, 1},   {inf, 0.2, 0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", end " << c.end);
        Preset p;
        p.osc[1].grainStart = static_cast<float>(c.start);
        p.osc[1].grainEnd = static_cast<float>(c.end);
        const Preset out = sanitize(p);
        const HybridOscillator& o = out.osc[1];
        EXPECT_EQ(o.grainStart, static_cast<float>(c.expectedStart));
        // Start must match exactly, but end may be computed as start + 0.01 in float arithmetic,
        // which need not equal the float literal. For example, 0.5f + 0.01f may differ from 0.51f
        // in the last bit, so only end uses a tolerant comparison.
        EXPECT_FLOAT_EQ(o.grainEnd, static_cast<float>(c.expectedEnd));
        EXPECT_LE(o.grainEnd, 1.0f);
        // The 0.0099f threshold, rather than 0.01f, allows for that same float rounding of the
        // minimum region width.
        EXPECT_GE(o.grainEnd - o.grainStart, 0.0099f);
    }
}

// Both the classic default and a hybrid preset built from defaultHybridOscillators must come back
// equal, so every default value already lies inside the limits the table enforces.
TEST(Sanitize, DefaultSoundIsAlreadyClean) {
    EXPECT_TRUE(sanitize(Preset()) == Preset());
    Preset hybrid;
    hybrid.hybrid = true;
    hybrid.osc = defaultHybridOscillators();
    EXPECT_TRUE(sanitize(hybrid) == hybrid);
}

// Fills every field with a mix of random bits, non-finite and huge floats, and small or negative
// integers, so that float, enumeration and unsigned fields all see both legal and broken values.
Preset randomPreset(std::mt19937& rng) {
    // Covers NaN, both infinities, values far out of range, negative zero and the smallest
    // subnormal. The halves 0.5 and 2.5 land on the rounding boundaries of count and switch
    // fields.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e30f,
                              -1e30f,
                              0.5f,
                              2.5f,
                              -0.0f,
                              std::numeric_limits<float>::denorm_min()};
    // One 32-bit word per four bytes of Preset. The static_assert below makes the division exact,
    // so the copy covers the whole object.
    std::array<std::uint32_t, sizeof(Preset) / 4> words{};
    for (std::uint32_t& w : words) {
        // Five equally likely kinds of word. The last kind yields integers from -8 to 55 (rng() %
        // 64 gives 0..63, minus 8), which gives enumeration and unsigned fields both small legal
        // indices and negatives that wrap to huge unsigned values.
        const unsigned kind = rng() % 5;
        if (kind == 0) {
            w = static_cast<std::uint32_t>(rng());
        } else if (kind == 1) {
            std::memcpy(&w, &specials[rng() % std::size(specials)], 4);
        } else if (kind == 2) {
            const float f = std::uniform_real_distribution<float>(-2, 2)(rng);
            std::memcpy(&w, &f, 4);
        } else if (kind == 3) {
            const float f = std::uniform_real_distribution<float>(-30000, 30000)(rng);
            std::memcpy(&w, &f, 4);
        } else {
            w = static_cast<std::uint32_t>(static_cast<int>(rng() % 64) - 8);
        }
    }
    static_assert(sizeof(Preset) % 4 == 0);
    Preset p;
    // Overwrites the entire object, padding included, so each field of each type receives one of
    // the generated words.
    std::memcpy(static_cast<void*>(&p), words.data(), sizeof(Preset));
    // A bool may hold only 0 or 1; the random bytes above are overwritten, never read.
    p.hardSync = rng() & 1;
    p.arpEnabled = rng() & 1;
    p.arpLatch = rng() & 1;
    p.hybrid = rng() & 1;
    return p;
}

// Equality would fail on any NaN left behind, so this also proves the output is all finite.
TEST(Sanitize, IsIdempotentOnRandomPresets) {
    // A fixed seed makes the 400 presets identical on every run, so a failure can be replayed from
    // the traced index.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(testing::Message() << "preset " << i);
        const Preset p = randomPreset(rng);
        const Preset once = sanitize(p);
        // A second pass must change nothing, so every value produced by the first pass already
        // satisfies every rule.
        EXPECT_TRUE(sanitize(once) == once);
        // The four booleans are not altered by sanitize; the table rows only showed this for the
        // value 1.
        EXPECT_EQ(once.hardSync, p.hardSync);
        EXPECT_EQ(once.arpEnabled, p.arpEnabled);
        EXPECT_EQ(once.arpLatch, p.arpLatch);
        EXPECT_EQ(once.hybrid, p.hybrid);
        // The grain invariant is checked on all three oscillators, whatever their source, since
        // sanitize must enforce it on each.
        for (const HybridOscillator& o : once.osc) {
            EXPECT_GE(o.grainEnd, o.grainStart + 0.0099f);
            EXPECT_LE(o.grainEnd, 1.0f);
        }
    }
}

// ---------------------------------------------------------------------------------------------

std::array<HybridOscillator, 3> analogPair(Wave waveA, Wave waveB, float width, float pwm, float tune,
                                           float fine, float levelA, float levelB) {
    // Expected analog layout. A keeps the default source and takes waveA; B is switched to Analog
    // with waveB. Both take the shared width and pwm, and only B gets tune and fine.
    auto osc = defaultHybridOscillators();
    osc[0].wave = waveA;
    osc[0].width = width;
    osc[0].pwm = pwm;
    osc[0].level = levelA;
    osc[1].source = OscSource::Analog;
    osc[1].wave = waveB;
    osc[1].width = width;
    osc[1].pwm = pwm;
    osc[1].tune = tune;
    osc[1].fine = fine;
    osc[1].level = levelB;
    return osc;
}

// Adds the sub as oscillator C: an analog pulse tuned 12 semitones down, at the given level.
std::array<HybridOscillator, 3> withSub(std::array<HybridOscillator, 3> osc, float level) {
    osc[2].source = OscSource::Analog;
    osc[2].wave = Wave::Pulse;
    osc[2].tune = -12;
    osc[2].level = level;
    return osc;
}

// One conversion scenario: a classic input and the three oscillators hybridFromLegacy must produce
// for it.
struct LegacyCase {
    const char* name;
    Preset input;
    std::array<HybridOscillator, 3> expected;
};

std::vector<LegacyCase> legacyCases() {
    std::vector<LegacyCase> cases;
    cases.push_back(
        {"default analog", Preset(), analogPair(Wave::Saw, Wave::Pulse, 0.5f, 0.15f, 0, 7, 0.5f, 0.5f)});

    // osc2Semitones becomes B's tune and detune becomes B's fine, while pulseWidth and pwm go to
    // both A and B.
    Preset sub;
    sub.wave1 = Wave::Triangle;
    sub.wave2 = Wave::Sine;
    sub.pulseWidth = 0.3f;
    sub.pwm = 0.2f;
    sub.osc2Semitones = 12;
    sub.detune = -3;
    sub.subLevel = 1;
    sub.oscMix = 0.5f;
    cases.push_back(
        {"analog with full sub", sub,
         withSub(analogPair(Wave::Triangle, Wave::Sine, 0.3f, 0.2f, 12, -3, 0.25f, 0.25f), 0.5f)});

    Preset quarterSub;
    quarterSub.subLevel = 0.25f;
    quarterSub.oscMix = 0;
    cases.push_back({"analog, A only, quarter sub", quarterSub,
                     withSub(analogPair(Wave::Saw, Wave::Pulse, 0.5f, 0.15f, 0, 7, 0.8f, 0), 0.2f)});

    Preset bOnly;
    bOnly.oscMix = 1;
    cases.push_back(
        {"analog, B only, no sub", bOnly, analogPair(Wave::Saw, Wave::Pulse, 0.5f, 0.15f, 0, 7, 0, 1)});

    // Conversion does not sanitize, but a stored type outside the enumeration still plays the
    // analog engine.
    Preset unknownType;
    unknownType.type = static_cast<SynthType>(7);
    cases.push_back({"unknown type is analog", unknownType,
                     analogPair(Wave::Saw, Wave::Pulse, 0.5f, 0.15f, 0, 7, 0.5f, 0.5f)});

    // fmRatio, fmDepth and fmFeedback become A's ratio, depth and feedback. subLevel and oscMix
    // are set non-zero to show this engine ignores them: B and C stay at their defaults.
    Preset fm;
    fm.type = SynthType::FM;
    fm.fmRatio = 3.5f;
    fm.fmDepth = 5;
    fm.fmFeedback = 0.4f;
    fm.subLevel = 0.7f;
    fm.oscMix = 0.2f;
    auto fmOsc = defaultHybridOscillators();
    fmOsc[0].source = OscSource::FM;
    fmOsc[0].ratio = 3.5f;
    fmOsc[0].depth = 5;
    fmOsc[0].feedback = 0.4f;
    cases.push_back({"FM", fm, fmOsc});

    // wtBank, wtPosition and wtLfo become A's bank, position and scan. Sub and mix are again set
    // but leave B and C at their defaults.
    Preset wavetable;
    wavetable.type = SynthType::Wavetable;
    wavetable.wtBank = 5;
    wavetable.wtPosition = 0.3f;
    wavetable.wtLfo = 0.6f;
    wavetable.subLevel = 1;
    wavetable.oscMix = 0.7f;
    auto wtOsc = defaultHybridOscillators();
    wtOsc[0].source = OscSource::Wavetable;
    wtOsc[0].bank = 5;
    wtOsc[0].position = 0.3f;
    wtOsc[0].scan = 0.6f;
    cases.push_back({"wavetable", wavetable, wtOsc});
    return cases;
}

// Besides the oscillators, only `hybrid` may change: filter, envelopes, LFOs, matrix, effects,
// arpeggiator and the classic fields all stay.
TEST(HybridFromLegacy, ConvertsEachClassicEngine) {
    // The loop variable binds into the temporary vector, which range-for keeps alive, so each
    // input can be edited. Shared fields get non-default values so that a conversion resetting
    // them would be caught below.
    for (LegacyCase& c : legacyCases()) {
        SCOPED_TRACE(c.name);
        c.input.cutoff = 900;
        c.input.matrix[2] = {ModSource::Lfo, ModTarget::Pitch, 0.3f};
        c.input.delayMix = 0.4f;
        c.input.hardSync = true;
        const Preset out = hybridFromLegacy(c.input);
        EXPECT_TRUE(out.hybrid);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "oscillator "
                                            << "ABC"[i]);
            // Source and level are checked before the whole-struct comparison, so a failure first
            // reports the members most likely to differ.
            EXPECT_EQ(out.osc[i].source, c.expected[i].source);
            EXPECT_EQ(out.osc[i].level, c.expected[i].level);
            EXPECT_TRUE(out.osc[i] == c.expected[i]);
        }
        // Putting back the input's oscillators and clearing hybrid must reproduce the input
        // exactly. This proves those are the only two things conversion touched.
        Preset rest = out;
        rest.hybrid = false;
        rest.osc = c.input.osc;
        EXPECT_TRUE(rest == c.input) << "a field besides the oscillators changed";
    }
}

TEST(HybridFromLegacy, AnalogLevelsSumToOne) {
    for (float s = 0; s <= 1.0f; s += 0.125f) {
        for (float m = 0; m <= 1.0f; m += 0.125f) {
            SCOPED_TRACE(testing::Message() << "subLevel " << s << ", oscMix " << m);
            Preset p;
            p.subLevel = s;
            p.oscMix = m;
            const Preset out = hybridFromLegacy(p);
            EXPECT_NEAR(out.osc[0].level + out.osc[1].level + out.osc[2].level, 1.0f, 1e-6f);
            EXPECT_EQ(out.osc[2].source, s > 0 ? OscSource::Analog : OscSource::Off);
        }
    }
}

// A preset already marked hybrid is returned as is, even with type FM and a hand-built oscillator
// setup that conversion would otherwise overwrite.
TEST(HybridFromLegacy, HybridPresetIsReturnedUnchanged) {
    Preset p;
    p.hybrid = true;
    p.type = SynthType::FM;
    p.osc[1].source = OscSource::Granular;
    p.osc[1].level = 0.6f;
    p.osc[0].wave = Wave::Triangle;
    EXPECT_TRUE(hybridFromLegacy(p) == p);
}

} // namespace
} // namespace vora
