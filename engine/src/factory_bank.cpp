// The 88 factory sounds. Every sound is built in the classic single-engine form first and then
// converted to the hybrid voice, so the bank keeps sounding as it did before oscillators A, B and
// C existed; the later categories add their layers on top of a converted sound.
#include <vora/factory_bank.h>
#include <vora/preset.h>

#include <iterator>

namespace vora {

// Forwards to initialHybridOscillators, so both give the same three oscillators.
std::array<HybridOscillator, 3> defaultHybridOscillators() { return initialHybridOscillators(); }

namespace qel {
namespace {

// One display name per factory index, read directly by factoryName; the static_assert below ties
// its length to factorySoundCount, so adding a sound without a name, or a name without a sound,
// fails to compile.
constexpr const char* names[] = {
    "Pulse Bass",      "Round Bass",     "Rubber Bass",    "Bright Lead",   "Singing Pulse", "Soft Triangle",
    "Warm Pad",        "Moving PWM Pad", "Dark Cloud",     "Classic Brass", "Soft Brass",    "Punch Brass",
    "Deep Triangle",   "Acid Pulse",     "Hollow Bass",    "Glass Pluck",   "Short Clav",    "Saw Stack",
    "PWM Strings",     "Slow Sweep",     "Air Pad",        "Soft Organ",    "Narrow Lead",   "Dusk Keys",
    "Sub Foundation",  "Tight Sequence", "Octave Pulse",   "Wood Bass",     "Liquid Bass",   "Muted Saw",
    "Wide Solo",       "Hollow Solo",    "Triangle Flute", "PWM Solo",      "Reso Whistle",  "Soft Port",
    "Velvet Strings",  "Night Ensemble", "Breathing Pad",  "Frozen Pulse",  "Slow Horizon",  "Thin Air",
    "Synth Piano",     "Bell Keys",      "Round Pluck",    "Plucked Brass", "Reed Organ",    "Arcade Pulse",
    "Legato Sub Bass", "Sync Lead",      "Mono Slide",     "Hollow Sub",    "Random Motion", "Triangle Drift",
    "Square PWM",      "Wide Fifth",     "Glass Bell",     "FM Electric",   "Tine Keys",     "Metal Bass",
    "FM Organ",        "Soft Mallet",    "FM Pluck",       "Harmonic Reed", "WT Silk",       "WT Sweep",
    "WT Hollow",       "WT Brass",       "WT Air",         "WT Bass",       "WT Motion",     "WT Keys",
    "Zanto Stack",     "Glass Brass",    "Analog Air",     "WT Metal",      "FM Pulse",      "Night Layers",
    "Three Suns",      "Hybrid Init",    "Grain Cloud",    "Grain Dust",    "Grain Drift",   "Grain Reverse",
    "Grain Pluck",     "Grain Mist",     "Grain Bass",     "Grain Aurora",
};
static_assert(std::size(names) == factorySoundCount);

// First index of categories 1..5.
constexpr int categoryStarts[] = {0, 56, 64, 72, 80};

// Lower bounds of the index ranges: [0, 48) rows of analogSounds, [48, 56) performance variations,
// [56, 64) FM, [64, 72) wavetable, [72, 80) hybrid, [80, factorySoundCount) granular.
// categoryStarts above repeats 56, 64, 72 and 80 as literals, so moving a boundary means editing
// both.
constexpr int performanceFirst = 48;
constexpr int fmFirst = 56;
constexpr int wavetableFirst = 64;
constexpr int hybridFirst = 72;
constexpr int granularFirst = 80;

// The twenty values of a version-1 preset file, which is all an analog factory sound sets.
struct AnalogSound {
    // Field order must match the brace rows of analogSounds: aggregate initialization fills fields
    // by position, and most fields are float, so reordering them would swap values without any
    // compile error.
    Wave wave1, wave2;
    float detune, pulseWidth, pwm, cutoff, resonance, filterEnv, lfoRate, vibrato, chorus, gain;
    // Both take {attack, decay, sustain, release} in the order the row comment shows.
    ADSRSettings amp, filter;
};

// Sounds 12-23 were made from sound i - 12 and sounds 24-47 from sound i - 24 by overriding some of
// these values and sanitizing. Every override lies inside the sanitizer's limits, so the rows hold
// the values that derivation produces.
// clang-format off
constexpr AnalogSound analogSounds[] = {
    //       wave1, wave2, detune, pulseWidth, pwm, cutoff, resonance, filterEnv, lfoRate, vibrato,
    //       chorus, gain, amp {A, D, S, R}, filter {A, D, S, R}
    /*  0 */ {Wave::Pulse, Wave::Pulse, 2, 0.42f, 0.025f, 260, 0.28f, 3.5f, 1.4f, 0, 0, 0.68f, {0.004f, 0.18f, 0.65f, 0.12f}, {0.002f, 0.16f, 0.05f, 0.1f}},
    /*  1 */ {Wave::Triangle, Wave::Triangle, 1, 0.5f, 0, 700, 0.1f, 0.6f, 1, 0, 0.06f, 0.82f, {0.008f, 0.25f, 0.85f, 0.18f}, {0.01f, 0.3f, 0.4f, 0.2f}},
    /*  2 */ {Wave::Saw, Wave::Pulse, 3, 0.35f, 0.035f, 180, 0.72f, 4.5f, 2, 0, 0.05f, 0.62f, {0.003f, 0.22f, 0.45f, 0.14f}, {0.002f, 0.24f, 0.02f, 0.12f}},
    /*  3 */ {Wave::Saw, Wave::Saw, 9, 0.5f, 0, 4200, 0.22f, 1.2f, 5.2f, 0.08f, 0.24f, 0.5f, {0.008f, 0.2f, 0.8f, 0.25f}, {0.015f, 0.3f, 0.45f, 0.3f}},
    /*  4 */ {Wave::Pulse, Wave::Triangle, -4, 0.3f, 0.08f, 2600, 0.38f, 1, 4.8f, 0.12f, 0.22f, 0.56f, {0.02f, 0.25f, 0.8f, 0.32f}, {0.04f, 0.35f, 0.5f, 0.3f}},
    /*  5 */ {Wave::Triangle, Wave::Triangle, 6, 0.5f, 0, 3400, 0.12f, 0.4f, 4.5f, 0.09f, 0.3f, 0.65f, {0.035f, 0.3f, 0.75f, 0.42f}, {0.04f, 0.4f, 0.6f, 0.4f}},
    /*  6 */ {Wave::Saw, Wave::Triangle, 11, 0.5f, 0, 850, 0.16f, 1.8f, 0.35f, 0.04f, 0.65f, 0.43f, {0.75f, 0.8f, 0.78f, 1.6f}, {1.1f, 1.2f, 0.65f, 1.6f}},
    /*  7 */ {Wave::Pulse, Wave::Pulse, 8, 0.5f, 0.22f, 1600, 0.2f, 0.8f, 0.42f, 0.03f, 0.75f, 0.4f, {0.6f, 1, 0.8f, 1.8f}, {0.9f, 1.1f, 0.65f, 1.7f}},
    /*  8 */ {Wave::Saw, Wave::Pulse, -12, 0.46f, 0.1f, 280, 0.32f, 2.3f, 0.23f, 0.05f, 0.72f, 0.48f, {1.1f, 1.2f, 0.72f, 1.9f}, {1.5f, 1.3f, 0.55f, 1.9f}},
    /*  9 */ {Wave::Saw, Wave::Saw, 6, 0.5f, 0, 1100, 0.22f, 2.5f, 4.7f, 0.025f, 0.2f, 0.42f, {0.025f, 0.22f, 0.7f, 0.22f}, {0.035f, 0.3f, 0.32f, 0.25f}},
    /* 10 */ {Wave::Saw, Wave::Triangle, 5, 0.5f, 0, 850, 0.15f, 2, 4.3f, 0.03f, 0.35f, 0.49f, {0.09f, 0.4f, 0.75f, 0.48f}, {0.12f, 0.45f, 0.45f, 0.45f}},
    /* 11 */ {Wave::Saw, Wave::Pulse, 4, 0.4f, 0.015f, 1500, 0.32f, 3, 3.8f, 0.015f, 0.12f, 0.4f, {0.008f, 0.16f, 0.5f, 0.18f}, {0.012f, 0.19f, 0.15f, 0.18f}},
    /* 12 */ {Wave::Triangle, Wave::Triangle, 0, 0.42f, 0.025f, 190, 0.28f, 0.2f, 1.4f, 0, 0, 0.68f, {0.004f, 0.2f, 0.8f, 0.14f}, {0.002f, 0.16f, 0.05f, 0.1f}},
    /* 13 */ {Wave::Saw, Wave::Pulse, 1, 0.5f, 0, 180, 0.72f, 4.8f, 1, 0, 0.06f, 0.82f, {0.002f, 0.2f, 0.3f, 0.1f}, {0.001f, 0.18f, 0, 0.1f}},
    /* 14 */ {Wave::Pulse, Wave::Pulse, -1, 0.22f, 0.035f, 420, 0.35f, 1.3f, 2, 0, 0.05f, 0.62f, {0.003f, 0.22f, 0.45f, 0.14f}, {0.002f, 0.24f, 0.02f, 0.12f}},
    /* 15 */ {Wave::Triangle, Wave::Saw, 9, 0.5f, 0, 4200, 0.22f, 1, 5.2f, 0.08f, 0.2f, 0.5f, {0.002f, 0.6f, 0, 0.24f}, {0.001f, 0.35f, 0, 0.18f}},
    /* 16 */ {Wave::Pulse, Wave::Pulse, -4, 0.18f, 0.08f, 1800, 0.38f, 1, 4.8f, 0.12f, 0.08f, 0.56f, {0.002f, 0.16f, 0, 0.08f}, {0.001f, 0.12f, 0, 0.08f}},
    /* 17 */ {Wave::Saw, Wave::Saw, 14, 0.5f, 0, 5200, 0.12f, 0.4f, 4.5f, 0.09f, 0.42f, 0.65f, {0.014f, 0.2f, 0.8f, 0.25f}, {0.04f, 0.4f, 0.6f, 0.4f}},
    /* 18 */ {Wave::Pulse, Wave::Pulse, 11, 0.45f, 0.19f, 2100, 0.16f, 1.8f, 0.6f, 0.04f, 0.55f, 0.43f, {0.4f, 0.8f, 0.8f, 1.4f}, {1.1f, 1.2f, 0.65f, 1.6f}},
    /* 19 */ {Wave::Pulse, Wave::Pulse, 8, 0.5f, 0.22f, 450, 0.4f, 3.4f, 0.42f, 0.03f, 0.75f, 0.4f, {1.4f, 1, 0.8f, 2}, {2.2f, 1.1f, 0.55f, 2}},
    /* 20 */ {Wave::Triangle, Wave::Triangle, 15, 0.46f, 0.1f, 4600, 0.32f, 0.3f, 0.23f, 0.05f, 0.7f, 0.48f, {1.5f, 1, 0.75f, 2.5f}, {1.5f, 1.3f, 0.55f, 1.9f}},
    /* 21 */ {Wave::Triangle, Wave::Triangle, 0, 0.5f, 0, 1400, 0.22f, 0.2f, 4.7f, 0.025f, 0.3f, 0.42f, {0.006f, 0.12f, 0.9f, 0.15f}, {0.035f, 0.3f, 0.32f, 0.25f}},
    /* 22 */ {Wave::Pulse, Wave::Saw, 3, 0.12f, 0, 3600, 0.24f, 2, 4.3f, 0.03f, 0.35f, 0.49f, {0.008f, 0.18f, 0.72f, 0.2f}, {0.12f, 0.45f, 0.45f, 0.45f}},
    /* 23 */ {Wave::Triangle, Wave::Pulse, 4, 0.4f, 0.015f, 650, 0.18f, 1.8f, 3.8f, 0.015f, 0.4f, 0.4f, {0.012f, 0.7f, 0.35f, 0.8f}, {0.004f, 0.65f, 0.2f, 0.7f}},
    /* 24 */ {Wave::Triangle, Wave::Triangle, 0, 0.42f, 0.025f, 120, 0.28f, 0.1f, 1.4f, 0, 0, 0.85f, {0.008f, 0.2f, 0.9f, 0.1f}, {0.002f, 0.16f, 0.05f, 0.1f}},
    /* 25 */ {Wave::Triangle, Wave::Triangle, 1, 0.5f, 0, 240, 0.1f, 2.8f, 1, 0, 0, 0.82f, {0.002f, 0.12f, 0.15f, 0.06f}, {0.001f, 0.1f, 0, 0.06f}},
    /* 26 */ {Wave::Pulse, Wave::Pulse, 7, 0.16f, 0.035f, 680, 0.25f, 2, 2, 0, 0.05f, 0.62f, {0.003f, 0.24f, 0.5f, 0.12f}, {0.002f, 0.24f, 0.02f, 0.12f}},
    /* 27 */ {Wave::Triangle, Wave::Pulse, 9, 0.3f, 0, 380, 0.22f, 1.2f, 5.2f, 0.08f, 0, 0.5f, {0.003f, 0.32f, 0.05f, 0.1f}, {0.015f, 0.3f, 0.45f, 0.3f}},
    /* 28 */ {Wave::Pulse, Wave::Triangle, -4, 0.3f, 0.08f, 160, 0.8f, 4.2f, 4.8f, 0, 0.04f, 0.56f, {0.02f, 0.25f, 0.8f, 0.32f}, {0.003f, 0.5f, 0.1f, 0.2f}},
    /* 29 */ {Wave::Saw, Wave::Saw, 3, 0.5f, 0, 390, 0.15f, 0.5f, 4.5f, 0.09f, 0, 0.65f, {0.004f, 0.22f, 0.6f, 0.12f}, {0.04f, 0.4f, 0.6f, 0.4f}},
    /* 30 */ {Wave::Saw, Wave::Saw, 17, 0.5f, 0, 4700, 0.16f, 1.8f, 0.35f, 0.07f, 0.45f, 0.43f, {0.015f, 0.25f, 0.8f, 0.35f}, {1.1f, 1.2f, 0.65f, 1.6f}},
    /* 31 */ {Wave::Pulse, Wave::Pulse, 8, 0.18f, 0.03f, 2400, 0.4f, 0.8f, 0.42f, 0.03f, 0.12f, 0.4f, {0.01f, 0.25f, 0.75f, 0.25f}, {0.9f, 1.1f, 0.65f, 1.7f}},
    /* 32 */ {Wave::Triangle, Wave::Triangle, 1, 0.46f, 0.1f, 2900, 0.32f, 0.2f, 5.4f, 0.16f, 0.1f, 0.48f, {0.09f, 0.2f, 0.9f, 0.2f}, {1.5f, 1.3f, 0.55f, 1.9f}},
    /* 33 */ {Wave::Pulse, Wave::Pulse, 6, 0.38f, 0.25f, 3100, 0.22f, 2.5f, 3.1f, 0.025f, 0.18f, 0.42f, {0.025f, 0.22f, 0.7f, 0.22f}, {0.035f, 0.3f, 0.32f, 0.25f}},
    /* 34 */ {Wave::Triangle, Wave::Triangle, 5, 0.5f, 0, 2400, 0.82f, 0.1f, 4.3f, 0.03f, 0.05f, 0.49f, {0.025f, 0.18f, 0.8f, 0.22f}, {0.12f, 0.45f, 0.45f, 0.45f}},
    /* 35 */ {Wave::Triangle, Wave::Saw, 4, 0.4f, 0.015f, 1700, 0.32f, 0.5f, 3.8f, 0.015f, 0.25f, 0.4f, {0.06f, 0.3f, 0.8f, 0.4f}, {0.012f, 0.19f, 0.15f, 0.18f}},
    /* 36 */ {Wave::Saw, Wave::Saw, 12, 0.42f, 0.025f, 1300, 0.28f, 0.5f, 1.4f, 0, 0.65f, 0.68f, {0.65f, 1, 0.85f, 1.8f}, {0.002f, 0.16f, 0.05f, 0.1f}},
    /* 37 */ {Wave::Saw, Wave::Pulse, -15, 0.5f, 0, 780, 0.22f, 1.7f, 1, 0, 0.7f, 0.82f, {0.9f, 1.4f, 0.7f, 2.2f}, {0.001f, 0.18f, 0, 0.1f}},
    /* 38 */ {Wave::Pulse, Wave::Pulse, -1, 0.22f, 0.3f, 1000, 0.35f, 1, 0.18f, 0, 0.55f, 0.62f, {1.2f, 1, 0.8f, 2}, {0.002f, 0.24f, 0.02f, 0.12f}},
    /* 39 */ {Wave::Pulse, Wave::Pulse, 16, 0.12f, 0.08f, 3400, 0.22f, 0.3f, 5.2f, 0.08f, 0.6f, 0.5f, {1.6f, 0.8f, 0.7f, 2.7f}, {0.001f, 0.35f, 0, 0.18f}},
    /* 40 */ {Wave::Saw, Wave::Triangle, -4, 0.18f, 0.08f, 300, 0.38f, 3, 4.8f, 0.12f, 0.6f, 0.56f, {2, 1, 0.8f, 2.8f}, {3, 1.5f, 0.6f, 2.5f}},
    /* 41 */ {Wave::Triangle, Wave::Triangle, 19, 0.5f, 0, 5000, 0.12f, 0.2f, 4.5f, 0.08f, 0.75f, 0.65f, {1.1f, 1, 0.65f, 2.4f}, {0.04f, 0.4f, 0.6f, 0.4f}},
    /* 42 */ {Wave::Saw, Wave::Triangle, 3, 0.45f, 0.19f, 1700, 0.16f, 1.8f, 0.6f, 0.04f, 0.18f, 0.43f, {0.003f, 0.85f, 0.12f, 0.35f}, {0.002f, 0.45f, 0, 0.25f}},
    /* 43 */ {Wave::Triangle, Wave::Triangle, 11, 0.5f, 0.22f, 6800, 0.4f, 0.2f, 0.42f, 0.03f, 0.4f, 0.4f, {0.002f, 1.4f, 0, 0.7f}, {2.2f, 1.1f, 0.55f, 2}},
    /* 44 */ {Wave::Triangle, Wave::Pulse, 15, 0.46f, 0.1f, 900, 0.32f, 2, 0.23f, 0.05f, 0.2f, 0.48f, {0.002f, 0.38f, 0, 0.2f}, {0.001f, 0.24f, 0, 0.16f}},
    /* 45 */ {Wave::Saw, Wave::Saw, 7, 0.5f, 0, 1250, 0.22f, 3, 4.7f, 0.025f, 0.25f, 0.42f, {0.004f, 0.28f, 0, 0.2f}, {0.008f, 0.2f, 0, 0.16f}},
    /* 46 */ {Wave::Pulse, Wave::Pulse, 0, 0.33f, 0.02f, 1500, 0.24f, 0.3f, 4.3f, 0.03f, 0.28f, 0.49f, {0.008f, 0.1f, 0.95f, 0.12f}, {0.12f, 0.45f, 0.45f, 0.45f}},
    /* 47 */ {Wave::Pulse, Wave::Pulse, 0, 0.25f, 0.015f, 7200, 0.1f, 0, 3.8f, 0, 0, 0.4f, {0.002f, 0.12f, 0.65f, 0.07f}, {0.004f, 0.65f, 0.2f, 0.7f}},
};
// clang-format on
static_assert(std::size(analogSounds) == performanceFirst);

// A change applied to an earlier sound.
using Edit = void (*)(Preset&);

// from names an analog row and must be below performanceFirst: baseFactoryPreset returns a plain
// Preset() for anything higher, so the edit would be applied to a default sound.
struct Variation {
    int from;
    // legacyFactoryPreset calls edit without a null check, so every entry needs one, unlike the
    // extras of FmSound and WavetableSound.
    Edit edit;
};

// Sounds 48-55: analog sounds with the voice features of later versions.
constexpr Variation performanceSounds[] = {
    {0,
     [](Preset& p) {
         p.voiceMode = VoiceMode::Legato;
         p.glide = 0.08f;
         p.subLevel = 0.35f;
     }},
    {3,
     [](Preset& p) {
         p.osc2Semitones = 12;
         p.oscMix = 0.75f;
         p.hardSync = true;
     }},
    {2,
     [](Preset& p) {
         p.voiceMode = VoiceMode::Mono;
         p.glide = 0.18f;
         p.subLevel = 0.2f;
     }},
    {14,
     [](Preset& p) {
         p.osc2Semitones = 7;
         p.subLevel = 0.5f;
         p.oscMix = 0.3f;
     }},
    {7,
     [](Preset& p) {
         p.lfoShape = LfoShape::SampleHold;
         p.lfoRate = 3;
         // Fills the first modulation slot with LFO to cutoff at 0.25, on top of the
         // sample-and-hold shape set above.
         p.matrix[0] = {ModSource::Lfo, ModTarget::Cutoff, 0.25f};
     }},
    {20,
     [](Preset& p) {
         p.lfoShape = LfoShape::Triangle;
         p.lfoRate = 0.4f;
         p.vibrato = 0.2f;
     }},
    {33,
     [](Preset& p) {
         p.lfoShape = LfoShape::Square;
         p.lfoRate = 2;
         p.pwm = 0.28f;
     }},
    {17,
     [](Preset& p) {
         p.detune = 9;
         p.osc2Semitones = 7;
         p.oscMix = 0.55f;
     }},
};

// Sounds 56-63, on the classic FM engine.
struct FmSound {
    // Copied into fmRatio and fmDepth by fmSound; sanitize runs after, so these values are limited
    // to whatever range it enforces.
    float ratio, depth;
    Edit extra; // may be null
};

// Entry k becomes sound 56 + k, each built from sineBase(5). Example: index 59 gives k = 3, ratio
// 2.5, depth 6, and the extra below; factoryPreset then sets oscillator A's algorithm to 59 % 4 =
// 3.
constexpr FmSound fmSounds[] = {
    {2, 5, nullptr},
    {1, 2.2f, nullptr},
    {3, 3, nullptr},
    {2.5f, 6,
     [](Preset& p) {
         // This runs after fmSound has written fmFeedback = 0, so the 0.25 survives; the cutoff
         // likewise replaces the 6000 from sineBase.
         p.fmFeedback = 0.25f;
         p.voiceMode = VoiceMode::Mono;
         p.cutoff = 2000;
     }},
    {0.5f, 1.5f, [](Preset& p) { p.amp.sustain = 0.9f; }},
    {4, 4, nullptr},
    {1.5f, 7, nullptr},
    {3, 2.5f, nullptr},
};

// Sounds 64-71, on the classic wavetable engine.
struct WavetableSound {
    float lfoDepth;
    Edit extra; // may be null
};

// Shared by two wavetable entries. It runs after sineBase's envelope, so only attack and release
// change (to 0.6 and 1.5), while decay 0.7 and sustain 0.2 are kept.
constexpr Edit slowEnvelope = [](Preset& p) {
    p.amp.attack = 0.6f;
    p.amp.release = 1.5f;
};

// Entry k becomes sound 64 + k; lfoDepth goes into wtLfo and wtPosition is k / 7, so the eight
// entries step the position from 0 to 1 (k = 5 gives about 0.714).
constexpr WavetableSound wavetableSounds[] = {
    {0.08f, slowEnvelope},
    {0.45f, nullptr},
    {0.08f, nullptr},
    {0.08f, nullptr},
    {0.08f, slowEnvelope},
    {0.08f,
     [](Preset& p) {
         // Sound 69 is the only wavetable sound played legato with glide, and it also closes the
         // filter to 1200.
         p.voiceMode = VoiceMode::Legato;
         p.glide = 0.07f;
         p.cutoff = 1200;
     }},
    {0.45f, nullptr},
    {0.08f, nullptr},
};

// Sounds 80-87 differ only by their index, apart from these.
constexpr Edit granularExtras[] = {
    nullptr,
    nullptr,
    [](Preset& p) { p.osc[0].scan = 0.12f; },
    [](Preset& p) { p.osc[0].grainReverse = 1; },
    [](Preset& p) {
        // Sound 84 replaces the envelope granularSound just set with a short one at zero sustain,
        // since extras run after the shared settings.
        p.amp = {0.002f, 0.15f, 0, 0.15f};
    },
    nullptr,
    [](Preset& p) {
        // Sound 86 lowers the cutoff from granularSound's 5000, plays mono and tunes oscillator A
        // down an octave.
        p.cutoff = 800;
        p.voiceMode = VoiceMode::Mono;
        p.osc[0].tune = -12;
    },
    nullptr,
};

// Each table's length is tied to its index range, so a missing or extra row fails to compile
// instead of shifting every later sound.
static_assert(std::size(performanceSounds) == fmFirst - performanceFirst);
static_assert(std::size(fmSounds) == wavetableFirst - fmFirst);
static_assert(std::size(wavetableSounds) == hybridFirst - wavetableFirst);
static_assert(std::size(granularExtras) == factorySoundCount - granularFirst);

// FM and wavetable sounds start from a short, bright sine version of an analog sound.
Preset sineBase(int from) {
    // The base is already sanitized; the lines below overwrite its waves, brightness, vibrato,
    // chorus and amp envelope, and each caller sanitizes again after its own edits.
    Preset p = baseFactoryPreset(from);
    p.wave1 = Wave::Sine;
    p.wave2 = Wave::Sine;
    p.cutoff = 6000;
    p.filterEnv = 0.3f;
    p.vibrato = 0;
    p.chorus = 0.25f;
    // Fast attack, 0.7 s decay to a sustain of 0.2: a short, percussive shape shared by the FM and
    // wavetable sounds unless an extra replaces it.
    p.amp = {0.005f, 0.7f, 0.2f, 0.5f};
    return p;
}

Preset fmSound(int k) {
    const FmSound& s = fmSounds[k];
    // Every FM sound starts from analog sound 5. The fixed settings come first so that extra can
    // override any of them, and sanitize comes last so it also limits what extra wrote.
    Preset p = sineBase(5);
    p.type = SynthType::FM;
    p.filter = {0.001f, 0.8f, 0.15f, 0.6f};
    p.fmFeedback = 0;
    p.fmRatio = s.ratio;
    p.fmDepth = s.depth;
    if (s.extra) s.extra(p);
    return sanitize(p);
}

Preset wavetableSound(int k) {
    const WavetableSound& s = wavetableSounds[k];
    // Every wavetable sound starts from analog sound 7; lfoRate here sets the speed of the wtLfo
    // sweep depth given by the table.
    Preset p = sineBase(7);
    p.type = SynthType::Wavetable;
    p.lfoRate = 0.3f;
    p.wtPosition = static_cast<float>(k) / 7;
    p.wtLfo = s.lfoDepth;
    if (s.extra) s.extra(p);
    return sanitize(p);
}

// Analog, FM and wavetable oscillators stacked on the converted sound 0 or 64.
Preset hybridSound(int k) {
    // Even k build on sound 0 and odd k on sound 64, both taken from factoryPreset and so already
    // converted to the hybrid form with an osc array. Example: k = 3 starts from 64 and gets FM
    // algorithm 3, ratio 2.5 and wavetable position 3/7, about 0.43.
    Preset p = factoryPreset(k % 2 == 0 ? 0 : wavetableFirst);
    HybridOscillator& a = p.osc[0];
    HybridOscillator& b = p.osc[1];
    HybridOscillator& c = p.osc[2];
    a.source = OscSource::Analog;
    a.level = 0.6f;
    b.source = OscSource::FM;
    // k runs 0 to 7, so the hybrid sounds cycle through algorithms 0 to 3 twice.
    b.algorithm = static_cast<unsigned>(k % 4);
    b.level = 0.3f;
    b.ratio = 1 + 0.5f * static_cast<float>(k);
    b.depth = 1.5f;
    c.source = OscSource::Wavetable;
    c.level = 0.35f;
    c.position = static_cast<float>(k) / 7;
    c.scan = 0.2f;
    p.chorus = 0.25f;
    // Needed because the conversion's output is edited here; factoryPreset itself stores converted
    // sounds without this pass.
    return sanitize(p);
}

// Oscillator A turned into a granular source on the converted sound 64.
Preset granularSound(int k) {
    // All granular sounds start from converted sound 64. Oscillator A is switched to granular,
    // while B and C keep what that sound gave them.
    Preset p = factoryPreset(wavetableFirst);
    p.cutoff = 5000;
    p.amp = {0.04f, 0.5f, 0.7f, 1.1f};
    p.reverbMix = 0.2f;
    HybridOscillator& a = p.osc[0];
    // The index scales every grain setting. k = 0 gives position 0, size 0.025, density 8 and
    // spray 0; k = 7 gives 0.875, 0.2, 36 and 0.56, before sanitize.
    const float f = static_cast<float>(k);
    a.source = OscSource::Granular;
    a.position = f / 8;
    a.scan = 0.02f;
    a.grainSize = 0.025f * (f + 1);
    a.grainDensity = 8 + 4 * f;
    a.grainSpray = 0.08f * f;
    a.grainReverse = 0;
    // Runs after the common settings, so index 83 turns grainReverse to 1 over the 0 written just
    // above.
    if (granularExtras[k]) granularExtras[k](p);
    return sanitize(p);
}

} // namespace

// Copies the twenty version-1 values onto a default Preset, so every field not listed keeps
// Preset's default, then sanitizes the result.
Preset baseFactoryPreset(int index) {
    // Only indices 0..47 have rows; the performance, FM and wavetable sounds come through
    // legacyFactoryPreset instead.
    if (index < 0 || index >= performanceFirst) return Preset();
    const AnalogSound& s = analogSounds[index];
    Preset p;
    p.wave1 = s.wave1;
    p.wave2 = s.wave2;
    p.detune = s.detune;
    p.pulseWidth = s.pulseWidth;
    p.pwm = s.pwm;
    p.cutoff = s.cutoff;
    p.resonance = s.resonance;
    p.filterEnv = s.filterEnv;
    p.lfoRate = s.lfoRate;
    p.vibrato = s.vibrato;
    p.chorus = s.chorus;
    p.gain = s.gain;
    p.amp = s.amp;
    p.filter = s.filter;
    return sanitize(p);
}

// Gives the classic single-engine form of sounds 0..71. Hybrid and granular sounds have no such
// form, so indices from 72 up, like negative ones, give a default Preset.
Preset legacyFactoryPreset(int index) {
    if (index < 0 || index >= hybridFirst) return Preset();
    if (index < performanceFirst) return baseFactoryPreset(index);
    if (index < fmFirst) {
        const Variation& v = performanceSounds[index - performanceFirst];
        Preset p = baseFactoryPreset(v.from);
        // The edit runs on an already sanitized analog sound and is sanitized again after it.
        v.edit(p);
        return sanitize(p);
    }
    if (index < wavetableFirst) return fmSound(index - fmFirst);
    return wavetableSound(index - wavetableFirst);
}

Preset factoryPreset(int index) {
    if (index < 0 || index >= factorySoundCount) return Preset();
    // Ranges are tested from the highest lower bound down, so granular is checked before hybrid,
    // and everything below 72 falls through to the conversion.
    if (index >= granularFirst) return granularSound(index - granularFirst);
    if (index >= hybridFirst) return hybridSound(index - hybridFirst);
    // The converted sounds are stored without another sanitize pass: the conversion of a
    // sanitized sound stays in range.
    Preset p = hybridFromLegacy(legacyFactoryPreset(index));
    // The FM sounds cycle through the first four algorithms so the bank shows them all.
    if (index >= fmFirst && index < wavetableFirst) p.osc[0].algorithm = static_cast<unsigned>(index % 4);
    return p;
}

// The unsigned cast turns a negative index into a huge value, so one comparison rejects both ends:
// -1 and factorySoundCount both give "Init".
const char* factoryName(int index) {
    return static_cast<unsigned>(index) < static_cast<unsigned>(factorySoundCount) ? names[index] : "Init";
}

// Returns one more than the last start at or below index, numbering categories from 1. Index 60
// passes 56 but not 64, giving 2. Any index below 56, including negative ones and the performance
// sounds 48..55, gives 1, and every index from 80 up gives 5, because there is no upper bound
// check.
int factoryCategory(int index) {
    int category = 1;
    for (int c = 1; c < static_cast<int>(std::size(categoryStarts)); ++c)
        if (index >= categoryStarts[c]) category = c + 1;
    return category;
}

} // namespace qel
} // namespace vora
