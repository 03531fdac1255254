// The parameter ramp and the render loop's edges: ramps land exactly on their targets, a
// repeated preset changes nothing, switches take effect at once, and silence stays exact.
#include "synth_test_support.h"

#include <vora/voice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vora {
namespace {

using test::render;

TEST(SynthRamp, EngineChangeCrossFadesLinearlyAndLandsExactlyOnTheNewEngine) {
    auto synth = std::make_unique<Synth>(test::rate);
    Preset p;
    p.type = SynthType::FM;
    synth->setPreset(p);
    render(*synth, 360);
    EXPECT_NEAR(synth->engineWeights()[0], 0.5f, 1e-5f);
    EXPECT_NEAR(synth->engineWeights()[1], 0.5f, 1e-5f);
    render(*synth, 359);
    EXPECT_NE(synth->engineWeights()[1], 1.0f) << "one step short of the end";
    render(*synth, 1);
    EXPECT_EQ(synth->engineWeights(), (std::array<float, 3>{0, 1, 0}));
}

TEST(SynthRamp, CutoffRampsGeometrically) {
    auto synth = std::make_unique<Synth>(test::rate);
    Preset p;
    p.cutoff = 200;
    synth->setPreset(p);
    render(*synth, 720);
    ASSERT_EQ(synth->current().cutoff, 200);
    p.cutoff = 3200;
    synth->setPreset(p);
    render(*synth, 360);
    EXPECT_NEAR(synth->current().cutoff, 800, 800 * 1e-4);
    render(*synth, 360);
    EXPECT_EQ(synth->current().cutoff, 3200);
}

TEST(SynthRamp, RenderingNothingTakesNoRampStep) {
    auto synth = std::make_unique<Synth>(test::rate);
    Preset p;
    p.resonance = 0.8f;
    synth->setPreset(p);
    std::array<float, 8> buffer{};
    synth->render(nullptr, 100);
    synth->render(buffer.data(), 0);
    EXPECT_EQ(synth->current().resonance, Preset().resonance);
    synth->render(buffer.data(), 1);
    EXPECT_GT(synth->current().resonance, Preset().resonance);
}

// A second install of the sounding preset starts a ramp of zero steps: the output does not
// change by a single bit.
TEST(SynthRamp, InstallingTheSamePresetTwiceChangesNothing) {
    Preset p;
    p.hybrid = true;
    p.osc[1].source = OscSource::FM;
    p.osc[1].level = 0.7f;
    p.matrix[0] = {ModSource::Lfo, ModTarget::Cutoff, 0.3f};
    p.chorus = 0.5f;
    p.delayMix = 0.3f;
    auto once = std::make_unique<Synth>(test::rate);
    auto twice = std::make_unique<Synth>(test::rate);
    for (Synth* s : {once.get(), twice.get()}) {
        s->setPreset(p);
        s->noteOn(60, 0.9f, 0);
        s->noteOn(67, 0.7f, 0);
    }
    EXPECT_EQ(render(*once, 2000), render(*twice, 2000));
    twice->setPreset(p);
    EXPECT_EQ(render(*once, 3000), render(*twice, 3000));
}

// A filter-type change is heard after the filter's own 5 ms fade, long before the 15 ms ramp
// ends: switches are read from the target, never from the ramped copy.
// Reinstalling the sounding preset every few hundred frames keeps a (zero-step) ramp running
// for the whole render, which makes the engine take its general frame-by-frame path; installed
// once, the engine renders steady blocks voice by voice and plays classic analog voices in
// vector lanes. Both must give the same output to the bit: notes, steals, releases, pedal, bend
// and the arpeggiator's notes included.
TEST(SynthRamp, ReinstallingTheSoundingPresetNeverChangesTheOutput) {
    struct Case {
        std::string name;
        Preset preset;
    };
    std::vector<Case> cases;
    Preset classic;
    classic.wave2 = Wave::Saw;
    classic.filterType = 1;
    classic.subLevel = 0.4f;
    classic.chorus = 0;
    cases.push_back({"classic analog", classic});
    Preset pulses = classic;
    pulses.wave1 = Wave::Pulse;
    pulses.wave2 = Wave::Triangle;
    pulses.filterType = 3;
    pulses.voiceMode = VoiceMode::Mono;
    cases.push_back({"classic pulse and triangle, mono", pulses});
    Preset arp = classic;
    arp.arpEnabled = true;
    arp.arpFigure = 14;
    cases.push_back({"arpeggiated chords", arp});
    Preset hybrid;
    hybrid.hybrid = true;
    hybrid.osc[1].source = OscSource::Pluck;
    hybrid.osc[1].level = 0.6f;
    hybrid.matrix[0] = {ModSource::Lfo2, ModTarget::Cutoff, 0.4f};
    cases.push_back({"hybrid with a route", hybrid});
    // The heaviest kind of sound: unison, drift, six-operator FM with and without feedback,
    // granular (the built-in source), noise.
    Preset heavy;
    heavy.hybrid = true;
    heavy.osc[0].source = OscSource::Analog;
    heavy.osc[0].level = 1;
    heavy.osc[0].unison = 3;
    heavy.osc[0].stereo = 0.6f;
    heavy.osc[0].drift = 4;
    heavy.osc[1].source = OscSource::FM;
    heavy.osc[1].level = 0.8f;
    heavy.osc[1].fmSix = 1;
    heavy.osc[1].fmMode = 1;
    heavy.osc[1].algorithm = 2;
    heavy.osc[1].drift = 2;
    heavy.osc[1].operators[4].level = 0.5f;
    heavy.osc[2].source = OscSource::Granular;
    heavy.osc[2].level = 0.7f;
    heavy.osc[2].grainDensity = 30;
    heavy.noiseLevel = 0.2f;
    cases.push_back({"hybrid unison, drift, FM and grains", heavy});
    heavy.osc[1].feedback = 0.3f;
    heavy.osc[1].fmMode = 0.5f;
    heavy.osc[0].unison = 2;
    cases.push_back({"hybrid with FM feedback and mixed modes", heavy});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto steady = std::make_unique<Synth>(test::rate);
        auto ramping = std::make_unique<Synth>(test::rate);
        std::vector<float> a, b;
        for (Synth* s : {steady.get(), ramping.get()}) {
            s->setPreset(c.preset);
            render(*s, 1000); // the install's own ramp is over
        }
        for (int step = 0; step < 60; ++step) {
            for (Synth* s : {steady.get(), ramping.get()}) {
                if (step % 7 == 0)
                    s->noteOn(40 + (step * 5) % 40, 0.5f + 0.01f * static_cast<float>(step), step % 3);
                if (step % 11 == 5) s->noteOff(40 + ((step - 5) * 5) % 40, (step - 5) % 3);
                if (step == 20) s->sustain(true, 1);
                if (step == 30) s->sustain(false, 1);
                if (step == 25) s->pitchBend(4000, 0);
                if (step == 40) s->modWheel(0.7f, 2);
            }
            ramping->setPreset(c.preset);
            const std::vector<float> x = render(*steady, 500);
            const std::vector<float> y = render(*ramping, 500);
            a.insert(a.end(), x.begin(), x.end());
            b.insert(b.end(), y.begin(), y.end());
        }
        ASSERT_GT(test::peak(a, 0, a.size()), 0.01f);
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "sample " << i / 2;
    }
}

// Hybrid voices are filtered four to a vector, beside whatever voices and fading tails share
// the block. A voice must not hear its neighbours: played alone, or among voices that start,
// steal, fall silent mid-block and fade out as tails, it leaves the same filter state and side
// to the bit, with the filters in vector lanes and with the drive that keeps them frame by frame.
TEST(SynthRamp, AHybridVoiceDoesNotDependOnItsNeighbours) {
    Preset p;
    p.hybrid = true;
    p.osc[0].unison = 2;
    p.osc[0].stereo = 0.5f;
    p.osc[1].source = OscSource::Pluck;
    p.osc[1].level = 0.5f;
    p.filterType = 1;
    p.filter = {0.01f, 0.2f, 0.3f, 0.1f}; // the cutoff moves while the voices start and end
    p.amp = {0.005f, 0.1f, 0.6f, 0.02f};
    p.noiseLevel = 0.2f;
    Preset driven = p;
    driven.filterDrive = 0.3f;
    Preset mono = p;
    mono.osc[0].stereo = 0;
    for (const Preset& sound : {p, driven, mono}) {
        SCOPED_TRACE(sound.filterDrive > 0 ? "driven" : sound.osc[0].stereo > 0 ? "stereo" : "mono");
        auto alone = std::make_unique<Synth>(test::rate);
        auto crowded = std::make_unique<Synth>(test::rate);
        for (Synth* s : {alone.get(), crowded.get()}) {
            s->setPreset(sound);
            for (int k = 0; k < 7; ++k) s->noteOn(40 + 3 * k, 0.8f, 1);
        }
        alone->panic(); // the same note stamps follow in both engines
        for (Synth* s : {alone.get(), crowded.get()}) s->noteOn(60, 0.9f, 0);
        const auto voiceOf60 = [](const Synth& s) -> const Voice& {
            for (int slot = 0; slot < Synth::voiceCount; ++slot) {
                if (s.voice(slot).note == 60 && s.voice(slot).amp.active()) return s.voice(slot);
            }
            ADD_FAILURE() << "note 60 is not sounding";
            return s.voice(0);
        };
        for (int step = 0; step < 40; ++step) {
            // Six steals, and seven voices are older than note 60's, so it is never the one taken.
            // Each stolen voice fades out as a tail.
            if (step % 5 == 1 && step < 30) crowded->noteOn(70 + step, 0.6f, 2);
            if (step % 7 == 3) crowded->noteOff(40 + 3 * (step % 7), 1);
            if (step % 9 == 4) crowded->noteOff(70 + step - 3, 2);
            render(*alone, 37 + 61 * (step % 4));
            render(*crowded, 37 + 61 * (step % 4));
            const Voice& a = voiceOf60(*alone);
            const Voice& b = voiceOf60(*crowded);
            ASSERT_EQ(a.filter.states(), b.filter.states()) << "step " << step;
            ASSERT_EQ(a.filterRight.states(), b.filterRight.states()) << "step " << step;
            ASSERT_EQ(a.stereoSide, b.stereoSide) << "step " << step;
        }
    }
}

TEST(SynthRamp, SwitchesTakeEffectFromTheTargetBeforeTheRampEnds) {
    auto synth = std::make_unique<Synth>(test::rate);
    Preset p = test::sinePreset();
    p.cutoff = 2000;
    synth->setPreset(p);
    synth->noteOn(45, 1, 0); // 110 Hz: passed by the low-pass, stopped by the high-pass
    const float before = test::peak(test::renderLeft(*synth, 4800), 2400, 4800);
    p.filterType = 2;
    synth->setPreset(p);
    const std::vector<float> after = test::renderLeft(*synth, 360);
    EXPECT_LT(test::peak(after, 260, 360), 0.05f * before);

    p.voiceMode = VoiceMode::Legato;
    synth->setPreset(p);
    synth->noteOn(60, 1, 0);
    synth->noteOn(64, 1, 0);
    EXPECT_EQ(synth->activeVoices(), 1) << "Legato at once";
}

TEST(SynthRamp, PresetIsSanitizedOnTheWayIn) {
    auto synth = std::make_unique<Synth>(test::rate);
    Preset p;
    p.cutoff = std::nanf("");
    p.gain = 50;
    p.osc[1].source = static_cast<OscSource>(12);
    synth->setPreset(p);
    EXPECT_EQ(synth->preset().cutoff, 2400);
    EXPECT_EQ(synth->preset().gain, 1);
    EXPECT_EQ(synth->preset().osc[1].source, OscSource::Off);
}

TEST(SynthRender, SilenceBeforeAnyNoteIsExactlyZero) {
    auto synth = std::make_unique<Synth>(test::rate);
    Preset p; // chorus on, drive, delay, reverb and space off
    p.hybrid = true;
    synth->setPreset(p);
    for (float x : render(*synth, 4096)) ASSERT_EQ(x, 0.0f);
}

TEST(SynthRender, VoiceModeChangeFadesSoundingVoicesOutOverFiveMilliseconds) {
    auto synth = std::make_unique<Synth>(test::rate);
    Preset p = test::sinePreset();
    synth->setPreset(p);
    synth->noteOn(48, 1, 0);
    synth->noteOn(55, 1, 0);
    render(*synth, 4800);
    p.voiceMode = VoiceMode::Mono;
    synth->setPreset(p);
    const std::vector<float> out = test::renderLeft(*synth, 480);
    EXPECT_GT(test::peak(out, 0, 120), 0.1f);
    EXPECT_EQ(test::peak(out, 240, 480), 0.0f);
}

TEST(SynthRender, TempoIsHeldToItsRangeAndNonFiniteValuesAreIgnored) {
    auto synth = std::make_unique<Synth>(test::rate);
    synth->setTempo(300);
    EXPECT_EQ(synth->tempo(), 240);
    synth->setTempo(10);
    EXPECT_EQ(synth->tempo(), 40);
    synth->setTempo(std::nanf(""));
    EXPECT_EQ(synth->tempo(), 40);
}

TEST(SynthRender, RateIsHeldToItsRange) {
    struct Case {
        float rate, held;
    };
    for (const Case& c :
         {Case{1000, 8000}, Case{500000, 192000}, Case{std::nanf(""), 44100}, Case{44100, 44100}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(Synth(c.rate).rate(), c.held);
    }
}

// Non-finite values from the application must not reach the output: a NaN tempo, transport
// position or mixer gain is ignored.
TEST(SynthRender, NonFiniteTransportAndMixerValuesAreIgnored) {
    auto synth = std::make_unique<Synth>(test::rate);
    Preset p;
    p.lfoSync = {1, 1, 1};
    p.lfoReset = {2, 2, 2};
    p.lfo4Sync = 1;
    p.lfo4Reset = 2;
    p.matrix[0] = {ModSource::Lfo2, ModTarget::Pitch, 0.5f};
    p.matrix[1] = {ModSource::Lfo4, ModTarget::Cutoff, 0.5f};
    p.vibrato = 1;
    synth->setPreset(p);
    synth->noteOn(60, 1, 0);
    synth->setTempo(std::numeric_limits<float>::infinity());
    synth->transportPosition(std::nan(""));
    synth->transportPosition(std::numeric_limits<double>::infinity());
    synth->setSourceMix(std::nanf(""), std::numeric_limits<float>::infinity());
    const std::vector<float> out = render(*synth, 4800);
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
    EXPECT_GT(test::peak(out, 0, out.size()), 0.01f);
}

// Every LFO heard through the matrix.
void routeEveryLfo(Preset& p) {
    p.matrix[0] = {ModSource::Lfo, ModTarget::Cutoff, 0.4f};
    p.matrix[1] = {ModSource::Lfo2, ModTarget::Pitch, 0.2f};
    p.matrix[2] = {ModSource::Lfo3, ModTarget::Level, 0.3f};
    p.matrix[3] = {ModSource::Lfo4, ModTarget::PulseWidth, 0.3f};
}

// The engine steps its LFOs a block at a time, apart from the ramp, the fades and the
// arpeggiator: the output must match, to the bit, an engine made to render one frame per call.
// The cases reach every main LFO shape (sample-and-hold with many new values), LFOs 2 to 4 heard
// and unheard, tempo sync, key sync, silence before the first note, an arpeggiator and a preset
// ramp in mid-play.
TEST(SynthRamp, LfosSteppedInBlocksMatchFrameByFrame) {
    struct Case {
        const char* name;
        void (*shape)(Preset&);
    };
    const Case cases[] = {
        {"sine, LFOs 2 to 4 unheard", [](Preset& p) { p.lfoRate = 7; }},
        {"triangle", [](Preset& p) { routeEveryLfo(p); p.lfoShape = LfoShape::Triangle; p.lfoRate = 9; }},
        {"saw", [](Preset& p) { routeEveryLfo(p); p.lfoShape = LfoShape::Saw; p.lfo2Shape = 7; }},
        {"square", [](Preset& p) { routeEveryLfo(p); p.lfoShape = LfoShape::Square; p.lfo3Shape = 12; }},
        {"sample-and-hold",
         [](Preset& p) { routeEveryLfo(p); p.lfoShape = LfoShape::SampleHold; p.lfoRate = 30; p.lfo3Morph = 0.9f; }},
        {"fast extra LFOs",
         [](Preset& p) {
             routeEveryLfo(p);
             p.lfo2Rate = 30; p.lfo3Rate = 23; p.lfo4Rate = 29; p.lfo4Step[3] = 1; p.lfo4Curve[5] = -0.7f;
         }},
        {"unheard fast extra LFOs", [](Preset& p) { p.lfo2Rate = 30; p.lfo3Rate = 23; p.lfo4Rate = 29; }},
        {"LFO 3 alone heard",
         [](Preset& p) { p.matrix[0] = {ModSource::Lfo3, ModTarget::Cutoff, 0.5f}; p.lfo2Rate = 30; p.lfo4Rate = 29; }},
        {"tempo sync",
         [](Preset& p) { routeEveryLfo(p); p.lfoSync = {1, 1, 1}; p.lfoGrid = {2, 5, 9}; p.lfo4Sync = 1; p.lfo4Grid = 4; }},
        {"key sync", [](Preset& p) { routeEveryLfo(p); p.lfoReset = {1, 1, 1}; p.lfo4Reset = 1; p.lfoRate = 13; }},
        {"arpeggiator", [](Preset& p) { routeEveryLfo(p); p.arpEnabled = true; p.arpGrid = 9; p.arpOctaves = 2; }},
        {"hybrid", [](Preset& p) { routeEveryLfo(p); p.hybrid = true; p.noiseLevel = 0.2f; p.lfoShape = LfoShape::Saw; }},
    };
    constexpr std::size_t frames = 12000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preset p;
        p.amp = {0.005f, 0.1f, 0.7f, 0.05f};
        c.shape(p);
        // Routes that start to read LFOs 2 to 4 rebuild their output from where their phases are.
        Preset later = p;
        routeEveryLfo(later);
        later.lfoRate = p.lfoRate * 1.5f;
        later.lfo3Morph = 0.2f;
        later.cutoff = 900;
        // Renders [from, to) in one call per frame or in blocks of up to 512.
        const auto play = [&](bool single) {
            auto synth = std::make_unique<Synth>(test::rate);
            synth->setTempo(133);
            synth->setPreset(p);
            std::vector<float> out(2 * frames);
            const auto run = [&](std::size_t from, std::size_t to) {
                for (std::size_t f = from; f < to;) {
                    const std::size_t n = single ? 1 : std::min<std::size_t>(512, to - f);
                    synth->render(out.data() + 2 * f, n);
                    f += n;
                }
            };
            run(0, 1201); // silent: the LFOs move on alone
            synth->noteOn(60, 0.9f, 0);
            synth->noteOn(64, 0.7f, 0);
            run(1201, 4003);
            synth->noteOn(67, 0.8f, 0);
            run(4003, 7077);
            synth->setPreset(later);
            run(7077, 9591);
            synth->noteOff(60, 0);
            synth->noteOff(64, 0);
            run(9591, frames);
            return out;
        };
        const std::vector<float> single = play(true);
        const std::vector<float> blocks = play(false);
        ASSERT_EQ(single.size(), blocks.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < single.size(); ++i) {
            differing += std::bit_cast<std::uint32_t>(single[i]) != std::bit_cast<std::uint32_t>(blocks[i]);
        }
        EXPECT_EQ(differing, 0u);
    }
}

} // namespace
} // namespace vora
