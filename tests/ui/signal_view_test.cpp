#include "ui/frame_fixture.h"

#include "shell/app.h"
#include "shell/audio.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/signal_view.h"

#include <cmath>
#include <limits>

namespace {

constexpr SDL_Color trace = palette::statusText;
constexpr SDL_Color meterTrack{31, 48, 61, 255};

using SignalView = FrameTest;

TEST_F(SignalView, OscilloscopeScalesByTheGainAndClampsAtFullScale) {
    page = effectsPage;
    scopeGain = 1; // x2
    struct Point {
        std::size_t j;
        int value;
        int y; // 552 - clamp(value * 2, -1000, 1000) * 32 / 1000, in integers
    };
    const Point points[] = {{10, 250, 536}, {40, 900, 520}, {60, -900, 584}, {90, -200, 564}};
    for (const Point p : points) scope[p.j] = scope[p.j + 1] = p.value; // a flat segment
    draw();
    EXPECT_EQ(textMismatch(52, 498, "OUTPUT OSCILLOSCOPE", 1, palette::secondary), 0);
    for (const Point p : points) {
        SCOPED_TRACE(p.j);
        const int x = 52 + 7 * static_cast<int>(p.j);
        EXPECT_EQ(count(x + 1, p.y, 6, 1, trace), 6);
        EXPECT_EQ(count(x + 1, p.y - 3, 6, 7, trace), 6); // one pixel thick
    }
    EXPECT_EQ(count(52 + 7 * 100 + 1, 552, 6, 1, trace), 6); // silence on the centre line
}

TEST_F(SignalView, LfoViewIsTitledWithTheShapeItDraws) {
    struct Case {
        int lfo;
        unsigned shape;
        const char* title;
    };
    const Case cases[] = {
        {0, 4, "SAMPLE HOLD (EXAMPLE)"}, {0, 1, "TRIANGLE"}, {1, 3, "SQUARE"},
        {2, 12, "SMOOTH RANDOM"},        {2, 40, "SINE"},    {3, 0, "DRAW LFO"},
    };
    page = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        resetScreenState();
        page = 6;
        selectedLfo = c.lfo;
        patch.lfoShape = static_cast<vora::LfoShape>(c.lfo == 0 ? c.shape : 0);
        patch.lfo2Shape = c.shape;
        patch.lfo3Shape = c.shape;
        draw();
        EXPECT_EQ(textMismatch(52, 498, c.title, 1, palette::secondary), 0);
    }
}

TEST_F(SignalView, LfoCurveSpansThePanelAtFullScale) {
    page = 6;
    selectedLfo = 1;
    patch.lfo2Shape = 3; // square: +1 for the first half of the cycle, -1 for the second
    draw();
    EXPECT_TRUE(is(52, 522, trace));
    EXPECT_TRUE(is(300, 522, trace));
    EXPECT_TRUE(is(700, 582, trace));
    EXPECT_TRUE(is(972, 582, trace)); // the last point is still low: no edge back to the start
    EXPECT_EQ(count(32, 583, 960, 16, trace), 0);
    EXPECT_EQ(count(32, 500, 960, 22, trace), 0);
}

TEST_F(SignalView, EnvelopesShowTheirStageAndLiveLevel) {
    page = 4;
    ampMeter = 2 * 1024 + 500;  // decay stage at half level
    filterMeter = 0 * 1024 + 0; // idle
    draw();
    EXPECT_EQ(textMismatch(52, 498, "AMP ADSR", 1, palette::secondary), 0);
    EXPECT_EQ(textMismatch(530, 498, "FILTER ADSR", 1, palette::secondary), 0);
    // The live level bar beside each shape: half of its 60 pixels filled.
    EXPECT_TRUE(is(52 + 388, 581, trace));
    EXPECT_TRUE(is(52 + 388, 553, trace));
    EXPECT_TRUE(is(52 + 388, 551, meterTrack));
    EXPECT_TRUE(is(530 + 388, 581, meterTrack));
    // Only the stage that runs is drawn in the accent colour.
    EXPECT_GT(count(52, 522, 370, 61, palette::accent), 10);
    EXPECT_EQ(count(530, 522, 370, 61, palette::accent), 0);

    filterMeter = 4 * 1024 + 1000; // release from full level
    draw();
    EXPECT_GT(count(530, 522, 370, 61, palette::accent), 10);
    EXPECT_TRUE(is(530 + 388, 522, trace));
}

TEST_F(SignalView, DrawPageMarksTheSelectedPoint) {
    page = drawPage;
    curvePoint = 5;
    patch.lfo4Points[5] = 0.5f;
    patch.lfo4Points[9] = -1;
    draw();
    EXPECT_EQ(textMismatch(52, 498, "DRAW LFO / 16 POINTS", 1, palette::secondary), 0);
    // An 8 x 8 square with its top at 548 - value * 30, 60 pixels per point from x 50.
    EXPECT_EQ(count(350, 533, 8, 8, palette::accent), 64);
    EXPECT_EQ(count(32, 490, 960, 109, palette::accent), 64);
    // The other points sit at their values too, with the curve through them.
    EXPECT_TRUE(is(50 + 9 * 60 + 4, 578 + 4, palette::secondary));

    curvePoint = 9;
    draw();
    EXPECT_EQ(count(590, 578, 8, 8, palette::accent), 64);
    EXPECT_LT(578 + 8, 599); // a point at -1 stays inside the panel
}

TEST_F(SignalView, FrameStackHighlightsTheFrameNearestThePosition) {
    struct Case {
        float position;
        int frame;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case c : {Case{0, 0}, Case{0.07f, 0}, Case{0.08f, 1}, Case{0.5f, 4}, Case{1, 7}, Case{2, 7},
                         Case{-1, 0}, Case{nan, 0}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(nearestWavetableFrame(c.position), c.frame);
    }
    page = 2;
    patch.osc[2].source = vora::OscSource::Wavetable;
    patch.osc[2].position = 3.0f / 7;
    draw();
    EXPECT_EQ(textMismatch(52, 498, "WAVETABLE / FRAME STACK", 1, palette::secondary), 0);
    // Frame f spans x 52 + 88 f to 308 + 88 f; only frame 3 is in the accent colour.
    int left = 1024, right = -1;
    for (int y = 490; y < 599; ++y)
        for (int x = 32; x < 992; ++x)
            if (is(x, y, palette::accent)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_EQ(left, 52 + 88 * 3);
    EXPECT_EQ(right, 52 + 88 * 3 + 256);
    EXPECT_GT(count(32, 490, 960, 109, SDL_Color{79, 157, 159, 255}), 500);
}

TEST_F(SignalView, SamplePagesShowTheSampleInstead) {
    struct Case {
        int page;
        vora::OscSource source;
        const char* title;
    };
    for (const Case c : {Case{samplePage, vora::OscSource::Analog, "SAMPLE WAVEFORM"},
                         Case{0, vora::OscSource::Granular, "SAMPLE WAVEFORM"},
                         Case{0, vora::OscSource::Pluck, "OUTPUT OSCILLOSCOPE"},
                         Case{noisePage, vora::OscSource::Granular, "OUTPUT OSCILLOSCOPE"}}) {
        SCOPED_TRACE(c.page);
        page = c.page;
        patch.osc[0].source = c.source;
        draw();
        EXPECT_EQ(textMismatch(52, 498, c.title, 1, palette::secondary), 0);
    }
}

} // namespace
