/*
 * Draws each of the three quick-start guide pages and checks the title at double size, eight body
 * lines at fixed spacing and the page-number footer. It also checks that no meter and no status
 * text are drawn.
 */
#include "ui/frame_fixture.h"

#include "shell/app.h"
#include "shell/audio_stats.h"
#include "ui/help_page.h"
#include "ui/palette.h"
#include "ui/screen.h"

#include <string>

namespace {

using Help = FrameTest;

TEST_F(Help, EachGuidePageShowsTitleLinesAndFooter) {
    const SDL_Color lineColour{212, 228, 238, 255};
    for (int guide = 0; guide < 3; ++guide) {
        SCOPED_TRACE(guide);
        page = helpPage;
        quickStartPage = guide;
        // A non-zero peak is set so that a meter, if one were drawn, would leave its colour at
        // (100, 625).
        outputPeak = 900;
        draw();
        const auto& lines = quickStart[static_cast<std::size_t>(guide)];
        EXPECT_EQ(textMismatch(32, 145, lines[0], 2, palette::accent), 0);
        for (int i = 1; i < 9; ++i) {
            const std::string& text = lines[static_cast<std::size_t>(i)];
            EXPECT_EQ(textMismatch(42, 198 + 46 * i, text, 1, lineColour), 0) << text;
            // Each character counts as 12 pixels of width, starting at x 42.
            EXPECT_LE(42 + 12 * static_cast<int>(text.size()), 992) << text; // fits the screen
        }
        EXPECT_EQ(textMismatch(42, 650, "LEFT / RIGHT: GUIDE PAGE   " + std::to_string(guide + 1) + " / 3", 1,
                               palette::secondary),
                  0);
        EXPECT_TRUE(is(100, 625, palette::background)); // no meter
        EXPECT_EQ(count(0, 700, 1024, 68, palette::statusText), 0);
    }
    EXPECT_EQ(quickStart[1][8], "SCOPE: UP / DOWN CHANGES DISPLAY GAIN.");
}

} // namespace
