// The default sound, the stored enumeration values, grid-code lengths and index wrapping.
#include <vora/factory_bank.h>
#include <vora/floor_mod.h>
#include <vora/synth.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace vora {
namespace {

// One named comparison; the name becomes the SCOPED_TRACE label in expectRows, so a failure
// reports a path such as "osc[2].operators[5].frequency" rather than a bare index.
struct FieldRow {
    std::string name;
    double actual;
    double expected;
};

// Going through long long lets scoped enums, bools and unsigned codes all convert explicitly. The
// double then lets them share FieldRow and expectRows's tolerance with the float fields.
template <typename E> double num(E value) { return static_cast<double>(static_cast<long long>(value)); }

// Adds four rows named name.attack through name.release, so each of the three envelopes of the
// default sound is checked with one call.
void appendAdsr(std::vector<FieldRow>& rows, const std::string& name, const ADSRSettings& s, double attack,
                double decay, double sustain, double release) {
    rows.push_back({name + ".attack", s.attack, attack});
    rows.push_back({name + ".decay", s.decay, decay});
    rows.push_back({name + ".sustain", s.sustain, sustain});
    rows.push_back({name + ".release", s.release, release});
}

// Lists each scalar field of a default Preset against the default sound. The envelopes, per-LFO
// arrays, matrix and LFO 4 tables are appended below, and the oscillators come from appendHybrid.
std::vector<FieldRow> presetRows(const Preset& p) {
    std::vector<FieldRow> rows = {
        {"wave1", num(p.wave1), num(Wave::Saw)},
        {"wave2", num(p.wave2), num(Wave::Pulse)},
        {"detune", p.detune, 7},
        {"pulseWidth", p.pulseWidth, 0.5},
        {"pwm", p.pwm, 0.15},
        {"cutoff", p.cutoff, 2400},
        {"resonance", p.resonance, 0.2},
        {"filterEnv", p.filterEnv, 2},
        {"lfoRate", p.lfoRate, 4},
        {"vibrato", p.vibrato, 0.05},
        {"chorus", p.chorus, 0.3},
        {"gain", p.gain, 0.3},
        {"voiceMode", num(p.voiceMode), num(VoiceMode::Poly)},
        {"lfoShape", num(p.lfoShape), num(LfoShape::Sine)},
        {"glide", p.glide, 0},
        {"osc2Semitones", p.osc2Semitones, 0},
        {"subLevel", p.subLevel, 0},
        {"bendRange", p.bendRange, 2},
        {"oscMix", p.oscMix, 0.5},
        {"hardSync", num(p.hardSync), 0},
        {"type", num(p.type), num(SynthType::Analog)},
        {"fmRatio", p.fmRatio, 2},
        {"fmDepth", p.fmDepth, 2},
        {"fmFeedback", p.fmFeedback, 0},
        {"wtPosition", p.wtPosition, 0},
        {"wtLfo", p.wtLfo, 0},
        {"drive", p.drive, 0},
        {"delayTime", p.delayTime, 0.25},
        {"delayFeedback", p.delayFeedback, 0.25},
        {"delayMix", p.delayMix, 0},
        {"reverbMix", p.reverbMix, 0},
        {"chorusRate", p.chorusRate, 0.32},
        {"chorusDepth", p.chorusDepth, 0.003},
        {"chorusWidth", p.chorusWidth, 0.25},
        {"reverbDecay", p.reverbDecay, 0.76},
        {"reverbDamping", p.reverbDamping, 0.65},
        {"driveBlend", p.driveBlend, 1},
        {"arpEnabled", num(p.arpEnabled), 0},
        {"arpLatch", num(p.arpLatch), 0},
        {"arpFigure", num(p.arpFigure), 0},
        {"arpGrid", num(p.arpGrid), 6},
        {"arpOctaves", num(p.arpOctaves), 1},
        {"wtBank", num(p.wtBank), 0},
        {"arpGate", p.arpGate, 0.6},
        {"brightness", p.brightness, 0.5},
        {"movement", p.movement, 0},
        {"bite", p.bite, 0},
        {"space", p.space, 0},
        {"hybrid", num(p.hybrid), 0},
        {"noiseLevel", p.noiseLevel, 0},
        {"noiseTone", p.noiseTone, 8000},
        {"noiseSpeed", p.noiseSpeed, 1},
        {"noisePosition", p.noisePosition, 0},
        {"noiseColor", num(p.noiseColor), 0},
        {"noiseBank", num(p.noiseBank), 0},
        {"filterType", num(p.filterType), 0},
        {"filterDrive", p.filterDrive, 0},
        {"noiseKeytrack", p.noiseKeytrack, 0},
        {"noiseRandom", p.noiseRandom, 0},
        {"lfo2Rate", p.lfo2Rate, 0.5},
        {"lfo3Rate", p.lfo3Rate, 0.2},
        {"lfo3Morph", p.lfo3Morph, 0.5},
        {"lfo2Shape", num(p.lfo2Shape), 0},
        {"lfo3Shape", num(p.lfo3Shape), 5},
        {"lfo4Rate", p.lfo4Rate, 0.5},
        {"lfo4Sync", num(p.lfo4Sync), 0},
        {"lfo4Grid", num(p.lfo4Grid), 6},
        {"lfo4Reset", num(p.lfo4Reset), 0},
    };
    // The arguments follow appendAdsr's attack, decay, sustain, release order; of the three
    // envelopes, only the noise envelope has sustain 0.
    appendAdsr(rows, "amp", p.amp, 0.01, 0.25, 0.7, 0.35);
    appendAdsr(rows, "filter", p.filter, 0.02, 0.3, 0.25, 0.4);
    appendAdsr(rows, "noiseEnvelope", p.noiseEnvelope, 0.005, 0.15, 0, 0.12);
    // Three per-LFO arrays. Grid code 6 is also the arpGrid and lfo4Grid default, 0.25 beat per
    // GridCodeLengthsInBeats.
    for (int i = 0; i < 3; ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        rows.push_back({"lfoSync" + index, num(p.lfoSync[i]), 0});
        rows.push_back({"lfoGrid" + index, num(p.lfoGrid[i]), 6});
        rows.push_back({"lfoReset" + index, num(p.lfoReset[i]), 0});
    }
    // Each of the 16 matrix slots defaults to Off to Cutoff at depth 0. lfo4Points holds one sine
    // cycle across the 16 points: i = 4 gives sin(pi/2) = 1, and i = 12 gives -1.
    for (int i = 0; i < 16; ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        rows.push_back({"matrix" + index + ".source", num(p.matrix[i].source), num(ModSource::Off)});
        rows.push_back({"matrix" + index + ".target", num(p.matrix[i].target), num(ModTarget::Cutoff)});
        rows.push_back({"matrix" + index + ".depth", p.matrix[i].depth, 0});
        rows.push_back({"lfo4Points" + index, p.lfo4Points[i], std::sin(2 * M_PI * i / 16)});
        rows.push_back({"lfo4Curve" + index, p.lfo4Curve[i], 0});
        rows.push_back({"lfo4Step" + index, num(p.lfo4Step[i]), 0});
    }
    return rows;
}

// Oscillator A of the default sound plays an analog saw at full level; B and C are default-constructed.
void appendHybrid(std::vector<FieldRow>& out, int index, const HybridOscillator& h) {
    // Only index 0 expects the analog source and level 1; B and C expect Off and level 0, and
    // every other field is expected equal across all three.
    const bool a = index == 0;
    std::vector<FieldRow> rows = {
        {"source", num(h.source), num(a ? OscSource::Analog : OscSource::Off)},
        {"wave", num(h.wave), num(Wave::Saw)},
        {"bank", num(h.bank), 0},
        {"algorithm", num(h.algorithm), 0},
        {"level", h.level, a ? 1.0 : 0.0},
        {"tune", h.tune, 0},
        {"phase", h.phase, 0},
        {"random", h.random, 0},
        {"width", h.width, 0.5},
        {"pwm", h.pwm, 0},
        {"position", h.position, 0},
        {"scan", h.scan, 0},
        {"ratio", h.ratio, 2},
        {"depth", h.depth, 2},
        {"feedback", h.feedback, 0},
        {"fine", h.fine, 0},
        {"grainSize", h.grainSize, 0.08},
        {"grainDensity", h.grainDensity, 16},
        {"grainSpray", h.grainSpray, 0.1},
        {"grainReverse", h.grainReverse, 0},
        {"fmMode", h.fmMode, 0},
        {"grainStart", h.grainStart, 0},
        {"grainEnd", h.grainEnd, 1},
        {"wtBend", h.wtBend, 0},
        {"unison", h.unison, 1},
        {"unisonDetune", h.unisonDetune, 12},
        {"stereo", h.stereo, 0},
        {"drift", h.drift, 0},
        {"sync", h.sync, 0},
        {"ring", h.ring, 0},
        {"warpMode", h.warpMode, 0},
        {"warp", h.warp, 0},
        {"grainShape", h.grainShape, 0},
        {"grainPitch", h.grainPitch, 0},
        {"trim", h.trim, 1},
        {"fmSix", h.fmSix, 0},
        {"pluckDecay", h.pluckDecay, 2},
        {"pluckDamping", h.pluckDamping, 0.35},
        {"pluckPick", h.pluckPick, 0.23},
        {"pluckBrightness", h.pluckBrightness, 0.6},
        {"pluckStiffness", h.pluckStiffness, 0},
        {"additiveTilt", h.additiveTilt, 0.5},
        {"additiveOdd", h.additiveOdd, 0.5},
        {"additiveStretch", h.additiveStretch, 0},
        {"additiveDrive", h.additiveDrive, 0},
    };
    // Roughly 1/(i+1), rounded to two or three digits: index 2 is 0.33 and index 15 is 0.0625 =
    // 1/16.
    const double partials[16] = {1,    0.5, 0.33, 0.25,  0.2,   0.16,  0.14,  0.125,
                                 0.11, 0.1, 0.09, 0.083, 0.077, 0.071, 0.067, 0.0625};
    for (int i = 0; i < 16; ++i)
        rows.push_back({"partials[" + std::to_string(i) + "]", h.partials[i], partials[i]});
    // Operators 0 to 3 sit at ratios 1 to 4 with full level; operators 4 and 5 repeat ratios 1 and
    // 2 at level 0.
    const double ratios[6] = {1, 2, 3, 4, 1, 2};
    const double levels[6] = {1, 1, 1, 1, 0, 0};
    for (int i = 0; i < 6; ++i) {
        const FmOperator& op = h.operators[i];
        const std::string name = "operators[" + std::to_string(i) + "].";
        rows.push_back({name + "ratio", op.ratio, ratios[i]});
        rows.push_back({name + "level", op.level, levels[i]});
        rows.push_back({name + "velocity", op.velocity, 0});
        rows.push_back({name + "attack", op.attack, 0});
        rows.push_back({name + "decay", op.decay, 0});
        rows.push_back({name + "sustain", op.sustain, 1});
        rows.push_back({name + "release", op.release, 0.1});
        rows.push_back({name + "fixed", op.fixed, 0});
        rows.push_back({name + "frequency", op.frequency, 440});
    }
    // Prefixing afterwards keeps the names above short while traces still say which oscillator
    // failed, e.g. "osc[1].level".
    for (FieldRow& row : rows)
        out.push_back({"osc[" + std::to_string(index) + "]." + row.name, row.actual, row.expected});
}

// Uses EXPECT, not ASSERT, so one run reports every wrong default instead of stopping at the
// first. With the relative slack, 2400 may be off by about 0.0024 and 0.003 by about 1e-6.
void expectRows(const std::vector<FieldRow>& rows) {
    for (const FieldRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The stored fields are floats; compare at float precision so 0.15 means 0.15f.
        EXPECT_NEAR(row.actual, row.expected, 1e-6 * (1 + std::fabs(row.expected)));
    }
}

// Covers the whole tree: the scalar and nested rows, then the three oscillators.
TEST(SoundModel, DefaultPresetMatchesTheDefaultSound) {
    const Preset preset;
    std::vector<FieldRow> rows = presetRows(preset);
    for (int i = 0; i < 3; ++i) appendHybrid(rows, i, preset.osc[i]);
    expectRows(rows);
}

// The default Preset's oscillators equal the factory list, and oscillator B of that list equals a
// plain HybridOscillator, matching what appendHybrid expects for indices 1 and 2.
TEST(SoundModel, DefaultPresetOscillatorsAreTheFactoryStartingPoint) {
    EXPECT_EQ(Preset().osc, defaultHybridOscillators());
    EXPECT_EQ(defaultHybridOscillators()[1], HybridOscillator());
}

// Each change touches the last element of the deepest arrays: operator 5 of oscillator 2, and
// matrix slot 15. A comparison that skipped nested arrays or stopped short of their ends would
// call these equal.
TEST(SoundModel, EqualityComparesEveryNestedField) {
    Preset changed;
    changed.osc[2].operators[5].frequency = 441;
    EXPECT_NE(changed, Preset());
    Preset route;
    route.matrix[15].depth = 0.5f;
    EXPECT_NE(route, Preset());
    EXPECT_EQ(Preset(), Preset());
}

// These numbers are stored in preset files.
TEST(SoundModel, EnumerationValuesAreStable) {
    // ModTarget::Count and modTargetCount are both pinned at 50, and
    // PerOscillatorTargetsFollowTheirStride fills exactly up to 49. pi is compared at float
    // precision.
    const std::vector<FieldRow> rows = {
        {"Wave::Sine", num(Wave::Sine), 3},
        {"OscSource::Granular", num(OscSource::Granular), 4},
        {"OscSource::Additive", num(OscSource::Additive), 6},
        {"SynthType::Wavetable", num(SynthType::Wavetable), 2},
        {"VoiceMode::Legato", num(VoiceMode::Legato), 2},
        {"LfoShape::SampleHold", num(LfoShape::SampleHold), 4},
        {"ModSource::Pressure", num(ModSource::Pressure), 6},
        {"ModSource::NoiseEnvelope", num(ModSource::NoiseEnvelope), 9},
        {"ModSource::Lfo4", num(ModSource::Lfo4), 10},
        {"ModTarget::NoiseTone", num(ModTarget::NoiseTone), 7},
        {"ModTarget::Count", num(ModTarget::Count), 50},
        {"modTargetCount", modTargetCount, 50},
        {"motionShapeCount", motionShapeCount, 13},
        {"sampleBankCapacity", sampleBankCapacity, 41},
        {"pi", pi, 3.1415927},
    };
    expectRows(rows);
}

// Oscillator n's target is base + 8n for 8..31 and base + 6n for 32..49.
TEST(SoundModel, PerOscillatorTargetsFollowTheirStride) {
    // base is the A target's value; stride is the gap from A to B and again from B to C.
    struct Triple {
        ModTarget a, b, c;
        int base, stride;
    };
    // Eight triples at stride 8 fill 8..31: APitch 8, BPitch 16, CPitch 24, up to CWarp 31. Six at
    // stride 6 fill 32..49: APluckDecay 32, BPluckDecay 38, CPluckDecay 44, up to CAddStretch 49.
    // That leaves no gap below Count.
    const Triple triples[] = {
        {ModTarget::APitch, ModTarget::BPitch, ModTarget::CPitch, 8, 8},
        {ModTarget::AWidth, ModTarget::BWidth, ModTarget::CWidth, 9, 8},
        {ModTarget::ALevel, ModTarget::BLevel, ModTarget::CLevel, 10, 8},
        {ModTarget::AFmDepth, ModTarget::BFmDepth, ModTarget::CFmDepth, 11, 8},
        {ModTarget::APosition, ModTarget::BPosition, ModTarget::CPosition, 12, 8},
        {ModTarget::AGrainSize, ModTarget::BGrainSize, ModTarget::CGrainSize, 13, 8},
        {ModTarget::AGrainDensity, ModTarget::BGrainDensity, ModTarget::CGrainDensity, 14, 8},
        {ModTarget::AWarp, ModTarget::BWarp, ModTarget::CWarp, 15, 8},
        {ModTarget::APluckDecay, ModTarget::BPluckDecay, ModTarget::CPluckDecay, 32, 6},
        {ModTarget::APluckDamping, ModTarget::BPluckDamping, ModTarget::CPluckDamping, 33, 6},
        {ModTarget::APluckPick, ModTarget::BPluckPick, ModTarget::CPluckPick, 34, 6},
        {ModTarget::AAddTilt, ModTarget::BAddTilt, ModTarget::CAddTilt, 35, 6},
        {ModTarget::AAddOdd, ModTarget::BAddOdd, ModTarget::CAddOdd, 36, 6},
        {ModTarget::AAddStretch, ModTarget::BAddStretch, ModTarget::CAddStretch, 37, 6},
    };
    for (const Triple& t : triples) {
        SCOPED_TRACE(t.base);
        EXPECT_EQ(static_cast<int>(t.a), t.base);
        EXPECT_EQ(static_cast<int>(t.b), t.base + t.stride);
        EXPECT_EQ(static_cast<int>(t.c), t.base + 2 * t.stride);
    }
}

// Codes run in threes of x, 2x/3 and 1.5x, with x halving each group: code 0 is 1 beat, 3 is 0.5,
// 6 is 0.25, 9 is 0.125 and 12 is 1/16.
TEST(SoundModel, GridCodeLengthsInBeats) {
    struct Case {
        unsigned code;
        float beats;
    };
    // Past code 14 no new lengths appear. Codes 15 to 17 repeat 12 to 14, and codes 40 and
    // 4000000000 both give 1/24, the value of code 13.
    const Case cases[] = {
        {0, 1.0f},       {1, 2.0f / 3},   {2, 1.5f},       {3, 0.5f},       {4, 1.0f / 3},
        {5, 0.75f},      {6, 0.25f},      {7, 1.0f / 6},   {8, 0.375f},     {9, 0.125f},
        {10, 1.0f / 12}, {11, 0.1875f},   {12, 1.0f / 16}, {13, 1.0f / 24}, {14, 3.0f / 32},
        {15, 1.0f / 16}, {16, 1.0f / 24}, {17, 3.0f / 32}, {40, 1.0f / 24}, {4000000000u, 1.0f / 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_FLOAT_EQ(lfoBeatLength(c.code), c.beats);
    }
}

// A synced rate is beats per second divided by beats per cycle. At 120 bpm that is 2 beats per
// second, so code 6 (0.25 beat) gives 8 Hz and code 1 (2/3 beat) gives 3 Hz.
TEST(SoundModel, SyncedLfoRateAt120Bpm) {
    const float bpm = 120;
    EXPECT_FLOAT_EQ(bpm / 60 / lfoBeatLength(6), 8.0f);
    EXPECT_FLOAT_EQ(bpm / 60 / lfoBeatLength(1), 3.0f);
}

// The result is the floor remainder, so negatives wrap upward: -4 mod 3 is 2 because -4 = 3 × (-2)
// + 2.
TEST(FloorMod, WrapsIntoZeroToNMinusOne) {
    struct Case {
        int value, n, expected;
    };
    // The extremes reach int's range ends: -2147483648 = 3 × (-715827883) + 1, and 2147483647 = 7
    // × 306783378 + 1. The test expects 0 whenever n is 0 or below.
    const Case cases[] = {
        {5, 3, 2},  {-1, 3, 2}, {-3, 3, 0},      {-4, 3, 2},      {0, 5, 0}, {7, 7, 0},
        {-7, 7, 0}, {-1, 1, 0}, {INT_MIN, 3, 1}, {INT_MAX, 7, 1}, {4, 0, 0}, {4, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " mod " + std::to_string(c.n));
        EXPECT_EQ(floorMod(c.value, c.n), c.expected);
    }
    // Makes constant evaluation a build requirement: this file stops compiling if floorMod cannot
    // run at compile time.
    static_assert(floorMod(-1, 12) == 11);
}

} // namespace
} // namespace vora
