// A player's first minute: pick SYNTH 2, open its first oscillator, try another source and come
// back, turn the level down to nothing and up again. Each step must show on the rows what the
// sound now holds; the sound's starting values come from the factory sound the track starts with.
#include "e2e/program_test.h"
#include "e2e/screens.h"

#include <vora/factory_bank.h>
#include <vora/synth.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace e2e {
namespace {

using FirstMinute = ProgramTest;

constexpr int synthTwoFactorySound = 57; // what track 2 (SYNTH 2) starts with
constexpr std::array<const char*, 7> sourceNames = {"OFF",      "ANALOG", "FM",      "WAVETABLE",
                                                    "GRANULAR", "PLUCK",  "ADDITIVE"};
constexpr std::array<const char*, 4> waveNames = {"SAW", "PULSE", "TRIANGLE", "SINE"};
constexpr float levelStep = 0.05f;

int sourceIndex(vora::OscSource source) { return static_cast<int>(source); }

// Rows that only the given source shows, with the values the oscillator holds for them.
std::vector<std::pair<std::string, std::string>> sourceRows(int source, const vora::HybridOscillator& osc) {
    if (source == sourceIndex(vora::OscSource::FM))
        return {{"RATIO", knobText(osc.ratio)},
                {"DEPTH", knobText(osc.depth)},
                {"FEEDBACK", knobText(osc.feedback)}};
    return {{"WAVE", waveNames[static_cast<std::size_t>(osc.wave)]},
            {"PULSE WIDTH", knobText(osc.width)},
            {"UNISON", knobText(osc.unison)}};
}

TEST_F(FirstMinute, PickSynthTwoChangeItsSourceAndLevel) {
    const vora::HybridOscillator osc = vora::qel::factoryPreset(synthTwoFactorySound).osc[0];
    const int original = sourceIndex(osc.source);
    // The tour goes to FM and back; a sound that already is FM goes to ANALOG and back instead.
    const int other = original == sourceIndex(vora::OscSource::FM) ? sourceIndex(vora::OscSource::Analog)
                                                                   : sourceIndex(vora::OscSource::FM);
    start();
    ASSERT_TRUE(
        waitForScreen("TRACK page, SYNTH 1", [&](const Frame& f) { return showsTrackPage(screen(), f, 1); }));

    keys("Down");
    ASSERT_TRUE(
        waitForScreen("TRACK page, SYNTH 2", [&](const Frame& f) { return showsTrackPage(screen(), f, 2); }));

    keys("Return");
    const std::string sourceName = sourceNames[static_cast<std::size_t>(original)];
    ASSERT_TRUE(waitForScreen("OSC 1 of SYNTH 2 with SOURCE " + sourceName, [&](const Frame& f) {
        return screen().currentTab(f) == "OSC 1" && screen().header(f) == "EDIT SYNTH 2" &&
               screen().rowSelected(f, 0) && showsRow(screen(), f, "SOURCE", sourceName) &&
               showsRow(screen(), f, "LEVEL", knobText(osc.level));
    }));
    for (const auto& [label, value] : sourceRows(original, osc)) {
        SCOPED_TRACE(label);
        EXPECT_EQ(screen().rowValue(lastFrame(), label), value);
    }
    std::vector<std::string> firstRows;
    for (int i = 0; i < 8; ++i) firstRows.push_back(screen().row(lastFrame(), i));

    // SOURCE is a choice: Right steps forward through the names, Left back.
    const int forward =
        (other - original + static_cast<int>(sourceNames.size())) % static_cast<int>(sourceNames.size());
    keys("Right", forward);
    const std::string otherName = sourceNames[static_cast<std::size_t>(other)];
    ASSERT_TRUE(waitForScreen("SOURCE " + otherName + " and its rows", [&](const Frame& f) {
        if (!showsRow(screen(), f, "SOURCE", otherName)) return false;
        for (const auto& [label, value] : sourceRows(other, osc))
            if (!showsRow(screen(), f, label, value)) return false;
        return true;
    }));

    keys("Left", forward);
    ASSERT_TRUE(waitForScreen("SOURCE " + sourceName + " again, every row as before", [&](const Frame& f) {
        for (int i = 0; i < 8; ++i)
            if (screen().row(f, i) != firstRows[static_cast<std::size_t>(i)]) return false;
        return true;
    }));

    keys("Down");
    ASSERT_TRUE(waitForScreen("LEVEL selected", [&](const Frame& f) {
        return screen().rowSelected(f, 1) && !screen().rowSelected(f, 0);
    }));

    // Each press steps the level by 0.05 in single precision and stops at the ends of 0..1; the
    // presses beyond zero show that it stops there.
    const int stepsToZero = static_cast<int>(std::ceil(osc.level / levelStep));
    float level = osc.level;
    struct Stage {
        const char* key;
        int presses;
    };
    for (const Stage& stage : {Stage{"Left", 1}, Stage{"Left", stepsToZero + 2}, Stage{"Right", 4},
                               Stage{"Right", stepsToZero - 4}}) {
        const float direction = std::string(stage.key) == "Left" ? -1.0f : 1.0f;
        for (int i = 0; i < stage.presses; ++i) level = std::clamp(level + direction * levelStep, 0.0f, 1.0f);
        keys(stage.key, stage.presses);
        const std::string expected = knobText(level);
        ASSERT_TRUE(waitForScreen("LEVEL " + expected, [&](const Frame& f) {
            return showsRow(screen(), f, "LEVEL", expected) && screen().rowSelected(f, 1);
        }));
    }
    EXPECT_EQ(screen().rowValue(lastFrame(), "SOURCE"), sourceName);
    EXPECT_EQ(quitWithMenu(), 0);
}

} // namespace
} // namespace e2e
