/*
 * Saves and loads a track's complete sound under one base path. Saving gathers the live globals
 * into a SoundAssets record, writes it as the .wavrefs text beside the formatted preset, and hands
 * both to writeFilesReplacing. Loading is split into three calls run in order: prepareSoundSlot
 * reads the preset and assets and prepares every listed WAV outside the audio lock,
 * installSoundSlotLocked swaps everything into the track while the lock is held, and
 * finishSoundSlot records the files and builds the status text afterwards. loadPatchSlot strings
 * the three together for the selected track.
 */
#include "library/patch_slots.h"

#include "files/sound_assets.h"
#include "library/assets_file.h"
#include "sequencer/grain_live.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/extra_fx.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"

#include <vora/file_io.h>
#include <vora/noise.h>
#include <vora/preset.h>
#include <vora/preset_file.h>

#include <cstdio>
#include <vector>

namespace {

// Cap for reading the .wavrefs text; when that read fails the text is cleared, so readAssets gives
// all defaults and no slot names.
constexpr std::size_t maxAssetsBytes = 1 << 16; // 13 pairs of file names, far below this
constexpr std::size_t maxNameBytes = 4096;
// Display names longer than this are cut to 40 characters.
constexpr std::size_t shownNameChars = 40;
// The largest bank number that can index the assets arrays; a higher bank cannot be looked up and
// falls back to bank 0.
constexpr int highestListedSlot = assetSlotCount - 1;

// Track 0 is `patch`, tracks 1 and 2 are extraPatches[0] and [1]; there is no range check, so
// callers keep track within 0..2.
vora::Preset& trackSound(int track) {
    return track == 0 ? patch : extraPatches[static_cast<std::size_t>(track - 1)];
}

GeneratorSettings settingsOf(const GrainGenerator& g) {
    return {g.root, g.scale, g.octaves, g.division, g.probability, g.gate, g.spread, g.seed};
}

// The file lists and the tape, sample and extra settings are single globals, so every track saves
// the same ones; only the generator is taken per track.
SoundAssets currentAssets(int track) {
    SoundAssets assets;
    assets.grainFiles = activeFiles;
    assets.tableFiles = tableFiles;
    assets.generator = settingsOf(grainGenerators[static_cast<std::size_t>(track)]);
    assets.tape = tape;
    assets.sampleEnabled = sampleEnabled;
    assets.sampleLevel = sampleLevel;
    assets.extra = extraFx;
    return assets;
}

// On success the prepared asset is stored with its file name so that finishSoundSlot can record it
// later; on failure slot.files is left unchanged.
bool prepareListed(const std::string& file, int oscillator, vora::OscSource type, PreparedSoundSlot& slot) {
    PreparedAsset asset;
    if (!prepareAsset(file, oscillator, type, asset, slot.track)) return false;
    slot.files.emplace_back(std::move(asset), file);
    return true;
}

// Points every imported source of the loaded sound at the slot's track's own bank slots, loading
// the files the slot lists for them; what cannot be loaded falls back to bank 0.
void prepareMaterial(PreparedSoundSlot& slot) {
    vora::Preset& sound = slot.sound;
    const SoundAssets& assets = slot.assets;
    const int track = slot.track;
    for (int k = 0; k < 3; ++k) {
        vora::HybridOscillator& osc = sound.osc[static_cast<std::size_t>(k)];
        const bool wavetable = osc.source == vora::OscSource::Wavetable;
        // Only wavetable and granular sources are remapped, and bank 0 is skipped because it is
        // already the fallback.
        if ((!wavetable && osc.source != vora::OscSource::Granular) || osc.bank == 0) continue;
        const auto& files = wavetable ? assets.tableFiles : assets.grainFiles;
        // For example, oscillator 1 on granular bank 5 loads grainFiles[5] and then points at
        // oscillatorSlot(track, 1).
        if (osc.bank <= highestListedSlot && prepareListed(files[osc.bank], k, osc.source, slot)) {
            osc.bank = static_cast<unsigned>(oscillatorSlot(track, k));
        } else {
            osc.bank = 0;
            slot.missing = true;
        }
    }
    // Only sample noise on a listed slot is remapped; a failed load also silences the noise by
    // setting its level to 0.
    if (sound.noiseColor == vora::sampleNoise && sound.noiseBank >= static_cast<unsigned>(noiseSlot(0))) {
        if (sound.noiseBank <= highestListedSlot &&
            prepareListed(assets.grainFiles[sound.noiseBank], noiseAssetTarget, vora::OscSource::Off, slot)) {
            sound.noiseBank = static_cast<unsigned>(noiseSlot(track));
        } else {
            sound.noiseLevel = 0;
            sound.noiseBank = 0;
            slot.missing = true;
        }
    }
    // The shared sample is loaded only for track 0; sharedLoaded later decides whether the sample
    // layer may be switched on.
    const std::string& shared = assets.grainFiles[sharedSampleSlot];
    if (track == 0 && !shared.empty()) {
        slot.sharedLoaded = prepareListed(shared, sharedAssetTarget, vora::OscSource::Off, slot);
        slot.sharedMissing = !slot.sharedLoaded;
    }
}

} // namespace

// Only the eight stored settings are copied; every other member keeps the GrainGenerator default.
GrainGenerator generatorFrom(const GeneratorSettings& s) {
    GrainGenerator g;
    g.root = s.root;
    g.scale = s.scale;
    g.octaves = s.octaves;
    g.division = s.division;
    g.probability = s.probability;
    g.gate = s.gate;
    g.spread = s.spread;
    g.seed = s.seed;
    return g;
}

// Track and slot appear one-based: track 1, slot 4 gives "synth-2-preset-5.zanto".
std::string userSoundPath(int track, int slot) {
    std::string path = track != 0 ? "synth-" + std::to_string(track + 1) + "-" : "";
    path += "preset";
    if (slot != 0) path += "-" + std::to_string(slot + 1);
    return path + ".zanto";
}

std::vector<vora::FileContent> soundSlotFiles(const std::string& path, int track) {
    // An out-of-range track means the selected track.
    if (track < 0 || track > 2) track = selectedSynthTrack;
    // The WAV list goes into place before the preset that names it.
    return {{path + ".wavrefs", writeAssets(currentAssets(track))},
            {path, vora::formatPreset(trackSound(track))}};
}

bool savePatchSlot(const std::string& path, int track) {
    // Any exception while building or writing the files becomes false.
    try {
        return vora::writeFilesReplacing(soundSlotFiles(path, track));
    } catch (const std::exception&) { return false; }
}

bool prepareSoundSlot(const std::string& path, int track, PreparedSoundSlot& out) {
    PreparedSoundSlot slot;
    // An out-of-range track falls back to 0 here, not to the selected track. `out` is assigned
    // only at the end, so a failed preset leaves it untouched.
    slot.track = track >= 0 && track <= 2 ? track : 0;
    std::string error;
    if (!vora::loadPreset(path, slot.sound, error)) return false;
    std::string text;
    if (!vora::readWholeFile(path + ".wavrefs", text, maxAssetsBytes)) text.clear();
    slot.assets = readAssets(text);
    prepareMaterial(slot);
    out = std::move(slot);
    return true;
}

void installSoundSlotLocked(const PreparedSoundSlot& slot) {
    const int track = slot.track;
    const SoundAssets& assets = slot.assets;
    vora::Synth* engine = engineFor(track);
    // Engine panic and sample-layer reset happen only when bank slots will actually be refilled.
    if (!slot.files.empty()) {
        // The old sound may still be reading the slots that are about to be refilled.
        if (engine) engine->panic();
        if (track == 0) resetSampleLayer();
    }
    for (const auto& [asset, file] : slot.files) installAssetMaterial(asset);
    // The old generator is stopped before it is replaced, so its note cannot hang.
    stopGenerator(track);
    grainGenerators[static_cast<std::size_t>(track)] = generatorFrom(assets.generator);
    trackSound(track) = slot.sound;
    if (track == 0) {
        tape = assets.tape;
        extraFx = assets.extra;
        // Fresh processors, so no state from the previous sound carries over.
        tapeProcessor = TapeProcessor{};
        extraProcessor = ExtraProcessor{};
        // The layer is switched on only if the shared sample is really in place.
        sampleEnabled = slot.sharedLoaded && assets.sampleEnabled;
        sampleLevel = assets.sampleLevel;
    }
    // The engine gets a sanitized copy, while trackSound keeps the preset as it was loaded.
    if (engine) engine->setPreset(vora::sanitize(slot.sound));
}

std::string finishSoundSlot(const PreparedSoundSlot& slot) {
    for (const auto& [asset, file] : slot.files) rememberAssetFile(asset, file);
    // Track 0 also reports a missing shared sample.
    if (slot.track == 0)
        return slot.missing || slot.sharedMissing ? "PRESET LOADED - WAV MISSING, USING FALLBACK"
                                                  : "PRESET LOADED";
    return slot.missing ? "PRESET LOADED - WAV MISSING" : "PRESET LOADED";
}

bool loadPatchSlot(const std::string& path) {
    PreparedSoundSlot slot;
    if (!prepareSoundSlot(path, selectedSynthTrack, slot)) {
        // Nothing has changed at this point, since preparation touches no globals.
        status = "NO VALID ENGINE PRESET";
        return false;
    }
    lockPlayback();
    installSoundSlotLocked(slot);
    unlockPlayback();
    status = finishSoundSlot(slot);
    return true;
}

std::string storedName(const std::string& path, const std::string& fallback) {
    std::string text;
    if (!vora::readWholeFile(path + ".name", text, maxNameBytes)) return fallback;
    // Only the first line is kept, and an empty one gives `fallback`.
    std::string name = text.substr(0, text.find_first_of("\r\n"));
    if (name.size() > shownNameChars) name.resize(shownNameChars);
    return name.empty() ? fallback : name;
}

bool writeStoredName(const std::string& path, const std::string& name) {
    // The trailing line feed is dropped again by storedName.
    return vora::writeFileReplacing(path + ".name", name + "\n");
}
