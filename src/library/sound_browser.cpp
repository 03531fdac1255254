/*
 * Browses the built-in sound library by category and index, previews the selection on a separate
 * engine, and loads it into the selected synth track. The browse position lives in four globals,
 * and selectedSound reads it while also setting genrePreset. Both preview and load stop any
 * running preview first.
 */
#include "library/sound_browser.h"

#include "library/preview_melody.h"
#include "library/sound_library.h"
#include "sequencer/grain_live.h"
#include "shell/app.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"

#include <vora/floor_mod.h>
#include <vora/preset.h>

int soundCategory = 0;
int soundIndex = 0;
int genrePreset = 0;
int presetSlot = 0;

std::string soundName() { return librarySoundName(soundCategory, soundIndex); }

vora::Preset selectedSound(TapeSettings& effects) {
    // genrePreset holds the index only within the genre category, and 0 otherwise.
    genrePreset = soundCategory == genreCategory ? soundIndex : 0;
    return librarySound(soundCategory, soundIndex, effects);
}

void stepSoundCategory(int d) {
    soundCategory = vora::floorMod(soundCategory + d, soundCategoryCount);
    soundIndex = 0;
}

// Wraps within the current category: index 0 with d = -1 in a category of 8 gives 7.
void stepSound(int d) {
    const int category = vora::floorMod(soundCategory, soundCategoryCount);
    soundIndex = vora::floorMod(soundIndex + d, soundCategories[static_cast<std::size_t>(category)].count);
}

void stopPresetPreview() {
    presetMelody.clear();
    if (presetPreview) presetPreview->panic();
    presetPreviewTape = TapeProcessor{};
}

void startPresetPreview() {
    // A second press while the preview is playing stops it.
    if (presetMelody.playing()) {
        stopPresetPreview();
        status = "PRESET PREVIEW STOPPED";
        return;
    }
    if (!presetPreview) {
        status = "PREVIEW NOT READY";
        return;
    }
    // Stopping first resets the melody clock, silences the engine and clears the preview tape.
    stopPresetPreview();
    previewTapeSettings = TapeSettings{};
    presetPreview->setPreset(selectedSound(previewTapeSettings));
    presetMelody.previewRemaining = previewFramesTotal;
    status = "PREVIEW " + soundName();
}

void loadSelectedSound() {
    stopPresetPreview();
    TapeSettings effects;
    const vora::Preset next = selectedSound(effects);
    // A new sound starts with a fresh generator; the old one's note must not hang on.
    stopGenerator(selectedSynthTrack);
    editorGenerator() = GrainGenerator{};
    // The sound's tape character comes with it; the extra effects start from neutral.
    tape = effects;
    extraFx = ExtraEffects{};
    tapeProcessor = TapeProcessor{};
    extraProcessor = ExtraProcessor{};
    if (selectedSynthTrack == 0) {
        // Only track 0 is sanitized here and has its sample layer switched off; the other tracks
        // store the preset as returned.
        patch = vora::sanitize(next);
        sampleEnabled = false;
    } else {
        extraPatches[static_cast<std::size_t>(selectedSynthTrack - 1)] = next;
    }
    apply();
    trackSoundNames[static_cast<std::size_t>(selectedSynthTrack)] = soundName();
    status = "LOADED " + soundName();
}
