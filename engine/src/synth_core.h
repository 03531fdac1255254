// The state and the per-sample machinery of one Synth (see vora/synth.h for the public calls).
//
// The engine keeps three copies of the sound: `preset_` (the target, read for every switch-like
// value), `current_` (what sounds now; its continuous fields ramp toward the target over 15 ms)
// and `step_` (the per-sample increments). Discrete choices (classic engine, waveforms, hybrid
// sources, main-LFO shape, hard sync, wavetable banks) are cross-faded by weight sets that move
// between one-hot vectors over the same ramp, and a re-used voice slot fades its old voice out
// over 5 ms, so no change of sound or note ever jumps.
#pragma once

#include <vora/arpeggiator.h>
#include <vora/dsp.h>
#include <vora/effects.h>
#include <vora/extra_lfo.h>
#include <vora/granular_bank.h>
#include <vora/mono_notes.h>
#include <vora/synth.h>
#include <vora/voice.h>
#include <vora/wavetable.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vora {

inline constexpr int voiceCount = Synth::voiceCount;
inline constexpr int channelCount = Synth::channelCount;
inline constexpr int grainChannel = Synth::grainGeneratorChannel;
inline constexpr int arpChannel = Synth::arpeggiatorChannel;
inline constexpr unsigned sourceCount = 7;    // OscSource values
inline constexpr unsigned lfoShapeCount = 5;  // LfoShape values
inline constexpr unsigned matrixSources = 10; // ModSource values past Off
inline constexpr unsigned matrixCells = matrixSources * modTargetCount;

struct LaneGroup; // synth_lanes.cpp

// Values that every voice of one output frame shares, computed once before the voices.
struct FrameValues {
    float lfo = 0;    // the main LFO
    float extra2 = 0; // LFO 2, LFO 3, LFO 4
    float extra3 = 0;
    float extra4 = 0;
    float vibratoRatio = 1; // the vibrato (with the movement macro) as a frequency factor
    float pulseWidth = 0;   // classic pulse width before the matrix
    float movementLfo = 0;  // the movement macro's share of every FM index
    float wtPosition = 0;   // classic wavetable position before the matrix
    float bankBlend = 1;    // classic wavetable bank fade
    std::array<float, 3> hybridBankFade{1, 1, 1};
};

// Values that stay put for a whole block: blocks are cut wherever the sound ramps.
struct BlockValues {
    float pwmMovement = 0;              // the movement macro's share of every PWM depth
    float scanMovement = 0;             // the movement macro's share of the wavetable and granular LFO depths
    bool movementStill = true;          // the movement macro is 0: every frame's movementLfo is a zero
    float osc2Ratio = 1;                // classic oscillator 2 against oscillator 1
    float cutoff = 0;                   // cutoff with the brightness macro
    float resonance = 0;                // with the bite macro
    float driftStep = 0;                // drift LFO phase per sample
    std::array<float, 3> tuneOctaves{}; // each hybrid oscillator's tune and fine in octaves
    std::array<float, 3> fineOctaves{};
    bool anyStereo = false; // some hybrid oscillator spreads in stereo
    bool hybridSub = false; // the hybrid sub-oscillator has a sounding analog oscillator to follow
};

class SynthCore {
  public:
    explicit SynthCore(float rate);

    // Notes and controllers (synth_notes.cpp).
    void noteOn(int note, float velocity, int channel);
    void noteOff(int note, int channel);
    void sustain(bool on, int channel);
    void pitchBend(int value, int channel);
    void modWheel(float value, int channel);
    void pressure(float value, int channel);
    void panic();
    void panicChannel(int channel);
    void resetVoicesAndEffects();

    // Queries, tables and transport (synth_core.cpp).
    int activeVoices() const;
    EnvelopeDisplay envelopeDisplay() const;
    void setTempo(float bpm);
    void transportStart();
    void transportPosition(double beat);
    void setSourceMix(float synth, float noise);
    bool setWavetable(const Wavetable* table);
    void setWavetableBanks(const Wavetable* const* tables, unsigned count);
    void setGranularBank(const GranularBank* bank);

    // Sound changes (synth_preset.cpp) and rendering (synth_render.cpp).
    void setPreset(const Preset& p);
    void render(float* stereo, std::size_t frames);

    const Preset& preset() const { return preset_; }
    const Preset& current() const { return current_; }
    const std::array<float, 3>& engineWeights() const { return engineWeights_; }
    float rate() const { return rate_; }
    float tempo() const { return tempo_; }
    const Voice& voice(int slot) const { return voices_[slotIndex(slot)]; }
    const Transition& transition(int slot) const { return transitions_[slotIndex(slot)]; }

  private:
    static int slotIndex(int slot) { return slot < 0 ? 0 : slot >= voiceCount ? voiceCount - 1 : slot; }
    bool active(const Voice& v) const { return v.amp.active() || (noiseActive_ && v.noiseEnv.active()); }
    bool monoMode() const { return preset_.voiceMode != VoiceMode::Poly; }
    bool gliding(const Voice& v) const { return monoMode() && v.frequency != v.targetFrequency; }

    // Note handling.
    int chooseSlot(int channel) const;
    void beginTransition(int slot);
    void startVoice(Voice& v, int note, int channel, float velocity);
    void gateVoice(Voice& v, bool on);
    void monoTarget(const MonoNotes::Note& entry);
    void monoFallback();
    void resetLfosOnNote();
    void clearVoices();
    void releasePedalPoly(int channel);

    // Sound changes.
    void settleWeights();
    void changeMode();
    void smooth();
    void snapRamp();
    void stepRamp();
    void setHybridTargets(const Preset& p, float length);
    void setMatrixTargets(const Preset& p, float length);
    void listMatrixCells(bool includeTargets);
    bool noiseWanted(const Preset& p, float level) const;
    const Wavetable* bankTable(unsigned slot) const;

    // Rendering (synth_render.cpp): blocks of frames that share the sound, voice by voice.
    std::size_t renderBlock(float* out, std::size_t limit);
    std::size_t prepareFrames(std::size_t limit);
    bool arpeggiatorStep();
    void applyEvent(const Arpeggiator::Event& event);
    // Each LFO's rate in Hz and its phase step per frame, which hold over a block.
    struct LfoRates {
        float hz2 = 0, hz3 = 0, hz4 = 0;
        float step = 0, step2 = 0, step3 = 0, step4 = 0;
    };
    LfoRates lfoRates() const;
    std::size_t frameControls(std::size_t limit, bool bankFading);
    void stepLfos(std::size_t count);
    void advanceUnheardLfos(std::size_t count);
    void stepMainLfo(std::size_t count);
    bool silentSlots() const;
    void writeSilence(float* out, std::size_t count);
    void catchUpLfos(const std::array<bool, 3>& heard);
    float syncedRate(unsigned sync, unsigned grid, float hz) const;
    void prepareFrameValues(std::size_t count, bool bankFading);
    void prepareBlock();
    void renderVoices(std::size_t count);
    void renderSlot(int slot, std::size_t count);
    bool sumHybridLanes(std::size_t count);
    void writeFrames(float* out, std::size_t count);
    void addStereoContent(float* out, std::size_t count) const;

    // Classic analog voices side by side in vector lanes (synth_lanes.cpp).
    static constexpr int laneCount = voiceCount;
    bool lanesAllowed() const;
    bool laneVoice(const Voice& v) const;
    void loadLanes(LaneGroup& group) const;
    void storeLanes(const LaneGroup& group);
    void renderLanes(const std::array<int, laneCount>& slots, int count, std::size_t frames);

    // Voices (synth_voice.cpp, synth_hybrid.cpp).
    struct VoiceControls {
        float amp = 0;      // amplitude envelope
        float env = 0;      // filter envelope
        float noiseEnv = 0; // noise envelope
        float hz = 0;       // the voice's pitch with glide, bend, vibrato and pitch routes
    };
    float renderVoice(Voice& v, const FrameValues& fr);
    VoiceControls voiceControls(Voice& v, const FrameValues& fr, float* row);
    bool restingControls(const Voice& v) const;
    float voiceOutput(Voice& v, float x, float side, const VoiceControls& k, const float* mod);
    void glide(Voice& v) const;
    void modulation(float* row, const Voice& v, const FrameValues& fr, float a, float e, float ne) const;
    float classicVoice(Voice& v, const FrameValues& fr, const float* mod, float hz, float e);
    float classicAnalog(Voice& v, float hz, float pw);
    float classicFm(Voice& v, float hz, float index, float e);
    float classicWavetable(Voice& v, const FrameValues& fr, float hz, float position);
    void prepareHybridPlans();
    void renderHybridVoices(std::size_t count);
    int renderHybrid(Voice& v, std::size_t count);
    void hybridVoice(Voice& v, std::size_t frames);
    void oscillatorFrequencies(Voice& v, unsigned n, std::size_t frames);
    void hybridSources(Voice& v, unsigned n, std::size_t frames, float* out, float* side);
    float sourceWeight(unsigned n, OscSource source) const;
    // One source of oscillator n over a block, added with `weight` into out (and its stereo
    // content into side).
    using SourceRender = void (SynthCore::*)(Voice& v, unsigned n, std::size_t frames, float weight,
                                             float* out, float* side);
    struct SourceRenderer {
        OscSource source;
        SourceRender render;
    };
    static const std::array<SourceRenderer, 6> sourceRenderers;
    void analogSource(Voice& v, unsigned n, std::size_t frames, float weight, float* out, float* side);
    void fmSource(Voice& v, unsigned n, std::size_t frames, float weight, float* out, float* side);
    void wavetableSource(Voice& v, unsigned n, std::size_t frames, float weight, float* out, float* side);
    void granularSource(Voice& v, unsigned n, std::size_t frames, float weight, float* out, float* side);
    void pluckSource(Voice& v, unsigned n, std::size_t frames, float weight, float* out, float* side);
    void additiveSource(Voice& v, unsigned n, std::size_t frames, float weight, float* out, float* side);
    void unisonLanes(HybridOscState& s, const AnalogPlan& plan, const std::array<float, 4>& waves,
                     std::size_t frames, float weight, const float* sync, float* out, float* side,
                     float* wraps);
    void hybridFilterInput(Voice& v, std::size_t frames, int lane);
    void laneCoefficients(std::size_t frames, int lane);
    void filterHybridLanes();
    float noiseSample(Voice& v, const float* mod, float ne);
    void noiseBlock(Voice& v, std::size_t frames);
    float filterVoice(Voice& v, float x, float side, float level, float e, const float* mod);
    const Filter::Coefficients& filterCoefficients(Voice& v, float e, const float* mod);

    // The sound.
    Preset preset_;
    Preset current_;
    Preset step_;
    unsigned rampRemaining_ = 0;
    unsigned rampLength_ = 0;
    unsigned fadeLength_ = 0;
    float cutoffMultiplier_ = 1;
    std::array<float, 3> engineWeights_{1, 0, 0};
    std::array<float, 3> engineSteps_{};
    float syncMix_ = 0;
    float syncStep_ = 0;
    std::array<float, lfoShapeCount> lfoWeights_{1, 0, 0, 0, 0};
    std::array<float, lfoShapeCount> lfoSteps_{};
    std::array<float, 4> wave1_{1, 0, 0, 0};
    std::array<float, 4> wave2_{0, 1, 0, 0};
    std::array<float, 4> waveStep1_{};
    std::array<float, 4> waveStep2_{};
    std::array<std::array<float, sourceCount>, 3> hybridSource_{};
    std::array<std::array<float, sourceCount>, 3> hybridSourceStep_{};
    std::array<std::array<float, 4>, 3> hybridWaves_{};
    std::array<std::array<float, 4>, 3> hybridWaveStep_{};
    std::array<HybridOscillator, 3> hybridStep_{};
    std::array<float, matrixCells> matrixCurrent_{};
    std::array<float, matrixCells> matrixTarget_{};
    std::array<float, matrixCells> matrixStep_{};
    std::array<std::uint16_t, matrixCells> matrixIndices_{};
    unsigned matrixIndexCount_ = 0;
    bool matrixActive_ = false;
    bool noiseActive_ = false;
    float glideCoefficient_ = 1;

    // Tables and samples (not owned).
    const Wavetable* wavetable_ = nullptr;
    const Wavetable* previousWavetable_ = nullptr;
    float bankBlend_ = 1;
    std::array<const Wavetable*, sampleBankCapacity> banks_{};
    unsigned bankCount_ = 0;
    std::array<const Wavetable*, 3> hybridBanks_{};
    std::array<const Wavetable*, 3> hybridPreviousBanks_{};
    std::array<float, 3> hybridBankFade_{1, 1, 1};
    const GranularBank* granularBank_ = nullptr;
    float synthMix_ = 1;
    float noiseMix_ = 1;

    // Voices and notes.
    std::array<Voice, voiceCount> voices_{};
    std::array<Transition, voiceCount> transitions_{};
    std::array<bool, channelCount> pedal_{};
    std::array<float, channelCount> bend_{};
    std::array<float, channelCount> wheel_{};
    std::array<float, channelCount> pressure_{};
    MonoNotes mono_;
    std::uint64_t age_ = 0;
    float tempo_ = 120;
    float rate_ = 48000;
    float controlSmoothing_ = 1; // per-sample share of the controllers' 5 ms glide

    // LFOs.
    float lfo_ = 0;
    std::uint32_t random_ = 0x6d2b79f5u;
    float randomValue_ = 0;
    ExtraLfo lfo2_;
    ExtraLfo lfo3_;
    CurveLfo lfo4_;
    float extra2_ = 0;
    float extra3_ = 0;
    float extra4_ = 0;
    std::array<bool, 3> lfoHeard_{}; // LFO 2, 3, 4 are read by a listed matrix cell

    // Block scratch: the frames' shared values, each laned voice's output, the frame sums.
    static constexpr std::size_t maxBlock = 256;
    BlockValues block_;
    std::array<FrameValues, maxBlock> frames_{};
    // The main LFO's phase and sample-and-hold value at each frame of the block.
    std::array<float, maxBlock> lfoPhases_{}, lfoRandom_{};
    // The output of LFOs 2, 3 and 4 at each frame of the block.
    std::array<std::array<float, maxBlock>, 3> extraLfos_{};
    // The lanes' output, frame after frame four lanes wide, per group of four voices; and each
    // slot's place in it (-1: not laned).
    std::array<std::array<float, 4 * maxBlock>, 2> laneOut_{};
    std::array<int, voiceCount> laneOf_{};
    std::array<float, maxBlock> sum_{};
    std::array<float, maxBlock> sideSum_{};
    // The soft clip of each frame's sum, and of its left and right (sum -/+ side).
    std::array<float, maxBlock> clipped_{}, clippedLeft_{}, clippedRight_{};
    std::array<float, modTargetCount> mod_{}; // only the listed matrix targets are ever non-zero
    // The matrix output of each frame of the hybrid voice being rendered, used while the matrix
    // is active (otherwise every frame reads mod_, all zero); unlisted targets stay zero here too.
    std::array<float, maxBlock * modTargetCount> modBlock_{};
    // Frame f's modulation vector is rows + f x stride; a stride of 0 reads the all-zero mod_
    // for every frame.
    struct ModRows {
        float* rows;
        std::size_t stride;
        float* operator[](std::size_t f) const { return rows + f * stride; }
    };
    ModRows modRows() {
        return matrixActive_ ? ModRows{modBlock_.data(), modTargetCount} : ModRows{mod_.data(), 0};
    }
    // What each hybrid source derives from its settings, once per block (prepareHybridPlans).
    struct HybridPlan {
        AnalogPlan analog;
        FmPlan fm;
        GrainPlan grain;
        PluckPlan pluck;
    };
    std::array<HybridPlan, 3> hybridPlans_{};
    // The passes of one hybrid voice over a block (synth_hybrid.cpp), frame by frame.
    struct HybridScratch {
        std::array<float, maxBlock> amp, env, noiseEnv, hz; // the voice's controls
        std::array<float, maxBlock> freq;                   // the oscillator being rendered
        std::array<float, maxBlock> sync;                   // A's wrap fraction, -1 without a wrap
        std::array<float, maxBlock> depth, legacyDepth;     // FM indices
        std::array<float, maxBlock> width;                  // analog pulse width
        std::array<float, maxBlock> position;               // grain read position
        std::array<std::array<float, maxBlock>, 3> osc;     // each oscillator's output
        std::array<float, maxBlock> oscSide;
        std::array<float, maxBlock> x, side; // the mixed oscillators
        std::array<float, maxBlock> noise;
        std::array<float, maxBlock> cutoffExponent; // of the filter envelope and the cutoff route
    };
    HybridScratch hybridScratch_{};
    // The hybrid voices and tails of the block, one per lane: each is rendered up to its filter
    // (renderHybrid), then the filters of all of them run four lanes to a vector
    // (filterHybridLanes), so that the filters' long serial chains of one frame overlap instead of
    // following one another. Frame f of lane l is [l / 4][4 f + l % 4] in every array.
    static constexpr int hybridLaneCount = 2 * voiceCount; // every voice and every tail
    struct HybridLanes {
        // The mixed oscillators and noise, then the filtered output; their stereo side, likewise.
        std::array<std::array<float, 4 * maxBlock>, hybridLaneCount / 4> x, side;
        std::array<std::array<float, 4 * maxBlock>, hybridLaneCount / 4> level;
        // Each frame's filter coefficients (g and a), prepared for a voice's frames at once.
        std::array<std::array<float, 4 * maxBlock>, hybridLaneCount / 4> filterG, filterA;
        std::array<Voice*, hybridLaneCount> voice;
        std::array<std::size_t, hybridLaneCount> frames; // the sounding frames; the rest are silent
        std::array<std::size_t, hybridLaneCount> count;  // the frames asked for
        std::array<bool, hybridLaneCount> paired;        // filtered in the lanes (else done already)
        int used = 0;
    };
    HybridLanes hybridLanes_{};
    // Each slot's voice and tail lane (-1: none, for the voice: silent over the block).
    std::array<int, voiceCount> voiceLane_{}, tailLane_{};
    // An arpeggiator event found while looking ahead, to be played at the next block's start.
    Arpeggiator::Event pendingEvent_{};
    bool eventPending_ = false;
    bool silent_ = false; // the block being rendered has no sounding voice (prepareFrames)
    LfoRates lfoRates_;

    Arpeggiator arp_;
    bool arpTicking_ = true; // the arpeggiator was last ticked enabled (or never ticked)
    Chorus chorus_;
    Effects effects_;
};

} // namespace vora
