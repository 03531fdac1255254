// The splash: the name and the subtitle centred, with room between the subtitle and the wave bars.
#include "ui/frame_fixture.h"

#include "ui/palette.h"
#include "ui/splash.h"

#include <algorithm>

namespace {

using Splash = FrameTest;

struct Box {
    int left = 1024, top = 768, right = -1, bottom = -1; // inclusive
};

TEST_F(Splash, SubtitleIsCentredAndClearOfTitleAndBars) {
    const SDL_Color subtitle{175, 196, 210, 255};
    // The bars move; a few moments of the three seconds, the tallest bars among them.
    for (unsigned elapsed : {0u, 700u, 1500u, 2950u}) {
        SCOPED_TRACE(elapsed);
        drawSplashFrame(elapsed);
        Box box;
        // Between the title and the middle of the bars (the web address below has the same tint).
        for (int y = 0; y < 421; ++y)
            for (int x = 0; x < 1024; ++x)
                if (at(x, y) == subtitle) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
        ASSERT_GE(box.right, 0) << "no subtitle";
        // Centred to a pixel: the space each side of the ink is the same.
        EXPECT_NEAR(box.left, 1023 - box.right, 1);
        // Nothing else drawn within 16 pixels above or below the subtitle's ink, across its width.
        const int clearance = 16;
        for (int y = box.top - clearance; y <= box.bottom + clearance; ++y)
            for (int x = box.left; x <= box.right; ++x) {
                const SDL_Color c = at(x, y);
                if (!(c == subtitle) && !(c == palette::background)) {
                    ADD_FAILURE() << "pixel " << c << " at (" << x << ", " << y << ")";
                    return;
                }
            }
    }
}

} // namespace
