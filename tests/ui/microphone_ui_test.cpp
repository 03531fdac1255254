// The buttons and the screen of a microphone take. SDL's dummy audio driver offers a capture device
// that hears silence, which is all the buttons need: a kept take of silence ends with its own
// status, a discarded one with "RECORDING CANCELLED".
#include "editor_fixture.h"
#include "ui/frame_fixture.h"

#include "shell/app.h"
#include "shell/microphone.h"
#include "shell/sample_layer.h"
#include "ui/buttons.h"
#include "ui/input.h"
#include "ui/palette.h"
#include "ui/record_input.h"
#include "ui/screen.h"

#include <string>

namespace {

// Every test starts with the browser closed and recordForNoise false. TearDown calls
// stopRecording(false), so a take left running by a failing test does not reach the next one.
class RecordInputTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        browser = false;
        recordForNoise = false;
    }
    void TearDown() override {
        stopRecording(false);
        browser = false;
        EditorFixture::TearDown();
    }
};

// A kept take of the dummy driver's silence ends with one of these two statuses. Which one appears
// depends on whether any capture data arrived.
bool keptStatus() {
    return status == "MIC SILENT - PREVIOUS SAMPLE KEPT" || status == "NO MIC DATA - PREVIOUS SAMPLE KEPT";
}

TEST_F(RecordInputTest, PagesStartTheirOwnKindOfTake) {
    struct Case {
        const char* name;
        int page;
        int row;
        bool browserOpen;
        int action;
        bool starts;
        bool forNoise;
    };
    // starts says whether the press should open a capture device; forNoise is the value
    // recordForNoise should then hold. The record button starts a take on NOISE and SAMPLE but not
    // on OSC 1, and A starts one only on SAMPLE's recordRow.
    const Case cases[] = {
        {"NOISE record", noisePage, 0, false, recordAction, true, true},
        {"NOISE L2", noisePage, 3, false, l2Action, true, true},
        {"NOISE A", noisePage, 2, false, aAction, false, false},
        {"SAMPLE record", samplePage, 0, false, recordAction, true, false},
        {"SAMPLE A on the microphone row", samplePage, recordRow, false, aAction, true, false},
        {"SAMPLE A on the level row", samplePage, 1, false, aAction, false, false},
        {"SAMPLE L2", samplePage, recordRow, false, l2Action, false, false},
        // The browser's A loads the file under its cursor, whatever row the page was left on.
        {"SAMPLE A in the WAV browser", samplePage, recordRow, true, aAction, false, false},
        {"OSC 1 record", 0, 0, false, recordAction, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page = c.page;
        row = c.row;
        browser = c.browserOpen;
        // recordForNoise is set to the opposite of the expected value, so a started take shows
        // that the press set it.
        recordForNoise = !c.forNoise;
        press(c.action);
        // A nonzero captureDevice is the sign that a take is running.
        EXPECT_EQ(captureDevice != 0, c.starts);
        if (c.starts) {
            EXPECT_EQ(status, "RECORDING MIC - A OR B TO STOP");
            EXPECT_EQ(recordForNoise, c.forNoise);
        }
        // The take is stopped and the browser closed after each case, so the next case starts
        // idle.
        stopRecording(false);
        browser = false;
    }
}

TEST_F(RecordInputTest, WhileRecordingOnlyStopAndCancelAct) {
    struct Case {
        int action;
        enum { Ignored, Kept, Cancelled } outcome;
    };
    // A, B and record keep the take. MENU cancels it and also clears running. Every other action
    // leaves the take running.
    const Case cases[] = {
        {aAction, Case::Kept},         {bAction, Case::Kept},         {recordAction, Case::Kept},
        {menuAction, Case::Cancelled}, {upAction, Case::Ignored},     {downAction, Case::Ignored},
        {leftAction, Case::Ignored},   {rightAction, Case::Ignored},  {l1Action, Case::Ignored},
        {r1Action, Case::Ignored},     {xAction, Case::Ignored},      {startAction, Case::Ignored},
        {yAction, Case::Ignored},      {selectAction, Case::Ignored}, {recallAction, Case::Ignored},
        {exportAction, Case::Ignored}, {l2Action, Case::Ignored},     {r2Action, Case::Ignored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // running is set again for each case, because the MENU case clears it.
        running = true;
        page = samplePage;
        row = 1;
        press(recordAction);
        ASSERT_NE(captureDevice, 0u) << status;
        // A release goes in first: it must neither stop nor cancel the take before the press does.
        dispatchAction(c.action, false); // a release stops nothing
        ASSERT_NE(captureDevice, 0u);
        press(c.action);
        EXPECT_EQ(captureDevice != 0, c.outcome == Case::Ignored);
        EXPECT_EQ(running, c.outcome != Case::Cancelled);
        if (c.outcome == Case::Kept) { EXPECT_TRUE(keptStatus()) << status; }
        if (c.outcome == Case::Cancelled) { EXPECT_EQ(status, "RECORDING CANCELLED"); }
        // Nothing else moved: not the page, not the row, not the layer's level.
        EXPECT_EQ(page, samplePage);
        EXPECT_EQ(row, 1);
        // 0.3 is the sample level the fixture leaves; the test expects no press during a take to
        // change it.
        EXPECT_FLOAT_EQ(sampleLevel, 0.3f);
        stopRecording(false);
    }
}

class RecordScreenTest : public FrameTest {
  protected:
    void TearDown() override {
        stopRecording(false);
        FrameTest::TearDown();
    }
};

TEST_F(RecordScreenTest, TheSamplePageAndStatusLineShowARunningTake) {
    constexpr SDL_Color rowText{191, 211, 222, 255};
    page = samplePage;
    row = 0;
    status = "DEMO SAMPLE READY";
    draw();
    EXPECT_EQ(textMismatch(52, 220, "RECORD MIC (A)", 2, rowText), 0);
    EXPECT_EQ(textMismatch(32, 716, "DEMO SAMPLE READY", 1, palette::statusText), 0);

    recordForNoise = false;
    startRecording();
    ASSERT_NE(captureDevice, 0u) << status;
    // Pausing the device keeps the capture from adding frames, so the recordedFrames value set
    // below is the one drawn.
    SDL_PauseAudioDevice(captureDevice, 1); // the count below stays as set
    // 72000 frames at 48000 Hz is 1.5 s, which appears as "REC 1.5 / 5.5 S" on the status line.
    recordedFrames = 72000;
    captureRate = 48000;
    draw();
    EXPECT_EQ(textMismatch(52, 220, "STOP MIC RECORDING", 2, rowText), 0);
    EXPECT_EQ(textMismatch(32, 716, "REC 1.5 / 5.5 S   A/B STOP", 1, palette::recording), 0);
}

} // namespace
