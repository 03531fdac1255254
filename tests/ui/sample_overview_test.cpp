#include "files/sound_assets.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "support/fixtures.h"
#include "ui/palette.h"
#include "ui/sample_overview.h"
#include "ui/text.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>

namespace {

constexpr SDL_Color trace{97, 210, 185, 255};
constexpr SDL_Color regionMarker{99, 148, 175, 255};
constexpr SDL_Color zeroLine{48, 68, 82, 255};

// Draws the panel on a software renderer over a plain surface and reads the pixels back; a
// failing test leaves the frame as a BMP beside the system's temporary files.
class SampleOverviewTest : public SdlTest {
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
        ASSERT_TRUE(makeDemoBank());
        patch = vora::Preset{};
        selectedSynthTrack = 0;
        page = samplePage;
        waveformDirty = true;
    }
    void TearDown() override {
        if (HasFailure()) {
            const auto path = std::filesystem::temp_directory_path() /
                              (std::string("sample_overview_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bmp");
            SDL_SaveBMP(surface_, path.c_str());
            std::printf("frame written to %s\n", path.c_str());
        }
        SDL_DestroyTexture(font);
        SDL_DestroyRenderer(renderer);
        font = nullptr;
        renderer = nullptr;
        SDL_FreeSurface(surface_);
        SdlTest::TearDown();
    }

    void drawFrame() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        drawSampleOverview();
    }
    bool is(int x, int y, SDL_Color c) const {
        const Uint32 p = static_cast<const Uint32*>(surface_->pixels)[y * surface_->pitch / 4 + x];
        return p == SDL_MapRGBA(surface_->format, c.r, c.g, c.b, 255);
    }
    int inkIn(int x0, int y0, int w, int h, SDL_Color c) const {
        int count = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) count += is(x, y, c);
        return count;
    }
    // Column c of the trace covers rows top..bottom (inclusive) and nothing else in the panel.
    void expectColumn(int c, int top, int bottom) const {
        const int x = 52 + 2 * c;
        for (int y = 520; y < 590; ++y)
            EXPECT_EQ(is(x, y, trace), y >= top && y <= bottom) << "column " << c << " row " << y;
    }
    // Fills a slot with `frames` samples: `first` for the first half, `second` for the rest.
    static void fillSlot(unsigned slot, unsigned frames, float first, float second) {
        bank->count = std::max(bank->count, slot + 1);
        bank->offsets[slot] = slot * vora::GranularBank::capacity;
        bank->frames[slot] = frames;
        float* data = bank->samples.data() + bank->offsets[slot];
        for (unsigned i = 0; i < frames; ++i) data[i] = i < frames / 2 ? first : second;
    }
    SDL_Surface* surface_ = nullptr;
};

TEST_F(SampleOverviewTest, DrawsTheSharedSampleAsColumnsOfMinimumAndMaximum) {
    fillSlot(0, 46000, 0.5f, -1.0f); // 100 samples per column
    drawFrame();
    EXPECT_TRUE(is(40, 495, palette::panels));
    EXPECT_TRUE(is(985, 595, palette::panels));
    EXPECT_GT(inkIn(52, 498, 15 * 12, 20, palette::secondary), 100); // "SAMPLE WAVEFORM"
    EXPECT_TRUE(is(53, 554, zeroLine));
    EXPECT_TRUE(is(971, 554, zeroLine));
    expectColumn(0, 540, 554); // 0 .. 0.5: 14 pixels up from the zero line
    expectColumn(229, 540, 554);
    expectColumn(230, 554, 582); // -1 .. 0: 28 pixels down
    expectColumn(459, 554, 582);
    EXPECT_FALSE(is(53, 545, trace));                   // one-pixel lines, two pixels apart
    EXPECT_EQ(inkIn(280, 520, 2, 70, regionMarker), 0); // markers only for granular oscillators
}

TEST_F(SampleOverviewTest, RecomputesColumnsOnlyWhenTheSampleOrSlotChanges) {
    fillSlot(0, 920, 0.25f, 0.25f);
    drawFrame();
    expectColumn(100, 547, 554);

    // The pool changes behind the overview's back: the cached columns are drawn again.
    fillSlot(0, 920, -0.5f, -0.5f);
    drawFrame();
    expectColumn(100, 547, 554);
    waveformDirty = true;
    drawFrame();
    expectColumn(100, 554, 568);

    // OSC 1 shows its oscillator's slot, which counts as a change of sample.
    fillSlot(4, 460, 1.0f, 1.0f);
    page = 0;
    patch.osc[0].bank = 4;
    drawFrame();
    expectColumn(100, 526, 554);
    // A slot the bank does not hold falls back to slot 0.
    patch.osc[0].bank = 30;
    drawFrame();
    expectColumn(100, 554, 568);
}

TEST_F(SampleOverviewTest, GranularOscillatorsShowTheirRegionAndPosition) {
    fillSlot(0, 4600, 0.1f, -0.1f);
    page = 1;
    patch.osc[1].source = vora::OscSource::Granular;
    patch.osc[1].grainStart = 0.25f;
    patch.osc[1].grainEnd = 0.75f;
    patch.osc[1].position = 0.5f;
    drawFrame();
    // Start at 52 + 229, end at 52 + 688, position halfway between: 52 + 229 + 229.
    for (int x : {281, 282, 740, 741}) EXPECT_EQ(inkIn(x, 526, 1, 56, regionMarker), 56) << x;
    EXPECT_EQ(inkIn(510, 526, 2, 56, palette::accent), 112);
    EXPECT_EQ(inkIn(283, 526, 1, 56, regionMarker), 0);

    patch.osc[1].source = vora::OscSource::Wavetable;
    drawFrame();
    EXPECT_EQ(inkIn(281, 526, 2, 56, regionMarker), 0);
    EXPECT_EQ(inkIn(510, 526, 2, 56, palette::accent), 0);
}

TEST_F(SampleOverviewTest, ASlotOfFewerThanTwoFramesShowsOnlyThePanel) {
    fillSlot(0, 1, 1.0f, 1.0f);
    drawFrame();
    EXPECT_TRUE(is(60, 560, palette::panels));
    EXPECT_EQ(inkIn(52, 520, 920, 70, trace), 0);
    EXPECT_GT(inkIn(52, 498, 15 * 12, 20, palette::secondary), 100);
}

} // namespace
