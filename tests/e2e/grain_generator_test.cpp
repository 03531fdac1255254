// The GRAIN GEN page played from outside. A granular sound of the library, its generator switched
// on: the notes it improvises are heard at pitches of its scale (minor pentatonic over C4 by
// default), one step every eighth note at 120 BPM. B enters and leaves the step editor; X copies
// the phrase into the piano roll and opens the ROLL page.
//
// Pitch per step: the generator starts on a device buffer after the key, so the first sound marks
// its first step; each later step starts 12,000 frames after the one before. Grains scatter a
// little in pitch and time, so a step counts as in the scale when its detected pitch lies within
// 30 cents of a scale note, and most voiced steps must (a pitch picked at random would fall on the
// five of twelve pitch classes less than half the time).
#include "e2e/program_test.h"
#include "e2e/screens.h"

#include <vora/factory_bank.h>

#include <cmath>
#include <optional>
#include <string>

namespace e2e {
namespace {

using GrainGeneratorPage = ProgramTest;

constexpr double reactionSeconds = 0.5;
constexpr std::size_t stepFrames = 12000; // an eighth note at 120 BPM
constexpr int steps = 20;
constexpr int granularSound = 7; // GRAIN AURORA, the eighth sound of the GRANULAR category

bool inMinorPentatonic(double hz) {
    const double midi = 69 + 12 * std::log2(hz / 440.0);
    const long nearest = std::lround(midi);
    const long pitchClass = ((nearest - 60) % 12 + 12) % 12;
    const bool scaleNote =
        pitchClass == 0 || pitchClass == 3 || pitchClass == 5 || pitchClass == 7 || pitchClass == 10;
    return scaleNote && std::fabs(midi - static_cast<double>(nearest)) < 0.3;
}

TEST_F(GrainGeneratorPage, TheGeneratorPlaysItsScaleEditsAndCopiesIntoTheRoll) {
    start();
    keys("e", 11);
    ASSERT_TRUE(
        waitForScreen("the PRESET page", [&](const Frame& f) { return screen().currentTab(f) == "PRESET"; }));
    keys("Right", 4);
    keys("Down");
    keys("Right", granularSound);
    keys("Return");
    const std::string name = vora::qel::factoryName(80 + granularSound);
    ASSERT_TRUE(waitForScreen("the granular sound loaded",
                              [&](const Frame& f) { return screen().status(f) == "LOADED " + name; }));
    keys("e");
    ASSERT_TRUE(waitForScreen("the GRAIN GEN page",
                              [&](const Frame& f) { return screen().currentTab(f) == "GRAIN GEN"; }));
    const std::size_t mark = capturedFrames();
    keys("Right"); // PLAY on
    ASSERT_TRUE(waitForCapture(mark + framesOf(reactionSeconds) + steps * stepFrames));

    keys("Escape");
    ASSERT_TRUE(waitForScreen("the step editor", [&](const Frame& f) {
        return screen().status(f) == "EDIT CAPTURED GRAIN STEPS";
    }));
    keys("Escape");
    ASSERT_TRUE(waitForScreen("the settings again", [&](const Frame& f) {
        return screen().status(f) == "GRAIN GENERATOR SETTINGS";
    }));
    keys("o");
    ASSERT_TRUE(waitForScreen("the phrase in the roll", [&](const Frame& f) {
        return screen().currentTab(f) == "ROLL" && screen().status(f) == "GRAIN PHRASE COPIED TO ROLL";
    }));
    ASSERT_EQ(quitWithMenu(), 0);

    const Capture c = capture();
    const std::optional<std::size_t> first =
        firstSound(c, mark, mark + framesOf(reactionSeconds) + 4 * stepFrames);
    ASSERT_TRUE(first.has_value()) << "the generator was never heard";
    int voiced = 0, inScale = 0;
    for (int k = 0; k < steps; ++k) {
        const std::size_t from = *first + static_cast<std::size_t>(k) * stepFrames + 1500;
        const std::size_t to = from + 5500;
        if (peak(c, from, to) < 1000) continue; // a rest
        const double hz = pitchHz(c, from, to);
        if (hz <= 0) continue;
        ++voiced;
        inScale += inMinorPentatonic(hz);
    }
    std::printf("generator: %d voiced steps of %d, %d in the scale\n", voiced, steps, inScale);
    EXPECT_GE(voiced, 8);
    EXPECT_GE(inScale * 10, voiced * 7);
}

} // namespace
} // namespace e2e
