#include "shell/tracks.h"

#include "shell/sample_layer.h"

#include <cmath>

vora::Preset patch;
std::array<vora::Preset, 2> extraPatches;
std::array<std::string, 3> trackSoundNames = {"INIT", "FM ELECTRIC", "WT SILK"};
int selectedSynthTrack = 0;
vora::GranularBankPtr bank;

vora::Preset& editorPatch() { return selectedSynthTrack == 0 ? patch : extraPatches[selectedSynthTrack - 1]; }

bool editorCanUseGrainGenerator() {
    const vora::Preset& p = editorPatch();
    if (!p.hybrid) return false;
    for (const auto& osc : p.osc)
        if (osc.source == vora::OscSource::Granular) return true;
    return false;
}

bool makeDemoBank() {
    bank = vora::makeGranularBank();
    if (!bank) return false;
    constexpr unsigned demoFrames = 96000;
    bank->count = 1;
    bank->frames[0] = demoFrames;
    bank->rates[0] = 48000;
    bank->offsets[0] = 0;
    for (unsigned i = 0; i < demoFrames; ++i) {
        const float t = static_cast<float>(i) / 48000.0f;
        bank->samples[i] = 0.5f * std::sin(1643.842f * t + 2.0f * std::sin(18.849556f * t));
    }
    sampleFrames = demoFrames;
    return true;
}
