#include "support/fixtures.h"
#include "ui/text.h"

#include <SDL.h>

namespace {

// Draws on a software renderer over a plain surface, the way every drawing test looks at pixels.
class TextTest : public SdlTest {
  protected:
    void SetUp() override {
        SdlTest::SetUp();
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 1024, 768, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface_, nullptr);
        renderer = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer, nullptr);
        SDL_Surface* sheet = SDL_LoadBMP(fontPath());
        ASSERT_NE(sheet, nullptr) << SDL_GetError();
        SDL_SetColorKey(sheet, SDL_TRUE, SDL_MapRGB(sheet->format, 0, 0, 0));
        font = SDL_CreateTextureFromSurface(renderer, sheet);
        SDL_FreeSurface(sheet);
        ASSERT_NE(font, nullptr);
        SDL_SetRenderDrawColor(renderer, 10, 18, 26, 255);
        SDL_RenderClear(renderer);
    }
    void TearDown() override {
        SDL_DestroyTexture(font);
        SDL_DestroyRenderer(renderer);
        font = nullptr;
        renderer = nullptr;
        SDL_FreeSurface(surface_);
        SdlTest::TearDown();
    }
    Uint32 pixel(int x, int y) const {
        return static_cast<const Uint32*>(surface_->pixels)[y * surface_->pitch / 4 + x];
    }
    // Whether two glyph-sized areas hold the same pixels.
    bool sameArea(int ax, int ay, int bx, int by, int w, int h) const {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixel(ax + x, ay + y) != pixel(bx + x, by + y)) return false;
        return true;
    }
    int inkIn(int x0, int y0, int w, int h, SDL_Color ink) const {
        int count = 0;
        const Uint32 want = SDL_MapRGBA(surface_->format, ink.r, ink.g, ink.b, 255);
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) count += pixel(x, y) == want;
        return count;
    }
    SDL_Surface* surface_ = nullptr;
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
