/*
 * Checks the scope page, which draws the newest window of two 2048-frame channel rings as a left
 * and a right trace over a grid. Each test sets shell globals such as the page, scopeGain,
 * scopeWindow, scopeWrite, scopeFrozen and the ring contents, then calls draw() and reads pixels
 * back. Gain and window are indices into doubling steps, and a frozen scope keeps the last trace
 * it drew.
 */
#include "ui/frame_fixture.h"

#include "shell/app.h"
#include "shell/audio.h"
#include "shell/audio_stats.h"
#include "ui/buttons.h"
#include "ui/palette.h"
#include "ui/scope_page.h"
#include "ui/screen.h"

namespace {

using Scope = FrameTest;

// Gives every frame of a channel one value, so that channel's trace becomes a flat line whose row
// depends only on value and gain.
void fillRing(float left, float right) {
    scopeRing[0].fill(left);
    scopeRing[1].fill(right);
}

TEST_F(Scope, TracesFollowTheRingTimesTheGain) {
    page = scopePage;
    struct Case {
        int gain;
        float left, right;
        int leftY, rightY; // centre - clamp(v * gain, -1, 1) * 90
    };
    // The gain index doubles the multiplier per step. At index 1, 0.25 becomes 0.5 and lands on
    // the same rows as index 0 (271 - 45 = 226, 475 + 45 = 520). At index 4, 0.8 times 16 clamps
    // to 1, giving rows 181 and 565.
    for (const Case c : {Case{0, 0.5f, -0.5f, 226, 520}, Case{1, 0.25f, -0.25f, 226, 520},
                         Case{4, 0.8f, -0.8f, 181, 565}, Case{4, 0, 0, 271, 475}}) {
        SCOPED_TRACE(c.gain);
        scopeGain = c.gain;
        fillRing(c.left, c.right);
        draw();
        EXPECT_EQ(count(200, c.leftY, 600, 1, palette::statusText), 600);
        EXPECT_EQ(count(200, c.rightY, 600, 1, palette::accent), 600);
        EXPECT_EQ(count(200, 150, 600, 440, palette::statusText), 600);
        EXPECT_EQ(count(200, 150, 600, 440, palette::accent), 600);
    }
}

TEST_F(Scope, WindowEndsAtTheRingsWritePosition) {
    page = scopePage;
    scopeGain = 0;
    scopeWindow = 1; // 512 frames over 448 points
    scopeWrite = 100;
    // Point i reads ring index (100 - 512 + i * 512 / 448) mod 2048.
    scopeRing[0][(100 + 2048 - 512 + 224 * 512 / 448) % 2048] = 0.5f; // point 224
    scopeRing[1][(100 + 2048 - 512) % 2048] = -0.5f;                  // point 0
    draw();
    EXPECT_TRUE(is(64 + 2 * 224, 226, palette::statusText));
    EXPECT_TRUE(is(64, 520, palette::accent));
    // Points 0 to 221 read silent frames, so above the left centre only the LEFT label has that
    // colour, and the difference must be zero.
    EXPECT_EQ(count(64, 150, 2 * 222, 100, palette::statusText) - count(64, 170, 60, 30, palette::statusText),
              0);
}

TEST_F(Scope, FrozenTraceStaysWhileTheRingMoves) {
    page = scopePage;
    scopeGain = 0;
    fillRing(0.5f, 0.5f);
    draw();
    scopeFrozen = true;
    fillRing(-0.5f, -0.5f);
    draw();
    EXPECT_TRUE(is(500, 226, palette::statusText));
    EXPECT_FALSE(is(500, 316, palette::statusText));
    scopeFrozen = false;
    draw();
    EXPECT_TRUE(is(500, 316, palette::statusText));
}

TEST_F(Scope, PageShowsGridLabelsAndCaptionOnly) {
    struct Case {
        int window, gain;
        bool frozen;
        const char* caption;
    };
    // Indices past the last step clamp: window 7 still shows 2048 samples, and gain 9 shows X16,
    // the index-4 multiplier.
    for (const Case c : {Case{0, 0, false, "256 SAMPLES   GAIN X1.000000   LIVE"},
                         Case{1, 2, false, "512 SAMPLES   GAIN X4.000000   LIVE"},
                         Case{3, 4, true, "2048 SAMPLES   GAIN X16.000000   FROZEN"},
                         Case{7, 9, false, "2048 SAMPLES   GAIN X16.000000   LIVE"}}) {
        SCOPED_TRACE(c.caption);
        page = scopePage;
        scopeWindow = c.window;
        scopeGain = c.gain;
        scopeFrozen = c.frozen;
        // A peak and a status are set so that the blank lower area shows the page leaves them out,
        // not that they were empty.
        outputPeak = 900;
        status = "SOMETHING";
        draw();
        EXPECT_EQ(textMismatch(32, 624, c.caption, 1, palette::secondary), 0);
        EXPECT_EQ(textMismatch(68, 174, "LEFT", 1, palette::statusText), 0);
        EXPECT_EQ(textMismatch(68, 378, "RIGHT", 1, palette::accent), 0);
        for (int k = 0; k <= 8; ++k) EXPECT_TRUE(is(64 + 112 * k, 200, SDL_Color{42, 61, 74, 255})) << k;
        EXPECT_TRUE(is(40, 160, palette::panels));
        // No meter, help or status lines on this page.
        EXPECT_TRUE(is(100, 625, palette::background));
        EXPECT_EQ(count(0, 645, 1024, 123, palette::statusText), 0);
        EXPECT_EQ(count(0, 645, 1024, 123, palette::secondary), 0);
    }
}

} // namespace
