// The real program started as a separate process in a temporary folder on SDL's dummy drivers.
#include "support/fixtures.h"

#include <cstdio>
#include <filesystem>

namespace {

// Environment for a run without a display or sound device, skipping the splash screen.
ProcessOptions headless() {
    ProcessOptions options;
    options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"ZANTO_SKIP_SPLASH", "1"}};
    return options;
}

using StartupTest = TempDirTest;

TEST_F(StartupTest, MissingFontExitsWithStatusOneAndItsMessage) {
    // No font.bmp exists in the folder, so startup must fail on the font.
    ProcessResult result = runProcess(programPath(), headless());
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 1);
    // rfind from position 0 checks that stderr begins with the prefix.
    EXPECT_EQ(result.err.rfind("font: ", 0), 0u) << result.err;
    // The line after it tells where the file belongs.
    EXPECT_NE(result.err.find("\nZANTO reads font.bmp from the folder it is started in; ./scripts/run.sh"),
              std::string::npos)
        << result.err;
}

TEST_F(StartupTest, UnreadableFontIsAFontFailureToo) {
    writeTextFile("font.bmp", "BM not really a bitmap");
    ProcessResult result = runProcess(programPath(), headless());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("font: ", 0), 0u) << result.err;
}

TEST_F(StartupTest, QuitRequestEndsCleanlyWithStatusZero) {
    // Both runs below share this copied font.
    std::filesystem::copy_file(fontPath(), "font.bmp");
    // One run gets its quit request during the splash, the other after the splash is skipped.
    for (bool splash : {false, true}) {
        SCOPED_TRACE(splash ? "during the splash" : "in the main loop");
        ProcessOptions options = headless();
        if (splash) options.env.erase("ZANTO_SKIP_SPLASH");
        // SDL turns SIGTERM into a quit request, the same path as closing the window.
        options.terminateAfterMs = 1000;
        ProcessResult result = runProcess(programPath(), options);
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

TEST_F(StartupTest, SelfTestPrintsItsLinesAndPasses) {
    // Runs without the headless environment or a font; the self-test writes its results to stdout.
    ProcessOptions options;
    options.args = {"--self-test"};
    ProcessResult result = runProcess(programPath(), options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 0) << result.out;
    // Three sources in the order analog, granular, FM, then the sample layer's verdict.
    unsigned sources[3] = {};
    double energies[4] = {};
    char verdict[8] = {};
    // %7s reads at most seven characters, leaving room for the terminator in the 8-byte verdict
    // buffer; fields counts the conversions that matched.
    const int fields = std::sscanf(result.out.c_str(),
                                   "source %u energy %lf\nsource %u energy %lf\nsource %u energy %lf\n"
                                   "sample energy %lf %7s\n",
                                   &sources[0], &energies[0], &sources[1], &energies[1], &sources[2],
                                   &energies[2], &energies[3], verdict);
    ASSERT_EQ(fields, 8) << result.out;
    EXPECT_EQ(sources[0], 1u);
    EXPECT_EQ(sources[1], 4u);
    EXPECT_EQ(sources[2], 2u);
    // All four energies, the three sources' and the sample layer's, must exceed 0.001.
    for (double energy : energies) EXPECT_GT(energy, 0.001);
    EXPECT_STREQ(verdict, "PASS");
}

TEST_F(StartupTest, MandatoryBluetoothWithoutASinkExitsWith75) {
    std::filesystem::copy_file(fontPath(), "font.bmp");
    ProcessOptions options = headless();
    // Forces Bluetooth output toward a PCM name meant not to exist, so no sink can be opened.
    options.env["ZANTO_AUDIO_OUTPUT"] = "bluetooth";
    options.env["ZANTO_BLUETOOTH_PCM"] = "zanto_no_such_pcm";
    ProcessResult result = runProcess(programPath(), options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 75);
    EXPECT_NE(result.err.find("Bluetooth startup failed; requesting internal output\n"), std::string::npos)
        << result.err;
}

} // namespace
