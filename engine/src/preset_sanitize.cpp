// Cleaning a sound into its legal ranges, and converting classic sounds to the hybrid voice.
//
// Every sound passes `sanitize` before it reaches an engine or a file, so the limits here are
// the contract the rest of the program relies on. The fallbacks for non-finite values are
// chosen per field and are not always the record's defaults.
#include <vora/factory_bank.h>
#include <vora/preset.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace vora {
namespace {

// A NaN or infinity carries no usable intent, so it gets a fixed safe value rather than a bound.
float clean(float x, float lo, float hi, float fallback) {
    if (!std::isfinite(x)) return fallback;
    return std::clamp(x, lo, hi);
}

template <typename Record> struct FloatLimit {
    float Record::*field;
    float lo;
    float hi;
    float fallback;
};

template <typename Record, std::size_t n> void cleanFloats(Record& r, const FloatLimit<Record> (&table)[n]) {
    for (const auto& f : table) r.*f.field = clean(r.*f.field, f.lo, f.hi, f.fallback);
}

template <std::size_t n> void cleanArray(std::array<float, n>& values, float lo, float hi, float fallback) {
    for (float& v : values) v = clean(v, lo, hi, fallback);
}

// Switches stored as floats: the engine reads them as on/off, so keep them at exactly 0 or 1.
float toSwitch(float x) { return x >= 0.5f ? 1.0f : 0.0f; }

// Compared as unsigned so that a negative stored value also counts as out of range.
template <typename E> E limitEnum(E value, E last) {
    using U = std::underlying_type_t<E>;
    return static_cast<unsigned>(static_cast<U>(value)) > static_cast<unsigned>(static_cast<U>(last))
               ? static_cast<E>(0)
               : value;
}

template <std::size_t n> void limitArray(std::array<unsigned, n>& values, unsigned hi) {
    for (unsigned& v : values) v = std::min(v, hi);
}

constexpr FloatLimit<Preset> presetFloats[] = {
    {&Preset::detune, -100, 100, 7},
    {&Preset::pulseWidth, 0.05f, 0.95f, 0.5f},
    {&Preset::pwm, 0, 0.45f, 0},
    {&Preset::cutoff, 20, 20000, 2400},
    {&Preset::resonance, 0, 1, 0.2f},
    {&Preset::filterEnv, -6, 6, 2},
    {&Preset::lfoRate, 0.01f, 30, 4},
    {&Preset::vibrato, 0, 2, 0.05f},
    {&Preset::chorus, 0, 1, 0.3f},
    {&Preset::gain, 0, 1, 0.3f},
    {&Preset::glide, 0, 2, 0},
    {&Preset::osc2Semitones, -24, 24, 0},
    {&Preset::subLevel, 0, 1, 0},
    {&Preset::bendRange, 0, 24, 2},
    {&Preset::oscMix, 0, 1, 0.5f},
    {&Preset::fmRatio, 0.25f, 16, 2},
    {&Preset::fmDepth, 0, 12, 2},
    {&Preset::fmFeedback, 0, 0.9f, 0},
    {&Preset::wtPosition, 0, 1, 0},
    {&Preset::wtLfo, 0, 1, 0},
    {&Preset::drive, 0, 1, 0},
    {&Preset::delayTime, 0.02f, 0.9f, 0.25f},
    {&Preset::delayFeedback, 0, 0.85f, 0.25f},
    {&Preset::delayMix, 0, 0.7f, 0},
    {&Preset::reverbMix, 0, 0.65f, 0},
    {&Preset::chorusRate, 0.05f, 5, 0.32f},
    {&Preset::chorusDepth, 0, 0.012f, 0.003f},
    {&Preset::chorusWidth, 0, 0.5f, 0.25f},
    {&Preset::reverbDecay, 0.1f, 0.92f, 0.76f},
    {&Preset::reverbDamping, 0, 0.95f, 0.65f},
    {&Preset::driveBlend, 0, 1, 1},
    {&Preset::arpGate, 0.05f, 0.98f, 0.6f},
    {&Preset::brightness, 0, 1, 0.5f},
    {&Preset::movement, 0, 1, 0},
    {&Preset::bite, 0, 1, 0},
    {&Preset::space, 0, 1, 0},
    {&Preset::noiseLevel, 0, 1, 0},
    {&Preset::noiseTone, 20, 20000, 8000},
    {&Preset::noiseSpeed, 0.25f, 4, 1},
    {&Preset::noisePosition, 0, 1, 0},
    {&Preset::filterDrive, 0, 1, 0},
    {&Preset::noiseKeytrack, 0, 1, 0},
    {&Preset::noiseRandom, 0, 1, 0},
    {&Preset::lfo2Rate, 0.01f, 30, 0.5f},
    {&Preset::lfo3Rate, 0.01f, 30, 0.2f},
    {&Preset::lfo3Morph, 0, 1, 0.5f},
    {&Preset::lfo4Rate, 0.01f, 30, 0.5f},
};

// Shared by the amplitude, filter and noise envelopes.
constexpr FloatLimit<ADSRSettings> envelopeFloats[] = {
    {&ADSRSettings::attack, 0, 20, 0.01f},
    {&ADSRSettings::decay, 0, 20, 0.2f},
    {&ADSRSettings::sustain, 0, 1, 0.7f},
    {&ADSRSettings::release, 0, 20, 0.3f},
};

constexpr FloatLimit<HybridOscillator> oscillatorFloats[] = {
    {&HybridOscillator::level, 0, 1, 0},
    {&HybridOscillator::tune, -36, 36, 0},
    {&HybridOscillator::phase, 0, 360, 0},
    {&HybridOscillator::random, 0, 1, 0},
    {&HybridOscillator::width, 0.05f, 0.95f, 0.5f},
    {&HybridOscillator::pwm, 0, 0.45f, 0},
    {&HybridOscillator::position, 0, 1, 0},
    {&HybridOscillator::scan, 0, 1, 0},
    {&HybridOscillator::ratio, 0.25f, 16, 2},
    {&HybridOscillator::depth, 0, 12, 2},
    {&HybridOscillator::feedback, 0, 0.9f, 0},
    {&HybridOscillator::fine, -100, 100, 0},
    {&HybridOscillator::grainSize, 0.01f, 0.25f, 0.08f},
    {&HybridOscillator::grainDensity, 1, 40, 16},
    {&HybridOscillator::grainSpray, 0, 1, 0.1f},
    {&HybridOscillator::grainReverse, 0, 1, 0},
    {&HybridOscillator::fmMode, 0, 1, 0},
    {&HybridOscillator::grainStart, 0, 0.99f, 0},
    {&HybridOscillator::grainEnd, 0.01f, 1, 1},
    {&HybridOscillator::wtBend, -1, 1, 0},
    {&HybridOscillator::unison, 1, 3, 1},
    {&HybridOscillator::unisonDetune, 0, 40, 12},
    {&HybridOscillator::stereo, 0, 1, 0},
    {&HybridOscillator::drift, 0, 20, 0},
    {&HybridOscillator::sync, 0, 1, 0},
    {&HybridOscillator::ring, 0, 1, 0},
    {&HybridOscillator::warpMode, 0, 3, 0},
    {&HybridOscillator::warp, 0, 1, 0},
    {&HybridOscillator::grainShape, 0, 3, 0},
    {&HybridOscillator::grainPitch, 0, 24, 0},
    {&HybridOscillator::trim, 0, 2, 1},
    {&HybridOscillator::fmSix, 0, 1, 0},
    {&HybridOscillator::pluckDecay, 0.05f, 12, 2},
    {&HybridOscillator::pluckDamping, 0, 1, 0.35f},
    {&HybridOscillator::pluckPick, 0.02f, 0.98f, 0.23f},
    {&HybridOscillator::pluckBrightness, 0, 1, 0.6f},
    {&HybridOscillator::pluckStiffness, 0, 0.01f, 0},
    {&HybridOscillator::additiveTilt, -1, 1, 0.5f},
    {&HybridOscillator::additiveOdd, 0, 1, 0.5f},
    {&HybridOscillator::additiveStretch, 0, 0.01f, 0},
    {&HybridOscillator::additiveDrive, 0, 1, 0},
};

constexpr FloatLimit<FmOperator> operatorFloats[] = {
    {&FmOperator::ratio, 0.125f, 32, 1},     {&FmOperator::level, 0, 1, 1},
    {&FmOperator::velocity, 0, 1, 0},        {&FmOperator::attack, 0, 20, 0},
    {&FmOperator::decay, 0, 20, 0},          {&FmOperator::sustain, 0, 1, 1},
    {&FmOperator::release, 0, 20, 0.1f},     {&FmOperator::fixed, 0, 1, 0},
    {&FmOperator::frequency, 1, 16000, 440},
};

// The last legal value of each unsigned Preset field.
constexpr struct {
    unsigned Preset::*field;
    unsigned hi;
} presetUnsigned[] = {
    {&Preset::wtBank, sampleBankCapacity - 1},
    {&Preset::noiseBank, sampleBankCapacity - 1},
    {&Preset::noiseColor, 3},
    {&Preset::filterType, 3},
    {&Preset::arpFigure, 19},
    {&Preset::arpGrid, 14},
    {&Preset::lfo4Grid, 14},
    {&Preset::lfo4Sync, 1},
    {&Preset::lfo4Reset, 2},
    {&Preset::lfo2Shape, 3},
    {&Preset::lfo3Shape, motionShapeCount - 1},
};

// Every float of an oscillator and of an operator must have a row above; a field added to the
// records without one would pass unchecked.
static_assert(std::size(oscillatorFloats) ==
              (sizeof(HybridOscillator) - sizeof(HybridOscillator::source) - sizeof(HybridOscillator::wave) -
               sizeof(HybridOscillator::bank) - sizeof(HybridOscillator::algorithm) -
               sizeof(HybridOscillator::partials) - sizeof(HybridOscillator::operators)) /
                  sizeof(float));
static_assert(std::size(operatorFloats) == sizeof(FmOperator) / sizeof(float));

void sanitizeOscillator(HybridOscillator& o) {
    cleanFloats(o, oscillatorFloats);
    cleanArray(o.partials, 0, 1, 0);
    // std::round rounds halves away from zero, which is the rule for these counts.
    o.unison = std::round(o.unison);
    o.warpMode = std::round(o.warpMode);
    o.grainShape = std::round(o.grainShape);
    o.fmMode = toSwitch(o.fmMode);
    o.fmSix = toSwitch(o.fmSix);
    // The grain region must never be empty; the start stays where the user put it. With the
    // start at most 0.99 the raised end is at most 1.
    o.grainEnd = std::max(o.grainEnd, o.grainStart + 0.01f);

    o.source = limitEnum(o.source, OscSource::Additive);
    o.wave = limitEnum(o.wave, Wave::Sine);
    o.bank = std::min(o.bank, sampleBankCapacity - 1);
    o.algorithm = std::min(o.algorithm, 7u);

    for (FmOperator& op : o.operators) {
        cleanFloats(op, operatorFloats);
        op.fixed = toSwitch(op.fixed);
    }
}

} // namespace

Preset sanitize(const Preset& in) {
    Preset p = in;

    cleanFloats(p, presetFloats);
    for (ADSRSettings* env : {&p.amp, &p.filter, &p.noiseEnvelope}) cleanFloats(*env, envelopeFloats);
    cleanArray(p.lfo4Points, -1, 1, 0);
    cleanArray(p.lfo4Curve, -1, 1, 0);

    // Source, target and depth are cleaned independently: a route with a broken target keeps
    // its depth.
    for (ModRoute& route : p.matrix) {
        route.source = limitEnum(route.source, ModSource::Lfo4);
        route.target = limitEnum(route.target, static_cast<ModTarget>(modTargetCount - 1));
        route.depth = clean(route.depth, -1, 1, 0);
    }

    p.wave1 = limitEnum(p.wave1, Wave::Sine);
    p.wave2 = limitEnum(p.wave2, Wave::Sine);
    p.voiceMode = limitEnum(p.voiceMode, VoiceMode::Legato);
    p.lfoShape = limitEnum(p.lfoShape, LfoShape::SampleHold);
    p.type = limitEnum(p.type, SynthType::Wavetable);

    for (const auto& u : presetUnsigned) p.*u.field = std::min(p.*u.field, u.hi);
    p.arpOctaves = std::clamp(p.arpOctaves, 1u, 4u);
    limitArray(p.lfoSync, 1);
    limitArray(p.lfoGrid, 14);
    limitArray(p.lfoReset, 2);
    limitArray(p.lfo4Step, 1);

    for (HybridOscillator& o : p.osc) sanitizeOscillator(o);
    return p;
}

Preset hybridFromLegacy(const Preset& legacy) {
    if (legacy.hybrid) return legacy;

    Preset p = legacy;
    p.hybrid = true;
    p.osc = defaultHybridOscillators();
    HybridOscillator& a = p.osc[0];
    HybridOscillator& b = p.osc[1];
    HybridOscillator& c = p.osc[2];

    switch (p.type) {
    case SynthType::Wavetable:
        a.source = OscSource::Wavetable;
        a.bank = p.wtBank;
        a.position = p.wtPosition;
        a.scan = p.wtLfo;
        break;
    case SynthType::FM:
        // The default A already has `fmMode` 0 (fixed-ratio FM) and algorithm 0, as the classic
        // FM engine plays.
        a.source = OscSource::FM;
        a.ratio = p.fmRatio;
        a.depth = p.fmDepth;
        a.feedback = p.fmFeedback;
        break;
    default: {
        // Dividing by (s + 1) keeps the sum of the three levels at 1, as the classic mix was.
        // A negative or NaN sub level (only possible in an unsanitized input) counts as none, so
        // the division below can never be by zero.
        const float s = p.subLevel > 0 ? p.subLevel : 0;
        const float m = p.oscMix;
        a.wave = p.wave1;
        a.width = p.pulseWidth;
        a.pwm = p.pwm;
        a.level = (1 - m) / (s + 1);

        b.source = OscSource::Analog;
        b.wave = p.wave2;
        b.width = p.pulseWidth;
        b.pwm = p.pwm;
        b.tune = p.osc2Semitones;
        b.fine = p.detune;
        b.level = m / (s + 1);

        if (s > 0) {
            c.source = OscSource::Analog;
            c.wave = Wave::Pulse;
            c.tune = -12;
            c.level = s / (s + 1);
        }
        break;
    }
    }
    return p;
}

} // namespace vora
