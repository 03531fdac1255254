// The SETTINGS page: the player changes the audio output and the MIDI input channel, saves, quits
// and starts again; the choices come back, on screen and in what the program does with MIDI.
#include "e2e/program_test.h"
#include "e2e/screens.h"

namespace e2e {
namespace {

using Settings = ProgramTest;

bool showsSettings(const ScreenReader& screen, const Frame& frame, const std::string& audio,
                   const std::string& midi) {
    return screen.currentTab(frame) == "SETTINGS" &&
           screen.settingsRow(frame, 0) == "AUDIO OUTPUT: " + audio &&
           screen.settingsRow(frame, 1) == "MIDI INPUT: " + midi;
}

TEST_F(Settings, ChoicesAreSavedAndReadBackAfterARestart) {
    const std::string midiFolder = dir() + "/midi";
    MidiKeyboard keyboard(midiFolder, "midiC1D0");
    ASSERT_TRUE(keyboard.ready());
    Launch launch;
    launch.env["ZANTO_MIDI_DIR"] = midiFolder;

    start(launch);
    ASSERT_TRUE(waitForScreen("TRACK page", [&](const Frame& f) { return showsTrackPage(screen(), f, 1); }));
    // L1 from TRACK, the last page, goes back to SETTINGS.
    keys("q");
    ASSERT_TRUE(waitForScreen("SETTINGS with the prepared defaults", [&](const Frame& f) {
        return showsSettings(screen(), f, "auto", "ALL CHANNELS");
    }));
    // auto -> internal backwards; all channels -> channel 3 forwards on the second row.
    keys({"Left", "Down", "Right", "Right", "Right"});
    ASSERT_TRUE(waitForScreen("internal output and channel 3", [&](const Frame& f) {
        return showsSettings(screen(), f, "internal", "CHANNEL 3");
    }));
    keys("Return");
    ASSERT_TRUE(waitForScreen("the save confirmed", [&](const Frame& f) {
        return screen().text(f, 32, 716, 40) == "SETTINGS SAVED - RESTART FOR AUDIO";
    }));
    ASSERT_EQ(quitWithMenu(), 0);
    EXPECT_EQ(readTextFile(workDir() + "/audio-output.txt"), "internal\n");
    EXPECT_EQ(readTextFile(workDir() + "/midi-channel.txt"), "3\n");

    start(launch);
    ASSERT_TRUE(waitForScreen("TRACK page after the restart",
                              [&](const Frame& f) { return showsTrackPage(screen(), f, 1); }));
    keys("q");
    ASSERT_TRUE(waitForScreen("SETTINGS with the saved choices", [&](const Frame& f) {
        return showsSettings(screen(), f, "internal", "CHANNEL 3");
    }));

    // The page tells what is in use: the SDL device (here the disk driver) and the keyboard.
    EXPECT_EQ(screen().text(lastFrame(), 32, 360, 40), "ACTIVE OUTPUT: INTERNAL / SYSTEM");
    ASSERT_TRUE(waitForScreen("the keyboard connected", [&](const Frame& f) {
        return screen().text(f, 32, 392, 74) == "MIDI CONNECTED: " + keyboard.path();
    }));

    // The channel filter is in force: a note on MIDI channel 1 is ignored, one on channel 3 plays.
    const std::size_t ignoredAt = capturedFrames();
    ASSERT_TRUE(keyboard.send({0x90, 69, 100}));
    ASSERT_TRUE(waitForCapture(ignoredAt + framesOf(0.6)));
    const std::size_t playedAt = capturedFrames();
    ASSERT_TRUE(keyboard.send({0x92, 69, 100}));
    ASSERT_TRUE(waitForCapture(playedAt + framesOf(0.6)));
    ASSERT_TRUE(keyboard.send({0x92, 69, 0, 0x80, 69, 0}));
    ASSERT_EQ(quitWithMenu(), 0);
    const Capture c = capture();
    EXPECT_EQ(firstSound(c, 0, playedAt), std::nullopt) << "a note on a filtered channel was heard";
    EXPECT_NE(firstSound(c, playedAt, c.frames()), std::nullopt)
        << "a note on the chosen channel was not heard";
}

} // namespace
} // namespace e2e
