#include "files/sound_assets.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "ui/frame_fixture.h"
#include "ui/palette.h"
#include "ui/sample_overview.h"
#include "ui/text.h"

#include <SDL.h>

#include <algorithm>

namespace {

constexpr SDL_Color trace{97, 210, 185, 255};
constexpr SDL_Color regionMarker{99, 148, 175, 255};
constexpr SDL_Color zeroLine{48, 68, 82, 255};

// The panel drawn into the off-screen frame, with the demo bank as the sample pool.
class SampleOverviewTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_TRUE(makeDemoBank());
        patch = vora::Preset{};
        page = samplePage;
        waveformDirty = true;
    }

    void drawFrame() {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        drawSampleOverview();
    }
    int inkIn(int x, int y, int w, int h, SDL_Color c) const { return count(x, y, w, h, c); }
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
