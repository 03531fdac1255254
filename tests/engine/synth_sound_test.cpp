// What comes out: the pitch of every source measured from the output, pitch bend and its range,
// the modulation matrix, and bounded, finite output for a few hundred random sounds.
#include "synth_test_support.h"

#include <vora/preset.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vora {
namespace {

using test::pitchOf;
using test::renderLeft;

constexpr double a4 = 440;

// Renders note 69 for a while and measures its pitch once the attack is over.
double pitchOfNote(const Preset& p, int note = 69) {
    auto synth = std::make_unique<Synth>(test::rate);
    synth->setPreset(p);
    synth->noteOn(note, 1, 0);
    const std::vector<float> out = renderLeft(*synth, 12000);
    return pitchOf(out, 4800, 4096);
}

TEST(SynthPitch, EverySourcePlaysTheNotesPitch) {
    struct Case {
        std::string name;
        Preset preset;
    };
    std::vector<Case> cases;
    Preset analog; // saw and pulse, without the detune, vibrato and PWM that would move the pitch
    analog.detune = 0;
    analog.vibrato = 0;
    analog.pwm = 0;
    cases.push_back({"classic analog", analog});
    Preset fm = test::sinePreset();
    fm.type = SynthType::FM;
    fm.fmRatio = 1;
    cases.push_back({"classic FM", fm});
    Preset wavetable = test::sinePreset();
    wavetable.type = SynthType::Wavetable;
    wavetable.wtPosition = 0.3f;
    cases.push_back({"classic wavetable", wavetable});
    for (OscSource source : {OscSource::Analog, OscSource::FM, OscSource::Wavetable, OscSource::Pluck,
                             OscSource::Additive, OscSource::Granular}) {
        Preset p = test::hybridSinePreset();
        p.osc[0].source = source;
        p.osc[0].position = 0.3f;
        p.osc[0].grainSpray = 0;
        cases.push_back({"hybrid source " + std::to_string(static_cast<unsigned>(source)), p});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(pitchOfNote(c.preset), a4, a4 * 0.002);
    }
}

TEST(SynthPitch, OscillatorTuneAndFineShiftTheHybridPitch) {
    Preset p = test::hybridSinePreset();
    p.osc[0].tune = 7;
    p.osc[0].fine = 50;
    EXPECT_NEAR(pitchOfNote(p, 57), 220 * std::exp2(7.5 / 12), 0.4);
}

TEST(SynthPitch, FullBendRaisesByTheBendRange) {
    struct Case {
        float range;
        int value;
        double semitones;
    };
    for (const Case& c : {Case{2, 8191, 2}, Case{2, -8192, -2}, Case{12, 8191, 12}, Case{0, 8191, 0}}) {
        SCOPED_TRACE(std::to_string(c.range) + " " + std::to_string(c.value));
        auto synth = std::make_unique<Synth>(test::rate);
        Preset p = test::sinePreset();
        p.bendRange = c.range;
        synth->setPreset(p);
        synth->noteOn(69, 1, 0);
        renderLeft(*synth, 2400);
        synth->pitchBend(c.value, 0);
        const std::vector<float> out = renderLeft(*synth, 9600);
        EXPECT_NEAR(pitchOf(out, 2400, 4096), a4 * std::exp2(c.semitones / 12), 1.0);
    }
}

// Oscillator A's unison runs a loop of its own when nothing is synced to A (its wraps are not
// recorded); it must sound exactly as when they are, for each wave and both unison sizes, with
// the pitch bending. The synced oscillator C is silent, so it adds nothing itself.
TEST(SynthUnison, UnsyncedUnisonMatchesTheTrackedLoop) {
    const auto render = [](const Preset& p) {
        auto synth = std::make_unique<Synth>(test::rate);
        synth->setPreset(p);
        synth->noteOn(57, 1, 0);
        synth->noteOn(64, 0.7f, 0);
        std::vector<float> out = test::render(*synth, 1500);
        synth->pitchBend(5000, 0);
        const std::vector<float> bent = test::render(*synth, 1501);
        out.insert(out.end(), bent.begin(), bent.end());
        return out;
    };
    for (int wave = 0; wave < 3; ++wave) {
        for (float unison : {2.0f, 3.0f}) {
            SCOPED_TRACE("wave " + std::to_string(wave) + ", unison " + std::to_string(unison));
            Preset p = test::hybridSinePreset();
            p.osc[0].source = OscSource::Analog;
            p.osc[0].wave = static_cast<Wave>(wave);
            p.osc[0].unison = unison;
            p.osc[0].unisonDetune = 17;
            p.osc[0].stereo = 0.8f;
            p.osc[0].drift = 3;
            p.osc[0].pwm = 0.3f;
            p.osc[1].level = 0;
            p.osc[2].level = 0;
            Preset synced = p;
            synced.osc[2].sync = 1;
            EXPECT_EQ(render(synced), render(p));
        }
    }
}

// Two identical oscillators sum to twice one and are normalized back by their level sum; one
// oscillator below full level is not boosted.
TEST(SynthPitch, HybridMixIsNormalizedOnlyAboveFullLevel) {
    const auto render = [](const Preset& p) {
        auto synth = std::make_unique<Synth>(test::rate);
        synth->setPreset(p);
        renderLeft(*synth, 1000); // past the install's ramp, which fades oscillator B in
        synth->noteOn(57, 1, 0);
        return renderLeft(*synth, 4800);
    };
    Preset one = test::hybridSinePreset();
    one.gain = 0.2f; // keep the soft clip nearly linear
    Preset two = one;
    two.osc[1] = two.osc[0];
    Preset half = one;
    half.osc[0].level = 0.5f;
    const std::vector<float> single = render(one);
    EXPECT_EQ(render(two), single);
    EXPECT_NEAR(test::peak(render(half), 2400, 4800) / test::peak(single, 2400, 4800), 0.5, 0.005);
}

// Oscillator B synced to A restarts with every cycle of A, so the pair repeats at A's pitch
// even though B plays a fifth above.
TEST(SynthPitch, HardSyncLocksOscillatorBToA) {
    Preset p = test::hybridSinePreset();
    p.osc[0].wave = Wave::Saw;
    p.osc[1] = p.osc[0];
    p.osc[1].tune = 7;
    p.hardSync = true;
    EXPECT_NEAR(pitchOfNote(p), a4, a4 * 0.002);
    p.hardSync = false;
    EXPECT_GT(std::fabs(pitchOfNote(p) - a4), 10);
}

// A square main LFO at 0.5 Hz holds +1 for the first second and -1 for the next, so each half
// of its cycle shows the full excursion of the pitch route as a steady pitch.
TEST(SynthMatrix, LfoToPitchGivesVibratoOfTheRoutesDepthInOctaves) {
    struct Case {
        float depth;
        double up, down;
    };
    for (const Case& c :
         {Case{1.0f / 12, a4 * std::exp2(1.0 / 12), a4 * std::exp2(-1.0 / 12)}, Case{1, 880, 220}}) {
        SCOPED_TRACE(c.depth);
        auto synth = std::make_unique<Synth>(test::rate);
        Preset p = test::sinePreset();
        p.lfoShape = LfoShape::Square;
        p.lfoRate = 0.5f;
        p.matrix[3] = {ModSource::Lfo, ModTarget::Pitch, c.depth};
        synth->setPreset(p);
        synth->noteOn(69, 1, 0);
        const std::vector<float> out = renderLeft(*synth, 96000);
        EXPECT_NEAR(pitchOf(out, 24000, 8192), c.up, c.up * 0.002);
        EXPECT_NEAR(pitchOf(out, 72000, 8192), c.down, c.down * 0.002);
    }
}

TEST(SynthMatrix, RoutesToTheSameCellAddTheirDepths) {
    Preset two = Preset();
    two.matrix[0] = {ModSource::Velocity, ModTarget::Cutoff, 0.25f};
    two.matrix[5] = {ModSource::Velocity, ModTarget::Cutoff, 0.5f};
    Preset one = Preset();
    one.matrix[2] = {ModSource::Velocity, ModTarget::Cutoff, 0.75f};
    Preset off = one;
    off.matrix[2].source = ModSource::Off;
    const auto play = [](const Preset* p) {
        auto synth = std::make_unique<Synth>(test::rate);
        if (p != nullptr) synth->setPreset(*p);
        synth->noteOn(48, 0.8f, 0);
        return renderLeft(*synth, 4800);
    };
    const std::vector<float> untouched = play(nullptr);
    EXPECT_EQ(play(&two), play(&one));
    EXPECT_NE(play(&one), untouched) << "the route is heard";
    EXPECT_EQ(play(&off), untouched) << "a route from Off does nothing";
}

// LFOs 2 to 4 are not computed while no route reads them; a route that starts to read one must
// hear the value it would have had if it had run all along. The reference keeps LFO 2 heard
// through a route that cannot sound (noise tone with the noise off).
TEST(SynthMatrix, NewRouteHearsTheRunningValueOfAnIdleLfo) {
    for (ModSource source : {ModSource::Lfo2, ModSource::Lfo3, ModSource::Lfo4}) {
        SCOPED_TRACE(static_cast<int>(source));
        Preset p = test::sinePreset();
        p.lfo2Rate = 3;
        p.lfo3Rate = 2;
        p.lfo3Shape = 10;
        p.lfo4Rate = 1.5f;
        Preset listening = p;
        listening.matrix[7] = {source, ModTarget::NoiseTone, 0.5f};
        auto idle = std::make_unique<Synth>(test::rate);
        auto running = std::make_unique<Synth>(test::rate);
        idle->setPreset(p);
        running->setPreset(listening);
        for (Synth* s : {idle.get(), running.get()}) {
            s->noteOn(57, 1, 0);
            renderLeft(*s, 20000);
        }
        p.matrix[0] = {source, ModTarget::Level, 0.8f};
        listening.matrix[0] = p.matrix[0];
        idle->setPreset(p);
        running->setPreset(listening);
        const std::vector<float> a = renderLeft(*idle, 4800);
        const std::vector<float> b = renderLeft(*running, 4800);
        const float level = test::peak(b, 0, b.size());
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-4f * level) << "sample " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Random sounds

struct Random {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float uniform(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(next() & 0xFFFFFF) / 16777216.0f;
    }
    unsigned below(unsigned n) { return next() % n; }
    bool chance(float p) { return uniform(0, 1) < p; }
};

// Every field somewhere in (and beyond) its legal range; sanitize inside setPreset cleans it.
Preset randomPreset(Random& r) {
    Preset p;
    p.wave1 = static_cast<Wave>(r.below(4));
    p.wave2 = static_cast<Wave>(r.below(4));
    p.type = static_cast<SynthType>(r.below(3));
    p.hybrid = r.chance(0.6f);
    p.voiceMode = static_cast<VoiceMode>(r.below(3));
    p.lfoShape = static_cast<LfoShape>(r.below(5));
    p.hardSync = r.chance(0.3f);
    for (float* f : {&p.detune,        &p.osc2Semitones, &p.fmRatio,    &p.fmDepth,       &p.fmFeedback,
                     &p.subLevel,      &p.oscMix,        &p.resonance,  &p.filterEnv,     &p.lfoRate,
                     &p.vibrato,       &p.chorus,        &p.gain,       &p.glide,         &p.bendRange,
                     &p.wtPosition,    &p.wtLfo,         &p.drive,      &p.delayTime,     &p.delayFeedback,
                     &p.delayMix,      &p.reverbMix,     &p.brightness, &p.movement,      &p.bite,
                     &p.space,         &p.noiseLevel,    &p.noiseSpeed, &p.noisePosition, &p.filterDrive,
                     &p.noiseKeytrack, &p.noiseRandom,   &p.lfo2Rate,   &p.lfo3Rate,      &p.lfo3Morph,
                     &p.lfo4Rate,      &p.pulseWidth,    &p.pwm,        &p.reverbDecay,   &p.reverbDamping,
                     &p.driveBlend}) {
        *f = r.uniform(-2, 30);
    }
    p.cutoff = r.uniform(0, 25000);
    p.noiseTone = r.uniform(0, 25000);
    for (ADSRSettings* e : {&p.amp, &p.filter, &p.noiseEnvelope}) {
        *e = {r.uniform(0, 0.05f), r.uniform(0, 0.3f), r.uniform(0, 1), r.uniform(0, 0.1f)};
    }
    p.filterType = r.below(5);
    p.noiseColor = r.below(5);
    for (ModRoute& route : p.matrix) {
        if (r.chance(0.5f))
            route = {static_cast<ModSource>(r.below(12)), static_cast<ModTarget>(r.below(52)),
                     r.uniform(-1.5f, 1.5f)};
    }
    for (unsigned i = 0; i < 3; ++i) {
        p.lfoSync[i] = r.below(2);
        p.lfoGrid[i] = r.below(16);
        p.lfoReset[i] = r.below(3);
    }
    p.lfo2Shape = r.below(6);
    p.lfo3Shape = r.below(15);
    for (float& point : p.lfo4Points) point = r.uniform(-1.2f, 1.2f);
    for (float& curve : p.lfo4Curve) curve = r.uniform(-1.5f, 1.5f);
    for (unsigned& step : p.lfo4Step) step = r.below(2);
    for (HybridOscillator& o : p.osc) {
        o.source = static_cast<OscSource>(r.below(8));
        o.wave = static_cast<Wave>(r.below(4));
        o.algorithm = r.below(9);
        for (float* f : {&o.level,          &o.tune,         &o.phase,       &o.random,
                         &o.width,          &o.pwm,          &o.position,    &o.scan,
                         &o.ratio,          &o.depth,        &o.feedback,    &o.fine,
                         &o.grainSize,      &o.grainDensity, &o.grainSpray,  &o.grainReverse,
                         &o.fmMode,         &o.grainStart,   &o.grainEnd,    &o.wtBend,
                         &o.unison,         &o.unisonDetune, &o.stereo,      &o.drift,
                         &o.sync,           &o.ring,         &o.warpMode,    &o.warp,
                         &o.grainShape,     &o.grainPitch,   &o.trim,        &o.fmSix,
                         &o.pluckDecay,     &o.pluckDamping, &o.pluckPick,   &o.pluckBrightness,
                         &o.pluckStiffness, &o.additiveTilt, &o.additiveOdd, &o.additiveStretch,
                         &o.additiveDrive}) {
            *f = r.uniform(-1, 4);
        }
        o.tune = r.uniform(-40, 40);
        for (FmOperator& op : o.operators) {
            op = {r.uniform(0, 8),     r.uniform(0, 1),    r.uniform(0, 1),
                  r.uniform(0, 0.05f), r.uniform(0, 0.2f), r.uniform(0, 1),
                  r.uniform(0, 0.1f),  r.uniform(0, 1),    r.uniform(0, 3000)};
        }
    }
    return p;
}

// Random sounds, notes and controllers, with a sound change in the middle: every sample is
// finite and within the output's natural bound (the soft clip keeps it near +-1; the stereo
// side can add about as much again).
TEST(SynthRandom, RandomSoundsAndPlayingStayFiniteAndBounded) {
    Random r{0x2545f491u};
    auto synth = std::make_unique<Synth>(test::rate);
    std::vector<float> block(2 * 256);
    for (int sound = 0; sound < 200; ++sound) {
        SCOPED_TRACE("sound " + std::to_string(sound));
        synth->setPreset(randomPreset(r));
        synth->setTempo(r.uniform(20, 260));
        for (int b = 0; b < 8; ++b) {
            const int channel = static_cast<int>(r.below(82)) - 1;
            if (r.chance(0.6f))
                synth->noteOn(static_cast<int>(r.below(130)) - 1, r.uniform(-0.2f, 1.3f), channel);
            if (r.chance(0.3f)) synth->noteOff(static_cast<int>(r.below(128)), channel);
            if (r.chance(0.2f)) synth->pitchBend(static_cast<int>(r.below(16384)) - 8192, channel);
            if (r.chance(0.2f)) synth->modWheel(r.uniform(0, 1), channel);
            if (r.chance(0.1f)) synth->sustain(r.chance(0.5f), channel);
            if (r.chance(0.05f)) synth->setPreset(randomPreset(r));
            synth->render(block.data(), block.size() / 2);
            for (float x : block) {
                ASSERT_TRUE(std::isfinite(x));
                ASSERT_LE(std::fabs(x), 4.0f);
            }
        }
        if (r.chance(0.1f)) synth->panic();
    }
}

} // namespace
} // namespace vora
