// Nothing clicks: stolen and retriggered voices, voice-mode changes, engine, waveform, source and
// LFO-shape changes and wavetable bank switches all glide.
//
// Each case renders the sound with the change, and as references without it: the old sound, and
// for a sound change also the new sound from the start. The largest sample-to-sample step around
// the change must stay within twice the larger of the references' steps. The sounds are low
// sines, whose own steps are a small fraction of their level, so a cut or a jump of the sound
// would stand out by an order of magnitude.
#include "synth_test_support.h"

#include <vora/wavetable.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vora {
namespace {

using Action = std::function<void(Synth&)>;

// About 200 ms in, when every attack is over; off the zero crossings of the test chords, where a
// jump of the sound could hide.
constexpr std::size_t changeAt = 9650;
constexpr std::size_t window = 2400; // 50 ms after the change

struct ClickCase {
    std::string name;
    Preset sound;
    Action setup;                                        // notes and tables, on both engines
    std::vector<std::pair<std::size_t, Action>> changes; // frame offset from changeAt, on one engine only
    std::optional<Preset> after;                         // the sound the change installs
};

struct Measured {
    float changed, reference, referencePeak;
};

Measured measure(const ClickCase& c, const std::vector<const Wavetable*>& banks) {
    std::vector<std::unique_ptr<Synth>> synths; // the changed one, then the references
    for (int i = 0; i < (c.after ? 3 : 2); ++i) {
        synths.push_back(std::make_unique<Synth>(test::rate));
        Synth& s = *synths.back();
        s.setWavetableBanks(banks.data(), static_cast<unsigned>(banks.size()));
        s.setPreset(i == 2 ? *c.after : c.sound);
        if (c.setup) c.setup(s);
    }
    std::vector<std::vector<float>> out(synths.size());
    std::size_t done = 0;
    const auto renderTo = [&](std::size_t frame) {
        for (std::size_t i = 0; i < synths.size(); ++i) {
            const std::vector<float> x = test::renderLeft(*synths[i], frame - done);
            out[i].insert(out[i].end(), x.begin(), x.end());
        }
        done = frame;
    };
    for (const auto& [offset, action] : c.changes) {
        renderTo(changeAt + offset);
        action(*synths[0]);
    }
    renderTo(changeAt + window);
    const std::size_t from = changeAt - 1;
    const std::size_t to = changeAt + window;
    Measured m{test::maxStep(out[0], from, to), 0, 0};
    for (std::size_t i = 1; i < out.size(); ++i) {
        m.reference = std::max(m.reference, test::maxStep(out[i], from, to));
        m.referencePeak = std::max(m.referencePeak, test::peak(out[i], from, to));
    }
    return m;
}

void playChord(Synth& s, std::initializer_list<int> notes) {
    for (int note : notes) s.noteOn(note, 1, 0);
}

Preset withVoiceMode(Preset p, VoiceMode m) {
    p.voiceMode = m;
    return p;
}

// The built-in table upside down: valid, with the same steps as the original, and as far from it
// in value as a table can be.
std::unique_ptr<Wavetable> negatedTable() {
    auto table = std::make_unique<Wavetable>(*builtinWavetable());
    for (float& x : table->data) x = -x;
    return table;
}

// A case that installs `edit(base)` at the change.
ClickCase soundChange(std::string name, const Preset& base, std::initializer_list<int> chord,
                      const std::function<void(Preset&)>& edit) {
    Preset after = base;
    edit(after);
    const std::vector<int> notes(chord);
    return {std::move(name),
            base,
            [notes](Synth& s) {
                for (int note : notes) s.noteOn(note, 1, 0);
            },
            {{0, [after](Synth& s) { s.setPreset(after); }}},
            after};
}

std::vector<ClickCase> clickCases() {
    const Preset sine = test::sinePreset();
    const Preset hybrid = test::hybridSinePreset();
    std::vector<ClickCase> cases;

    cases.push_back({"ninth note steals a voice",
                     sine,
                     [](Synth& s) {
                         playChord(s, {36, 38, 40, 41, 43, 45, 47, 48});
                     },
                     {{0, [](Synth& s) { s.noteOn(50, 1, 0); }}},
                     {}});
    const Preset mono = withVoiceMode(sine, VoiceMode::Mono);
    cases.push_back({"mono retrigger",
                     mono,
                     [](Synth& s) { s.noteOn(45, 1, 0); },
                     {{0, [](Synth& s) { s.noteOn(52, 1, 0); }}},
                     {}});
    cases.push_back({"mono retriggers within one fade",
                     mono,
                     [](Synth& s) { s.noteOn(45, 1, 0); },
                     {{0, [](Synth& s) { s.noteOn(52, 1, 0); }},
                      {60, [](Synth& s) { s.noteOn(40, 1, 0); }},
                      {130, [](Synth& s) { s.noteOn(47, 1, 0); }}},
                     {}});
    ClickCase modeChange = soundChange("voice mode change", sine, {36, 43, 48},
                                       [](Preset& p) { p.voiceMode = VoiceMode::Legato; });
    modeChange.after.reset(); // the new mode from the start would hold one voice, not three
    cases.push_back(modeChange);
    // To the wavetable engine on the upside-down table: the farthest the new engine can be.
    cases.push_back(soundChange("classic engine change", sine, {36, 43}, [](Preset& p) {
        p.type = SynthType::Wavetable;
        p.wtBank = 1;
    }));
    cases.push_back(
        soundChange("classic waveform change", sine, {36, 43}, [](Preset& p) { p.wave1 = Wave::Triangle; }));
    cases.push_back(soundChange("hybrid source change", hybrid, {36, 43},
                                [](Preset& p) { p.osc[0].source = OscSource::Pluck; }));
    cases.push_back(soundChange("hybrid waveform change", hybrid, {36, 43},
                                [](Preset& p) { p.osc[0].wave = Wave::Triangle; }));

    // The LFO drives the level, so its shape is heard directly: at the change the LFO is at
    // phase 0.55, where the sine is at -0.31 and the square at -1, and no square edge falls
    // inside the window.
    Preset tremolo = sine;
    tremolo.lfoRate = 2.736f; // 9650 frames = 0.55 of a cycle
    tremolo.matrix[0] = {ModSource::Lfo, ModTarget::Level, 0.5f};
    cases.push_back(soundChange("main LFO shape change", tremolo, {36, 43},
                                [](Preset& p) { p.lfoShape = LfoShape::Square; }));

    Preset table = sine;
    table.type = SynthType::Wavetable;
    table.wtPosition = 0;
    cases.push_back(soundChange("classic bank switch", table, {36, 43}, [](Preset& p) { p.wtBank = 1; }));
    Preset hybridTable = hybrid;
    hybridTable.osc[0].source = OscSource::Wavetable;
    cases.push_back(
        soundChange("hybrid bank switch", hybridTable, {36, 43}, [](Preset& p) { p.osc[0].bank = 1; }));
    return cases;
}

TEST(SynthClicks, ChangesStepNoHarderThanTheUnchangedSound) {
    const std::unique_ptr<Wavetable> negated = negatedTable();
    ASSERT_TRUE(validWavetable(*negated));
    const std::vector<const Wavetable*> banks{builtinWavetable(), negated.get()};
    for (const ClickCase& c : clickCases()) {
        SCOPED_TRACE(c.name);
        const Measured m = measure(c, banks);
        ASSERT_GT(m.referencePeak, 0.05f);
        // The case can see a click: cutting or jumping the sound would step by about its peak.
        ASSERT_LT(m.reference, 0.2f * m.referencePeak);
        EXPECT_LE(m.changed, 2 * m.reference) << "changed " << m.changed << ", reference " << m.reference;
    }
}

// The cases above pass because of the fades, not by luck: the same engine cut hard (a panic)
// steps far beyond the limit they keep.
TEST(SynthClicks, AHardCutIsSeenAsAClick) {
    ClickCase cut{"panic",
                  test::sinePreset(),
                  [](Synth& s) {
                      playChord(s, {36, 43});
                  },
                  {{0, [](Synth& s) { s.panic(); }}},
                  {}};
    const Measured m = measure(cut, {});
    EXPECT_GT(m.changed, 4 * m.reference);
}

} // namespace
} // namespace vora
