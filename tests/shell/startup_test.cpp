// The real program started as a separate process in a temporary folder on SDL's dummy drivers.
#include "support/fixtures.h"

#include <filesystem>

namespace {

ProcessOptions headless() {
    ProcessOptions options;
    options.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"ZANTO_SKIP_SPLASH", "1"}};
    return options;
}

using StartupTest = TempDirTest;

TEST_F(StartupTest, MissingFontExitsWithStatusOneAndItsMessage) {
    ProcessResult result = runProcess(programPath(), headless());
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("font: ", 0), 0u) << result.err;
}

TEST_F(StartupTest, UnreadableFontIsAFontFailureToo) {
    writeTextFile("font.bmp", "BM not really a bitmap");
    ProcessResult result = runProcess(programPath(), headless());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("font: ", 0), 0u) << result.err;
}

TEST_F(StartupTest, QuitRequestEndsCleanlyWithStatusZero) {
    std::filesystem::copy_file(fontPath(), "font.bmp");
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

} // namespace
