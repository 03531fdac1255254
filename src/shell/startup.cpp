/*
 * Builds the engines at the program's rate, each given the shared granular bank and the wavetable
 * banks. Track 0 gets a hand-set hybrid sound, tracks 1 and 2 get factory presets, and the preview
 * engine gets none.
 */
#include "shell/startup.h"

#include "files/sound_assets.h"
#include "shell/app.h"
#include "shell/tracks.h"

#include <vora/factory_bank.h>
#include <vora/synth.h>

#include <memory>

namespace {

std::unique_ptr<vora::Synth> makeEngine() {
    auto engine = std::make_unique<vora::Synth>(static_cast<float>(rate));
    engine->setGranularBank(bank.get());
    installWavetableBanks(*engine);
    return engine;
}

} // namespace

void prepareMainTrack() {
    synth = makeEngine();
    patch.hybrid = true;
    patch.gain = 0.25f;
    patch.osc[0].level = 0.6f;
    patch.osc[1].level = 0.4f;
    patch.osc[2].level = 0.3f;
    // apply() sends editorPatch() to selectedMidiSynth(), so this sound reaches the new engine
    // only while track 0 is selected.
    apply();
}

void prepareExtraTracks() {
    // Factory sounds, so that all three tracks sound different at once.
    const int factorySounds[2] = {57, 64};
    for (int i = 0; i < 2; ++i) {
        extraSynths[i] = makeEngine();
        extraPatches[i] = vora::qel::factoryPreset(factorySounds[i]);
        extraSynths[i]->setPreset(extraPatches[i]);
    }
    presetPreview = makeEngine();
}
