#include "shell/tracks.h"

vora::Preset patch;
std::array<vora::Preset, 2> extraPatches;
std::array<std::string, 3> trackSoundNames = {"INIT", "FM ELECTRIC", "WT SILK"};
int selectedSynthTrack = 0;

vora::Preset& editorPatch() { return selectedSynthTrack == 0 ? patch : extraPatches[selectedSynthTrack - 1]; }

bool editorCanUseGrainGenerator() {
    const vora::Preset& p = editorPatch();
    if (!p.hybrid) return false;
    for (const auto& osc : p.osc)
        if (osc.source == vora::OscSource::Granular) return true;
    return false;
}
