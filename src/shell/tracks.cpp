/*
 * Holds the three tracks' engines and sounds plus the shared sample pool. editorPatch() and
 * selectedMidiSynth() both follow selectedSynthTrack, and apply() joins them, so an edit goes to
 * the selected sound and then to its engine.
 */
#include "shell/tracks.h"

#include "shell/sample_layer.h"

#include <vora/preset.h>

#include <cmath>

std::unique_ptr<vora::Synth> synth;
std::array<std::unique_ptr<vora::Synth>, 2> extraSynths;
std::unique_ptr<vora::Synth> presetPreview;
vora::Preset patch;
std::array<vora::Preset, 2> extraPatches;
std::array<std::string, 3> trackSoundNames = {"INIT", "FM ELECTRIC", "WT SILK"};
int selectedSynthTrack = 0;
vora::GranularBankPtr bank;

// Expects selectedSynthTrack in 0..2; any other value indexes extraPatches out of range.
vora::Preset& editorPatch() { return selectedSynthTrack == 0 ? patch : extraPatches[selectedSynthTrack - 1]; }

vora::Synth* selectedMidiSynth() {
    if (selectedSynthTrack >= 1 && selectedSynthTrack <= 2 && extraSynths[selectedSynthTrack - 1])
        return extraSynths[selectedSynthTrack - 1].get();
    return synth.get();
}

vora::Synth* engineFor(int track) {
    if (track == 0) return synth.get();
    if (track == 1 || track == 2) return extraSynths[track - 1].get();
    return nullptr;
}

void apply() {
    // The engine gets a sanitized copy; the stored sound keeps the values as edited.
    if (vora::Synth* engine = selectedMidiSynth()) engine->setPreset(vora::sanitize(editorPatch()));
}

bool editorCanUseGrainGenerator() {
    const vora::Preset& p = editorPatch();
    if (!p.hybrid) return false;
    for (const auto& osc : p.osc)
        if (osc.source == vora::OscSource::Granular) return true;
    return false;
}

bool makeDemoBank() {
    vora::GranularBankPtr fresh = vora::makeGranularBank();
    if (!fresh) return false;
    // 96000 frames at 48000 Hz make two seconds.
    constexpr unsigned demoFrames = 96000;
    fresh->count = 1;
    fresh->frames[0] = demoFrames;
    fresh->rates[0] = 48000;
    fresh->offsets[0] = 0;
    for (unsigned i = 0; i < demoFrames; ++i) {
        const float t = static_cast<float>(i) / 48000.0f;
        // Amplitude 0.5, with a phase deviation of 2 radians.
        fresh->samples[i] = 0.5f * std::sin(1643.842f * t + 2.0f * std::sin(18.849556f * t));
    }
    // The engines read the pool through a pointer: they move to the new pool before the old one
    // is freed.
    for (vora::Synth* engine :
         {synth.get(), extraSynths[0].get(), extraSynths[1].get(), presetPreview.get()}) {
        // An engine not yet created is skipped; makeEngine() hands engines made later the pool
        // held in `bank`.
        if (engine) engine->setGranularBank(fresh.get());
    }
    // Only now is the old pool released, once no engine points at it.
    bank = std::move(fresh);
    // Limits how much of slot 0 sharedSample() lets the sample layer read.
    sampleFrames = demoFrames;
    return true;
}
