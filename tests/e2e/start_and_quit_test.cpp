// Starting and quitting the program as a player does: the splash (or not), the TRACK page, MENU.
#include "e2e/program_test.h"
#include "e2e/screens.h"

#include <filesystem>

namespace e2e {
namespace {

using StartAndQuit = ProgramTest;

TEST_F(StartAndQuit, SplashThenTrackPageThenMenuQuitsCleanly) {
    struct Case {
        const char* name;
        bool splash;
    };
    for (const Case& c : {Case{"with the splash", true}, Case{"with ZANTO_SKIP_SPLASH", false}}) {
        SCOPED_TRACE(c.name);
        Launch launch;
        launch.splash = c.splash;
        start(launch);
        bool sawSplash = false;
        ASSERT_TRUE(waitForScreen("the TRACK page with SYNTH 1 selected", [&](const Frame& frame) {
            sawSplash = sawSplash || showsSplash(screen(), frame);
            return showsTrackPage(screen(), frame, 1);
        }));
        EXPECT_EQ(sawSplash, c.splash);
        EXPECT_EQ(screen().trackBoxLabel(lastFrame(), 0), "SYNTH 1");
        EXPECT_EQ(screen().trackBoxLabel(lastFrame(), 2), "SYNTH 3");
        // Audio runs from the end of start-up on, and with nothing played it is exact silence.
        ASSERT_TRUE(waitForCapture(framesOf(0.5)));
        EXPECT_EQ(quitWithMenu(), 0) << stderrText();
        const Capture played = capture();
        EXPECT_GE(played.frames(), framesOf(0.5));
        EXPECT_EQ(peak(played, 0, played.frames()), 0);
        // The capture is read as 48 kHz stereo 16-bit: the device must have opened that way.
        EXPECT_NE(stderrText().find("AUDIO disk 48000 Hz"), std::string::npos) << stderrText();
    }
}

TEST_F(StartAndQuit, MissingFontExitsWithStatusOneAndItsMessage) {
    std::filesystem::remove(workDir() + "/font.bmp");
    Launch launch;
    launch.expectWindow = false;
    start(launch);
    EXPECT_EQ(waitForExit(), 1);
    EXPECT_EQ(stderrText().rfind("font: ", 0), 0u) << stderrText();
}

} // namespace
} // namespace e2e
