#include "ui/frame_fixture.h"
#include "ui/text.h"

#include <SDL.h>

namespace {

// Text drawn into the off-screen frame over a plain background.
class TextTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        SDL_SetRenderDrawColor(renderer, 10, 18, 26, 255);
        SDL_RenderClear(renderer);
    }
    // Whether two glyph-sized areas hold the same pixels.
    bool sameArea(int ax, int ay, int bx, int by, int w, int h) const {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!(at(ax + x, ay + y) == at(bx + x, by + y))) return false;
        return true;
    }
    int inkIn(int x, int y, int w, int h, SDL_Color ink) const { return count(x, y, w, h, ink); }
};

TEST_F(TextTest, BytesOutsideThePrintableRangeDrawAsQuestionMarks) {
    const SDL_Color ink{97, 210, 185, 255};
    drawText(0, 0, "?\x01\x7f\xe9 A", 1, ink);
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(sameArea(0, 0, 12 * i, 0, 12, 20)) << "glyph " << i;
    EXPECT_GT(inkIn(0, 0, 12, 20, ink), 10);     // the question mark has ink in the tint
    EXPECT_EQ(inkIn(48, 0, 12, 20, ink), 0);     // space is empty
    EXPECT_FALSE(sameArea(0, 0, 60, 0, 12, 20)); // 'A' is not '?'
}

TEST_F(TextTest, ScaledGlyphsAdvanceByTheirWidth) {
    const SDL_Color ink{246, 176, 94, 255};
    drawText(100, 100, "AA", 4, ink);
    EXPECT_TRUE(sameArea(100, 100, 148, 100, 48, 80));
    EXPECT_GT(inkIn(100, 100, 48, 80, ink), 16 * 10); // 4x scaling keeps solid strokes
    EXPECT_EQ(inkIn(196, 100, 48, 80, ink), 0);
}

TEST(TextFormat, ValPadsTheLabelAndFormatsTheNumber) {
    EXPECT_EQ(val("CUTOFF", 2400.0f), "CUTOFF             2400.000");
    EXPECT_EQ(val("LEVEL", 0.5f), "LEVEL                0.500");
}

} // namespace
