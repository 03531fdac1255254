#include "ui/controls.h"

#include "shell/app.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"
#include "ui/grain_page.h"
#include "ui/parameter_pages.h"

#include <vora/synth.h>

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

template <typename T>
Control makeKnob(const std::string& label, T& target, float low, float high, float step) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", static_cast<double>(target));
    return Control{label, text, [&target, low, high, step](int d) {
                       float moved = static_cast<float>(target) + static_cast<float>(d) * step;
                       // Written so that a NaN lands on the low bound; not std::clamp, whose bounds
                       // must not cross (a grain region bound is derived from the other bound).
                       moved = moved >= low ? moved : low;
                       moved = moved <= high ? moved : high;
                       target = static_cast<T>(moved);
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

int controlRows() {
    if (page == samplePage) return sampleRows;
    return std::max(1, static_cast<int>(editControls().size()));
}

void adjust(int dir) {
    if (page == samplePage) {
        if (row == 0) sampleEnabled = !sampleEnabled;
        if (row == 1)
            sampleLevel =
                std::clamp(sampleLevel + sampleLevelStep * static_cast<float>(dir), 0.0f, sampleLevelMax);
        return;
    }
    std::vector<Control> rows = editControls();
    if (row >= 0 && row < static_cast<int>(rows.size())) rows[static_cast<std::size_t>(row)].change(dir);
    // The sound library browser only moves its cursor; loading a sound is its own command.
    if (page != presetPage) apply();
}
