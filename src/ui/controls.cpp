#include "ui/controls.h"

#include "shell/app.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"
#include "ui/grain_page.h"
#include "ui/parameter_pages.h"

#include <vora/synth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

int selectedLfo = 0;
std::array<int, 3> fmOperator{};
int curvePoint = 0;
int modRoute = 0;
int effectPage = 0;

namespace {

constexpr int sampleRows = 6; // on/off, level, microphone, and three lines of information
constexpr float sampleLevelStep = 0.05f;
constexpr float sampleLevelMax = 0.8f; // leaves headroom for the synth tracks beside the layer
// A value this close to a grid line (in steps) is on it: float values of grid points are a few
// ulps off the exact multiples.
constexpr double gridTolerance = 1e-3;

// Where one press of a knob takes `value`. Steps count from the row's lower bound, so the value
// always lands on that grid: adding a float step eight times and taking it away again left
// leftovers such as 3.7e-09 where 0 had been. A value between two grid lines goes to the next one
// in the press's direction. A value outside the range (a sound may hold more than the row offers)
// stays where it is until a press points back into the range, so no press moves it the other way.
float steppedValue(float value, float low, float high, float step, int d) {
    if (std::isnan(value)) return low;
    // A grain region bound is derived from the other bound, so the two may cross: the upper wins.
    if (!(low <= high)) return high;
    if ((d > 0 && value >= high) || (d < 0 && value <= low)) return value;
    if (!(step > 0) || d == 0) return std::clamp(value, low, high);
    const double position = (static_cast<double>(value) - low) / step;
    const double line = std::round(position);
    double index = 0;
    if (std::fabs(position - line) < gridTolerance)
        index = line + d;
    else
        index = d > 0 ? std::floor(position) + d : std::ceil(position) + d;
    const double moved = static_cast<double>(low) + index * static_cast<double>(step);
    return static_cast<float>(std::clamp(moved, static_cast<double>(low), static_cast<double>(high)));
}

template <typename T>
Control makeKnob(const std::string& label, T& target, float low, float high, float step) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", static_cast<double>(target));
    return Control{label, text, [&target, low, high, step](int d) {
                       target = static_cast<T>(steppedValue(static_cast<float>(target), low, high, step, d));
                   }};
}

} // namespace

Control knob(const std::string& label, float& target, float low, float high, float step) {
    return makeKnob(label, target, low, high, step);
}

Control knob(const std::string& label, int& target, float low, float high, float step) {
    return makeKnob(label, target, low, high, step);
}

Control knob(const std::string& label, unsigned& target, float low, float high, float step) {
    return makeKnob(label, target, low, high, step);
}

std::vector<Control> synthControls(int page, vora::Preset& preset) {
    if (page >= 0 && page < 3) return oscControls(page, preset);
    if (page == 4) return filterControls(preset);
    if (page == 6) return lfoControls(preset);
    return {};
}

std::vector<Control> editControls() {
    vora::Preset& sound = editorPatch();
    switch (page) {
    case effectsPage:
        return effectMenu();
    case drawPage:
        return drawControls(sound);
    case modPage:
        return modControls(sound);
    case mixPage:
        return mixControls(sound);
    case presetPage:
        return presetControls();
    case generatorPage:
        return grainControls();
    case noisePage:
        return noiseControls(sound);
    default:
        return synthControls(page, sound);
    }
}

Control sampleLevelControl() { return knob("LEVEL", sampleLevel, 0, sampleLevelMax, sampleLevelStep); }

int controlRows() {
    if (page == samplePage) return sampleRows;
    return std::max(1, static_cast<int>(editControls().size()));
}

void adjust(int dir) {
    if (page == samplePage) {
        if (row == 0) sampleEnabled = !sampleEnabled;
        if (row == 1) sampleLevelControl().change(dir);
        return;
    }
    std::vector<Control> rows = editControls();
    if (row >= 0 && row < static_cast<int>(rows.size())) rows[static_cast<std::size_t>(row)].change(dir);
    // The sound library browser only moves its cursor; loading a sound is its own command.
    if (page != presetPage) apply();
}
