// Robustness: a few thousand key presses drawn at random (from a fixed seed, so every run presses
// the same keys) across every page. The program must stay up and responsive, its audio must stay
// inside the clip level and never stick, and MENU must still end it cleanly.
#include "e2e/program_test.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace e2e {
namespace {

using KeyBurst = ProgramTest;

constexpr std::uint32_t seed = 20240613;
constexpr int presses = 3000;
constexpr int pressesPerBatch = 250;
constexpr int pressDelayMs = 6;

struct WeightedKey {
    const char* name;
    int weight;
};

// Every key the program maps except MENU (F10), which ends the burst. Page turns are frequent
// enough that every page is visited many times; the d-pad does most of the editing.
constexpr WeightedKey burstKeys[] = {
    {"Up", 4}, {"Down", 4},        {"Left", 5},         {"Right", 5}, {"Return", 3}, {"Escape", 1}, {"q", 3},
    {"e", 3},  {"o", 1},           {"space", 1},        {"z", 2},     {"s", 1},      {"F1", 1},     {"r", 1},
    {"w", 1},  {"bracketleft", 1}, {"bracketright", 1},
};

std::vector<std::string> randomPresses(std::uint32_t from, int count) {
    int total = 0;
    for (const WeightedKey& key : burstKeys) total += key.weight;
    // mt19937 is the same everywhere; the modulo keeps the draw independent of the library's
    // distributions, which may differ between standard libraries.
    std::mt19937 random(from);
    std::vector<std::string> keys;
    while (static_cast<int>(keys.size()) < count) {
        int pick = static_cast<int>(random() % static_cast<std::uint32_t>(total));
        std::size_t k = 0;
        while (pick >= burstKeys[k].weight) pick -= burstKeys[k++].weight;
        keys.emplace_back(burstKeys[k].name);
    }
    return keys;
}

TEST_F(KeyBurst, ThousandsOfRandomKeysNeitherCrashNorHangNorBreakTheSound) {
    start();
    ASSERT_TRUE(waitForCapture(framesOf(0.3)));
    const std::size_t before = capturedFrames();
    const std::vector<std::string> all = randomPresses(seed, presses);
    for (int first = 0; first < presses; first += pressesPerBatch) {
        const std::vector<std::string> batch(all.begin() + first, all.begin() + first + pressesPerBatch);
        keys(batch, pressDelayMs);
        ASSERT_TRUE(running()) << "the program ended during presses " << first << ".."
                               << first + pressesPerBatch << "; standard error:\n"
                               << stderrText();
        screenshot("after-press-" + std::to_string(first + pressesPerBatch));
    }
    // The audio thread kept going through the burst.
    EXPECT_GT(capturedFrames(), before + framesOf(1.0));
    ASSERT_EQ(quitWithMenu(), 0) << stderrText();

    const Capture c = capture();
    EXPECT_LE(peak(c, 0, c.frames()), captureRail) << "a sample beyond the clip level";
    EXPECT_LT(longestStuckRun(c), framesOf(0.1)) << "the output stuck at one value";
    EXPECT_NE(firstSound(c, 0, c.frames()), std::nullopt) << "the burst's notes were never heard";
    EXPECT_EQ(stderrText().find("AUDIO stalled"), std::string::npos) << stderrText();
}

} // namespace
} // namespace e2e
