// A microphone take from the SAMPLE page, played back. SDL's disk audio driver, which the suite
// already plays into, also stands in for the microphone: it reads what a capture device hears
// from the raw file named by SDL_DISKAUDIOFILEIN (16-bit mono at 48 kHz here, the first format
// the program asks for), in real time. The file holds a 660 Hz tone, a pitch that neither the
// demo sample nor track 0's sound at middle C has; after the take, Y plays the take at its
// recorded pitch through the sample layer, so the tone comes out of the program.
#include "e2e/program_test.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

using Microphone = ProgramTest;

constexpr double toneHz = 660.0;
constexpr double toneSeconds = 6.0;
constexpr double takeSeconds = 1.5;

void writeTone(const std::string& path) {
    std::vector<std::int16_t> samples(framesOf(toneSeconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(
            16000 * std::sin(2 * M_PI * toneHz * static_cast<double>(i) / captureRate));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
}

TEST_F(Microphone, ATakeRecordedOnTheSamplePagePlaysWithY) {
    const std::string heard = dir() + "/mic.raw";
    writeTone(heard);
    Launch launch;
    launch.env["SDL_DISKAUDIOFILEIN"] = heard;
    start(launch);

    keys("e", 4);
    ASSERT_TRUE(waitForScreen("the SAMPLE page", [&](const Frame& f) {
        return screen().currentTab(f) == "SAMPLE" && screen().row(f, 2) == "RECORD MIC (A)";
    }));

    // Y held for a second: the stretch measured leaves the key's way in and the note's start out.
    auto playY = [&]() {
        const std::size_t on = capturedFrames();
        holdKey("z", true);
        EXPECT_TRUE(waitForCapture(on + framesOf(1.2)));
        holdKey("z", false);
        EXPECT_TRUE(waitForCapture(capturedFrames() + framesOf(0.5)));
        return on;
    };
    const std::size_t before = playY();

    keys("Down", 2);
    ASSERT_TRUE(
        waitForScreen("the microphone row", [&](const Frame& f) { return screen().rowSelected(f, 2); }));
    keys("Return");
    ASSERT_TRUE(waitForStderr("MIC recording from default input\n"));
    ASSERT_TRUE(waitForScreen("the take running", [&](const Frame& f) {
        return screen().row(f, 2) == "STOP MIC RECORDING" && screen().status(f).starts_with("REC ") &&
               screen().status(f).ends_with(" / 5.5 S   A/B STOP");
    }));
    ASSERT_TRUE(waitForCapture(capturedFrames() + framesOf(takeSeconds)));
    keys("Return");
    ASSERT_TRUE(waitForScreen("the take kept", [&](const Frame& f) {
        return screen().status(f) == "MIC SAMPLE READY - Y OR MIDI TO PLAY" &&
               screen().row(f, 0) == "SAMPLE ON" && screen().row(f, 2) == "RECORD MIC (A)";
    }));
    EXPECT_TRUE(waitForStderr("MIC captured "));

    const std::size_t after = playY();
    const Capture c = capture();
    const auto level = [&](std::size_t on, double hz) {
        return toneLevel(c, on + framesOf(0.35), on + framesOf(0.95), hz);
    };
    const double tone = level(after, toneHz);
    EXPECT_GT(tone, 0.02);
    EXPECT_GT(tone, 10 * level(before, toneHz)) << "the tone was there before the take";
    for (double beside : {toneHz * 0.9, toneHz * 1.1}) EXPECT_GT(tone, 5 * level(after, beside)) << beside;

    EXPECT_EQ(quitWithMenu(), 0);
}

} // namespace
} // namespace e2e
