#include "ui/signal_view.h"

#include "files/sound_assets.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/tracks.h"
#include "ui/controls.h"
#include "ui/palette.h"
#include "ui/parameter_pages.h"
#include "ui/sample_overview.h"
#include "ui/scope_page.h"
#include "ui/text.h"

#include <vora/extra_lfo.h>
#include <vora/wavetable.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// Pages without a named constant of their own.
constexpr int filterPage = 4;
constexpr int lfoPage = 6;

constexpr int panelTop = 490;
// Curves are drawn around the oscilloscope's centre line, full scale 30 pixels up and down, which
// keeps them clear of the title above and inside the panel below.
constexpr int centreY = 552;
constexpr float curveHeight = 30;
constexpr int curveLeft = 52;
constexpr int curveWidth = 920;
constexpr int lfoPoints = 128;

constexpr SDL_Color trace = palette::statusText;
constexpr SDL_Color otherFrame{79, 157, 159, 255};
constexpr SDL_Color zeroLine{48, 68, 82, 255};
constexpr SDL_Color meterTrack{31, 48, 61, 255};
constexpr SDL_Color pointColour = palette::secondary;

void title(const std::string& text) { drawText(signalTitleLeft, signalTitleY, text, 1, palette::secondary); }

// Values from a sound that was never sanitized may be out of range or NaN; the view stays in its
// panel whatever they are.
float held(float v, float low, float high) { return std::isnan(v) ? low : std::clamp(v, low, high); }

int curveY(float v) { return centreY - static_cast<int>(std::lround(held(v, -1, 1) * curveHeight)); }

bool oscPage() { return page >= 0 && page <= 2; }
const vora::HybridOscillator& pageOscillator() { return editorPatch().osc[static_cast<std::size_t>(page)]; }

// ---- output oscilloscope ----

void drawOscilloscope() {
    title("OUTPUT OSCILLOSCOPE");
    const auto gain = static_cast<long long>(selectedScopeGain());
    const auto y = [gain](std::size_t j) {
        const long long v = std::clamp(
            static_cast<long long>(scope[j].load(std::memory_order_relaxed)) * gain, -1000LL, 1000LL);
        return static_cast<int>(552 - v * 32 / 1000);
    };
    for (std::size_t j = 0; j + 1 < scope.size(); ++j) {
        const int x = 52 + 7 * static_cast<int>(j);
        line(x, y(j), x + 7, y(j + 1), trace);
    }
}

// ---- LFO shapes ----

// A fixed run of held values standing in for sample-and-hold, which has no shape of its own.
float sampleHoldExample(float phase) {
    constexpr int holds = 8;
    std::uint32_t x = 0x9E3779B9u;
    const int step = std::min(static_cast<int>(phase * holds), holds - 1);
    for (int i = 0; i <= step; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
    }
    return static_cast<float>(x & 0xFFFFFF) / 8388607.5f - 1;
}

int lfoIndex() { return std::clamp(selectedLfo, 0, 3); }

// Shapes past the last name play a sine (as the engine does), and are titled so.
const char* motionShapeName(unsigned shape) {
    return shape < lfo3ShapeNames.size() ? lfo3ShapeNames[shape] : "SINE";
}

constexpr unsigned sampleHoldShape = 4; // LFO 1's shapes: the first four motion shapes, then S&H

unsigned lfo1Shape() { return std::min(static_cast<unsigned>(editorPatch().lfoShape), sampleHoldShape); }

void drawLfoView() {
    title(lfoViewTitle());
    panel(curveLeft, centreY, curveWidth, 1, zeroLine.r, zeroLine.g, zeroLine.b);
    int previousX = 0, previousY = 0;
    for (int j = 0; j < lfoPoints; ++j) {
        const int x = curveLeft + j * curveWidth / (lfoPoints - 1);
        // One cycle without its wrap point, which would repeat the start as a last edge.
        const int y = curveY(lfoViewValue(static_cast<float>(j) / lfoPoints));
        if (j > 0) line(previousX, previousY, x, y, trace);
        previousX = x;
        previousY = y;
    }
}

// ---- envelopes ----

constexpr int envelopeTop = 522;    // level 1
constexpr int envelopeBottom = 582; // level 0
constexpr int sustainWidth = 80;

struct MeterReading {
    float level = 0;
    int stage = 0; // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
};

MeterReading readMeter(unsigned value) {
    return {std::min(1.0f, static_cast<float>(value % 1024) / 1000.0f), static_cast<int>(value / 1024)};
}

// Segment widths grow with the square root of the time so that short and long stages both show.
int stageWidth(float seconds) { return 10 + static_cast<int>(80 * std::sqrt(held(seconds, 0, 5) / 5)); }

void drawEnvelope(int x, const char* name, const vora::ADSRSettings& adsr, unsigned meterValue) {
    drawText(x, signalTitleY, name, 1, palette::secondary);
    const MeterReading reading = readMeter(meterValue);
    const int span = envelopeBottom - envelopeTop;
    const int sustainY = envelopeBottom - static_cast<int>(std::lround(held(adsr.sustain, 0, 1) * span));
    const std::array<SDL_Point, 5> corners = {{
        {x, envelopeBottom},
        {x + stageWidth(adsr.attack), envelopeTop},
        {0, sustainY},
        {0, sustainY},
        {0, envelopeBottom},
    }};
    auto points = corners;
    points[2].x = points[1].x + stageWidth(adsr.decay);
    points[3].x = points[2].x + sustainWidth;
    points[4].x = points[3].x + stageWidth(adsr.release);
    for (int segment = 0; segment < 4; ++segment) {
        const SDL_Color colour = segment + 1 == reading.stage ? palette::accent : trace;
        line(points[segment].x, points[segment].y, points[segment + 1].x, points[segment + 1].y, colour);
    }
    // The live level beside the shape.
    const int barX = x + 380;
    panel(barX, envelopeTop, 16, span, meterTrack.r, meterTrack.g, meterTrack.b);
    const int fill = static_cast<int>(std::lround(reading.level * static_cast<float>(span)));
    panel(barX, envelopeBottom - fill, 16, fill, trace.r, trace.g, trace.b);
}

void drawEnvelopes() {
    const vora::Preset& p = editorPatch();
    drawEnvelope(52, "AMP ADSR", p.amp, ampMeter.load(std::memory_order_relaxed));
    drawEnvelope(530, "FILTER ADSR", p.filter, filterMeter.load(std::memory_order_relaxed));
}

// ---- drawn LFO points ----

constexpr int pointLeft = 50;
constexpr int pointSpacing = 60;

void drawCurvePoints() {
    title("DRAW LFO / 16 POINTS");
    const vora::Preset& p = editorPatch();
    // Each point is an 8 x 8 square whose top edge is at 548 - value * 30; the curve runs through
    // the squares' centres.
    const auto top = [](float v) {
        return 548 - static_cast<int>(std::lround(held(v, -1, 1) * curveHeight));
    };
    panel(pointLeft + 4, centreY, 15 * pointSpacing, 1, zeroLine.r, zeroLine.g, zeroLine.b);
    int previousY = 0;
    for (int x = 0; x <= 15 * pointSpacing; x += 2) {
        const float phase = static_cast<float>(x) / (16 * pointSpacing);
        const int y = top(vora::curveWave(p.lfo4Points, p.lfo4Curve, p.lfo4Step, phase)) + 4;
        if (x > 0) line(pointLeft + 4 + x - 2, previousY, pointLeft + 4 + x, y, trace);
        previousY = y;
    }
    const int selected = std::clamp(curvePoint, 0, 15);
    for (int k = 0; k < 16; ++k) {
        const int x = pointLeft + pointSpacing * k;
        const int y = top(p.lfo4Points[static_cast<std::size_t>(k)]);
        if (k == selected)
            panel(x, y, 8, 8, palette::accent.r, palette::accent.g, palette::accent.b);
        else
            panel(x + 2, y + 2, 4, 4, pointColour.r, pointColour.g, pointColour.b);
    }
}

// ---- wavetable frames ----

const vora::Wavetable& oscillatorTable(unsigned slot) {
    if (slot < activeTables.size() && activeTables[slot]) return *activeTables[slot];
    return *vora::builtinWavetable();
}

void drawFrameStack() {
    title("WAVETABLE / FRAME STACK");
    const vora::HybridOscillator& osc = pageOscillator();
    const vora::Wavetable& table = oscillatorTable(osc.bank);
    const int chosen = nearestWavetableFrame(osc.position);
    // Frame 0 in front at the lower left, each later frame a step further back, up and to the
    // right, so that the frames read as a stack seen at an angle.
    constexpr int samplesPerPoint = 4;
    constexpr int points = static_cast<int>(vora::Wavetable::size) / samplesPerPoint;
    constexpr int frameWidth = 256;
    constexpr float amplitude = 19;
    const auto drawFrame = [&](int f, SDL_Color colour) {
        const float* data = table.data.data() + static_cast<std::size_t>(f) * vora::Wavetable::size;
        const int x0 = 52 + 88 * f;
        const int base = 578 - 5 * f;
        int previousX = 0, previousY = 0;
        for (int i = 0; i < points; ++i) {
            const int x = x0 + i * frameWidth / (points - 1);
            const int y =
                base - static_cast<int>(std::lround(held(data[i * samplesPerPoint], -1, 1) * amplitude));
            if (i > 0) line(previousX, previousY, x, y, colour);
            previousX = x;
            previousY = y;
        }
    };
    for (int f = static_cast<int>(vora::Wavetable::frames) - 1; f >= 0; --f)
        if (f != chosen) drawFrame(f, otherFrame);
    drawFrame(chosen, palette::accent);
}

} // namespace

std::string lfoViewTitle() {
    const vora::Preset& p = editorPatch();
    switch (lfoIndex()) {
    case 0:
        return lfo1Shape() == sampleHoldShape ? "SAMPLE HOLD (EXAMPLE)" : motionShapeName(lfo1Shape());
    case 1:
        return motionShapeName(p.lfo2Shape);
    case 2:
        return motionShapeName(p.lfo3Shape);
    default:
        return "DRAW LFO";
    }
}

float lfoViewValue(float phase) {
    const vora::Preset& p = editorPatch();
    switch (lfoIndex()) {
    case 0:
        // LFO 1's first four shapes are the motion shapes with the midpoint unmoved.
        return lfo1Shape() == sampleHoldShape ? sampleHoldExample(phase)
                                              : vora::motionWave(lfo1Shape(), phase, 0.5f);
    case 1:
        return vora::motionWave(p.lfo2Shape, phase, 0.5f);
    case 2:
        return vora::motionWave(p.lfo3Shape, phase, p.lfo3Morph);
    default:
        return vora::curveWave(p.lfo4Points, p.lfo4Curve, p.lfo4Step, phase);
    }
}

int nearestWavetableFrame(float position) {
    return static_cast<int>(std::lround(held(position, 0, 1) * (vora::Wavetable::frames - 1)));
}

void drawSignalView() {
    const bool granularOsc = oscPage() && pageOscillator().source == vora::OscSource::Granular;
    if (page == samplePage || granularOsc) {
        drawSampleOverview();
        return;
    }
    panel(32, panelTop, 960, 109, palette::panels.r, palette::panels.g, palette::panels.b);
    if (page == lfoPage)
        drawLfoView();
    else if (page == filterPage)
        drawEnvelopes();
    else if (page == drawPage)
        drawCurvePoints();
    else if (oscPage() && pageOscillator().source == vora::OscSource::Wavetable)
        drawFrameStack();
    else
        drawOscilloscope();
}
