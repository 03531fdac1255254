/*
 * Draws the frame on the audio/MIDI settings page with chosen global state and checks its pixels.
 * Each test sets the page, its rows and the output state, calls draw(), and then compares regions
 * with the fixture's textMismatch, is and count. The tests cover the two rows with their selection
 * band, the line that names the running output, and the page's own lower lines, which take the
 * place of the frame's help and status lines.
 */
#include "ui/frame_fixture.h"

#include "shell/app.h"
#include "shell/audio_output.h"
#include "shell/settings.h"
#include "ui/palette.h"
#include "ui/screen.h"

#include <string>

namespace {

constexpr SDL_Color rowText{245, 246, 248, 255};
constexpr SDL_Color infoText{190, 214, 228, 255};
constexpr SDL_Color band{63, 78, 83, 255};

using Settings = FrameTest;

TEST_F(Settings, RowsShowChoicesAndTheSelectedBand) {
    struct Case {
        int row, preference, channel;
        const char* output;
        const char* midi;
    };
    // Preference 0, 1 and 2 show auto, bluetooth and internal. Channel 0 reads ALL CHANNELS and
    // any other channel prints its number.
    for (const Case c : {Case{0, 0, 0, "AUDIO OUTPUT: auto", "MIDI INPUT: ALL CHANNELS"},
                         Case{1, 1, 16, "AUDIO OUTPUT: bluetooth", "MIDI INPUT: CHANNEL 16"},
                         Case{0, 2, 1, "AUDIO OUTPUT: internal", "MIDI INPUT: CHANNEL 1"}}) {
        SCOPED_TRACE(c.output);
        page = settingsPage;
        settingsRow = c.row;
        audioPreference = c.preference;
        midiInputChannel = c.channel;
        draw();
        EXPECT_EQ(textMismatch(32, 148, "AUDIO / MIDI SETTINGS", 2, palette::accent), 0);
        EXPECT_EQ(textMismatch(52, 224, c.output, 1, rowText), 0);
        EXPECT_EQ(textMismatch(52, 279, c.midi, 1, rowText), 0);
        // The band spans from (33, 216) to (991, 260) for row 0. Row 1 sits 55 pixels lower, at
        // 271 to 315.
        EXPECT_TRUE(is(33, c.row == 0 ? 216 : 271, band));
        EXPECT_TRUE(is(991, c.row == 0 ? 260 : 315, band));
        // The row that is not selected has no band at the same x.
        EXPECT_FALSE(is(33, c.row == 0 ? 271 : 216, band));
    }
}

TEST_F(Settings, ActiveOutputNamesTheRunningRoute) {
    struct Case {
        bool bluetooth;
        SDL_AudioDeviceID sdlDevice;
        const char* text;
    };
    for (const Case c :
         {Case{true, 0, "ACTIVE OUTPUT: BLUETOOTH"}, Case{false, 3, "ACTIVE OUTPUT: INTERNAL / SYSTEM"},
          Case{false, 0, "ACTIVE OUTPUT: NONE"}}) {
        SCOPED_TRACE(c.text);
        page = settingsPage;
        bluetoothOutput = c.bluetooth;
        device = c.sdlDevice; // only read here; no device is opened or closed
        draw();
        EXPECT_EQ(textMismatch(32, 360, c.text, 1, infoText), 0);
    }
    // Puts device back to 0 so the value set here does not carry into later tests.
    device = 0;
}

TEST_F(Settings, PageLinesReplaceTheFramesLowerLines) {
    page = settingsPage;
    std::string longText;
    // Builds 100 characters cycling A to Z, more than the 74 that fit on a line.
    for (int i = 0; i < 100; ++i) longText += static_cast<char>('A' + i % 26);
    midiStatus = longText;
    status = longText;
    draw();
    EXPECT_EQ(textMismatch(32, 392, longText.substr(0, 74), 1, infoText), 0);
    EXPECT_EQ(textMismatch(32, 650, "UP/DOWN SELECT   LEFT/RIGHT CHANGE   A SAVE", 1, infoText), 0);
    EXPECT_EQ(textMismatch(32, 682, "AUDIO SETTING APPLIES AFTER RESTART", 1, infoText), 0);
    EXPECT_EQ(textMismatch(32, 716, longText.substr(0, 74), 1, infoText), 0);
    // At 12 pixels per character, 74 characters end at x 920, so the 104 pixels to the right edge
    // must stay free of info text.
    EXPECT_EQ(count(32 + 74 * 12, 380, 1024 - 32 - 74 * 12, 388, infoText), 0);
    // The frame's help lines (648, 675) and status line would land on the page's own.
    EXPECT_EQ(count(0, 640, 1024, 128, palette::secondary), 0);
    EXPECT_EQ(count(0, 640, 1024, 128, palette::statusText), 0);
    EXPECT_TRUE(is(32, 625, SDL_Color{31, 48, 61, 255})); // the meter stays
}

} // namespace
