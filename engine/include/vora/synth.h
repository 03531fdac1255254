// The sound model: one plain value record per sound (`Preset`), its parts and enumerations;
// and, at the end, the engine that plays it (`Synth`).
//
// Every record here is trivially copyable and compares member-wise: the editor, the engine's
// parameter ramp and the preset file all copy sounds by value. The numeric values of the
// enumerations are stored in preset files and must never change.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace vora {

// ---------------------------------------------------------------------------------------------
// Constants

inline constexpr int modTargetCount = 50;
// LFO 2 and LFO 3 waveforms ("motion shapes" 0..12).
inline constexpr unsigned motionShapeCount = 13;
// Sample / wavetable bank slots shared by the wavetable, granular and noise sources.
inline constexpr unsigned sampleBankCapacity = 41;
inline constexpr float pi = 3.1415927f;

// ---------------------------------------------------------------------------------------------
// Enumerations

enum class Wave : int { Saw = 0, Pulse = 1, Triangle = 2, Sine = 3 };

enum class OscSource : unsigned {
    Off = 0,
    Analog = 1,
    FM = 2,
    Wavetable = 3,
    Granular = 4,
    Pluck = 5,
    Additive = 6
};

// Engine of the classic two-oscillator voice.
enum class SynthType : int { Analog = 0, FM = 1, Wavetable = 2 };

enum class VoiceMode : int { Poly = 0, Mono = 1, Legato = 2 };

// Shape of the main LFO.
enum class LfoShape : int { Sine = 0, Triangle = 1, Saw = 2, Square = 3, SampleHold = 4 };

// The LFOs give -1..1; envelopes, velocity, mod wheel and pressure give 0..1.
enum class ModSource : int {
    Off = 0,
    Lfo = 1,
    AmpEnvelope = 2,
    FilterEnvelope = 3,
    Velocity = 4,
    ModWheel = 5,
    Pressure = 6,
    Lfo2 = 7,
    Lfo3 = 8,
    NoiseEnvelope = 9,
    Lfo4 = 10,
};

// Per-oscillator targets are laid out so that oscillator n's target is base + 8n (8..31)
// or base + 6n (32..49); code that picks a target by oscillator index relies on that stride.
enum class ModTarget : int {
    Cutoff = 0,
    Pitch = 1,
    PulseWidth = 2,
    Level = 3,
    FmDepth = 4,
    WtPosition = 5,
    NoiseLevel = 6,
    NoiseTone = 7,
    APitch = 8,
    AWidth = 9,
    ALevel = 10,
    AFmDepth = 11,
    APosition = 12,
    AGrainSize = 13,
    AGrainDensity = 14,
    AWarp = 15,
    BPitch = 16,
    BWidth = 17,
    BLevel = 18,
    BFmDepth = 19,
    BPosition = 20,
    BGrainSize = 21,
    BGrainDensity = 22,
    BWarp = 23,
    CPitch = 24,
    CWidth = 25,
    CLevel = 26,
    CFmDepth = 27,
    CPosition = 28,
    CGrainSize = 29,
    CGrainDensity = 30,
    CWarp = 31,
    APluckDecay = 32,
    APluckDamping = 33,
    APluckPick = 34,
    AAddTilt = 35,
    AAddOdd = 36,
    AAddStretch = 37,
    BPluckDecay = 38,
    BPluckDamping = 39,
    BPluckPick = 40,
    BAddTilt = 41,
    BAddOdd = 42,
    BAddStretch = 43,
    CPluckDecay = 44,
    CPluckDamping = 45,
    CPluckPick = 46,
    CAddTilt = 47,
    CAddOdd = 48,
    CAddStretch = 49,
    Count = 50,
};

static_assert(static_cast<int>(ModTarget::Count) == modTargetCount);

// ---------------------------------------------------------------------------------------------
// Records

// Times in seconds (attack from 0 to 1, decay from 1 to sustain, release from the level at
// release to 0); sustain is a level 0..1.
struct ADSRSettings {
    float attack = 0;
    float decay = 0;
    float sustain = 0;
    float release = 0;

    bool operator==(const ADSRSettings&) const = default;
};

// Routes with the same source and target add their depths; a route from `Off` does nothing.
struct ModRoute {
    ModSource source = ModSource::Off;
    ModTarget target = ModTarget::Cutoff;
    float depth = 0;

    bool operator==(const ModRoute&) const = default;
};

// One operator of the per-operator FM mode. The envelope times have the units of ADSRSettings.
struct FmOperator {
    float ratio = 0;
    float level = 0;
    float velocity = 0;
    float attack = 0;
    float decay = 0;
    float sustain = 0;
    float release = 0;
    float fixed = 0; // >= 0.5: runs at `frequency` whatever the note
    float frequency = 0;

    bool operator==(const FmOperator&) const = default;
};

// One of the oscillators A, B, C of the hybrid voice. The declaration order is the order of
// the preset file and of the engine's parameter ramp list. Switches (`grainReverse`, `sync`,
// `fmSix`: on at >= 0.5; `unison`, `warpMode`, `grainShape`: read as unsigned) are floats so
// that the ramp treats every continuous field alike; the engine reads them from its target
// preset, never from the ramped copy.
struct HybridOscillator {
    OscSource source = OscSource::Off;
    Wave wave = Wave::Saw;
    unsigned bank = 0;
    unsigned algorithm = 0;
    float level = 0;
    float tune = 0;
    float phase = 0;
    float random = 0;
    float width = 0.5f;
    float pwm = 0;
    float position = 0;
    float scan = 0;
    float ratio = 2;
    float depth = 2;
    float feedback = 0;
    float fine = 0;
    float grainSize = 0.08f;
    float grainDensity = 16;
    float grainSpray = 0.1f;
    float grainReverse = 0;
    float fmMode = 0;
    float grainStart = 0;
    float grainEnd = 1;
    float wtBend = 0;
    float unison = 1;
    float unisonDetune = 12;
    float stereo = 0;
    float drift = 0;
    float sync = 0;
    float ring = 0;
    float warpMode = 0;
    float warp = 0;
    float grainShape = 0;
    float grainPitch = 0;
    float trim = 1;
    float fmSix = 0;
    float pluckDecay = 2;
    float pluckDamping = 0.35f;
    float pluckPick = 0.23f;
    float pluckBrightness = 0.6f;
    float pluckStiffness = 0;
    float additiveTilt = 0.5f;
    float additiveOdd = 0.5f;
    float additiveStretch = 0;
    float additiveDrive = 0;
    std::array<float, 16> partials = {1,     0.5f, 0.33f, 0.25f,  0.2f,   0.16f,  0.14f,  0.125f,
                                      0.11f, 0.1f, 0.09f, 0.083f, 0.077f, 0.071f, 0.067f, 0.0625f};
    // Operators 0..3 form the four-operator algorithms; 4 and 5 join only in six-operator mode,
    // so they start silent.
    std::array<FmOperator, 6> operators = {
        FmOperator{.ratio = 1, .level = 1, .sustain = 1, .release = 0.1f, .frequency = 440},
        FmOperator{.ratio = 2, .level = 1, .sustain = 1, .release = 0.1f, .frequency = 440},
        FmOperator{.ratio = 3, .level = 1, .sustain = 1, .release = 0.1f, .frequency = 440},
        FmOperator{.ratio = 4, .level = 1, .sustain = 1, .release = 0.1f, .frequency = 440},
        FmOperator{.ratio = 1, .level = 0, .sustain = 1, .release = 0.1f, .frequency = 440},
        FmOperator{.ratio = 2, .level = 0, .sustain = 1, .release = 0.1f, .frequency = 440},
    };

    bool operator==(const HybridOscillator&) const = default;
};

// The hybrid oscillators of the default sound: A plays an analog saw at full level, B and C are
// off. It lives here rather than in the factory bank because `Preset` needs it as its default;
// `defaultHybridOscillators()` (factory_bank.h) returns exactly this.
constexpr std::array<HybridOscillator, 3> initialHybridOscillators() {
    std::array<HybridOscillator, 3> osc{};
    osc[0].source = OscSource::Analog;
    osc[0].level = 1;
    return osc;
}

// The complete sound. Default-constructed it is a playable classic analog voice (saw plus
// pulse) with one hybrid oscillator prepared should `hybrid` be switched on.
struct Preset {
    Wave wave1 = Wave::Saw;
    Wave wave2 = Wave::Pulse;
    float detune = 7;
    float pulseWidth = 0.5f;
    float pwm = 0.15f;
    float cutoff = 2400;
    float resonance = 0.2f;
    float filterEnv = 2;
    float lfoRate = 4;
    float vibrato = 0.05f;
    float chorus = 0.3f;
    float gain = 0.3f;
    ADSRSettings amp{0.01f, 0.25f, 0.7f, 0.35f};
    ADSRSettings filter{0.02f, 0.3f, 0.25f, 0.4f};
    std::array<ModRoute, 16> matrix{};
    VoiceMode voiceMode = VoiceMode::Poly;
    LfoShape lfoShape = LfoShape::Sine;
    float glide = 0;
    float osc2Semitones = 0;
    float subLevel = 0;
    float bendRange = 2;
    float oscMix = 0.5f;
    bool hardSync = false;
    SynthType type = SynthType::Analog;
    float fmRatio = 2;
    float fmDepth = 2;
    float fmFeedback = 0;
    float wtPosition = 0;
    float wtLfo = 0;
    float drive = 0;
    float delayTime = 0.25f;
    float delayFeedback = 0.25f;
    float delayMix = 0;
    float reverbMix = 0;
    float chorusRate = 0.32f;
    float chorusDepth = 0.003f;
    float chorusWidth = 0.25f;
    float reverbDecay = 0.76f;
    float reverbDamping = 0.65f;
    float driveBlend = 1;
    bool arpEnabled = false;
    bool arpLatch = false;
    unsigned arpFigure = 0;
    unsigned arpGrid = 6;
    unsigned arpOctaves = 1;
    unsigned wtBank = 0;
    float arpGate = 0.6f;
    float brightness = 0.5f;
    float movement = 0;
    float bite = 0;
    float space = 0;
    bool hybrid = false;
    std::array<HybridOscillator, 3> osc = initialHybridOscillators();
    float noiseLevel = 0;
    float noiseTone = 8000;
    float noiseSpeed = 1;
    float noisePosition = 0;
    unsigned noiseColor = 0;
    unsigned noiseBank = 0;
    ADSRSettings noiseEnvelope{0.005f, 0.15f, 0, 0.12f};
    unsigned filterType = 0;
    float filterDrive = 0;
    float noiseKeytrack = 0;
    float noiseRandom = 0;
    std::array<unsigned, 3> lfoSync{};
    std::array<unsigned, 3> lfoGrid{6, 6, 6};
    std::array<unsigned, 3> lfoReset{};
    float lfo2Rate = 0.5f;
    float lfo3Rate = 0.2f;
    float lfo3Morph = 0.5f;
    unsigned lfo2Shape = 0;
    unsigned lfo3Shape = 5; // a rising staircase
    float lfo4Rate = 0.5f;
    unsigned lfo4Sync = 0;
    unsigned lfo4Grid = 6;
    unsigned lfo4Reset = 0;
    // One sine cycle, sin(2*pi*k/16), so LFO 4 starts out as a smooth wave.
    std::array<float, 16> lfo4Points{
        0, 0.38268343f,  0.70710678f,  0.92387953f,  1,  0.92387953f,  0.70710678f,  0.38268343f,
        0, -0.38268343f, -0.70710678f, -0.92387953f, -1, -0.92387953f, -0.70710678f, -0.38268343f};
    std::array<float, 16> lfo4Curve{};
    std::array<unsigned, 16> lfo4Step{};

    bool operator==(const Preset&) const = default;
};

// Sounds are copied by value everywhere (editor, engine ramp, files): nothing in them may own.
static_assert(std::is_trivially_copyable_v<Preset>);

// ---------------------------------------------------------------------------------------------
// Grid codes: tempo-synced note lengths of the LFOs and the arpeggiator.

// Length in beats (quarter notes) of grid code `grid`: 2^-base beats with base = min(grid/3, 4),
// times 1 (straight), 2/3 (triplet) or 1.5 (dotted) by grid mod 3. Codes past 14 keep base 4,
// so every stored code gives a usable length.
constexpr float lfoBeatLength(unsigned grid) {
    constexpr float variants[3] = {1.0f, 2.0f / 3.0f, 1.5f};
    return variants[grid % 3] / static_cast<float>(1u << std::min(grid / 3, 4u));
}

} // namespace vora

// =============================================================================================
// The instrument engine.
//
// `Synth` is one complete eight-voice synthesizer: note handling for three voice modes,
// per-channel controllers, the arpeggiator, the parameter ramps, the voices and the effects.
// Its state lives in `SynthCore` (engine/src), which this class owns: the voice and oscillator
// headers build on the sound model above, so the engine's internals cannot be spelled out in
// this header without an include cycle. Every call is allocation-free except construction.

namespace vora {

struct Voice;      // vora/voice.h
struct Transition; // vora/voice.h
struct Wavetable;
struct GranularBank;
class SynthCore;

// Level and stage of the amplitude and filter envelopes of the newest sounding voice.
struct EnvelopeDisplay {
    float amp = 0;
    float filter = 0;
    int ampStage = 0;
    int filterStage = 0;

    bool operator==(const EnvelopeDisplay&) const = default;
};

class Synth {
  public:
    static constexpr int voiceCount = 8;
    static constexpr int channelCount = 80;
    // Notes of the grain generator: never arpeggiated, polyphonic in every voice mode, and in
    // the hybrid voice only granular oscillators answer them.
    static constexpr int grainGeneratorChannel = 18;
    // The engine's own arpeggiator output.
    static constexpr int arpeggiatorChannel = 79;

    // `rate` is held to 8000..192000 Hz; a non-finite rate becomes 44100.
    explicit Synth(float rate);
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // Notes 0..127 on channels 0..79; anything else is ignored. A velocity <= 0 is a note-off,
    // one above 1 plays as 1, a non-finite one is ignored.
    void noteOn(int note, float velocity, int channel);
    void noteOff(int note, int channel);
    void sustain(bool on, int channel);
    // -8192..8191; other values are ignored.
    void pitchBend(int value, int channel);
    // 0..1 (held there); non-finite values are ignored.
    void modWheel(float value, int channel);
    void pressure(float value, int channel);

    // Everything silent at once; LFO phases stay.
    void panic();
    // The channel's notes silent at once and its controllers back to rest.
    void panicChannel(int channel);
    // Like panic(), but bend, wheel and pressure stay and the LFOs restart.
    void resetVoicesAndEffects();

    int activeVoices() const;
    EnvelopeDisplay envelopeDisplay() const;

    // 40..240 BPM; a non-finite tempo is ignored.
    void setTempo(float bpm);
    void transportStart();
    // Locks the tempo-synced LFOs whose reset mode is 2 to `beat` (in quarter notes).
    void transportPosition(double beat);
    // Gains of the oscillator mix and of the noise source, applied at once.
    void setSourceMix(float synth, float noise);

    // `frames` interleaved stereo frames (left, right) into `stereo`, overwriting it. Nothing
    // happens for a null buffer or 0 frames.
    void render(float* stereo, std::size_t frames);

    // Installs a sound (sanitized here); continuous values ramp to it over 15 ms.
    void setPreset(Preset p);
    const Preset& preset() const;

    // The classic engine's table; null installs the built-in one. An invalid table is refused.
    bool setWavetable(const Wavetable* table);
    // Up to 41 bank slots (a null entry is the built-in table; a null array removes all). They
    // take effect at the next setPreset. The tables must outlive the engine's use of them.
    void setWavetableBanks(const Wavetable* const* tables, unsigned count);
    // The sample pool of the granular oscillators and the sample noise; null removes it.
    void setGranularBank(const GranularBank* bank);

    // Read-only views of the engine's state for tests and displays.
    float rate() const;
    float tempo() const;
    // The ramped copy of the sound that is sounding now.
    const Preset& current() const;
    // Cross-fade weights of the classic engines Analog, FM, Wavetable.
    std::array<float, 3> engineWeights() const;
    // Slot 0..7 (held into range).
    const Voice& voice(int slot) const;
    const Transition& transition(int slot) const;

  private:
    std::unique_ptr<SynthCore> core_;
};

} // namespace vora
