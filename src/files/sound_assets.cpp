/*
 * Loads a WAV from Samples/ into one bank slot in two phases. prepareAsset does the slow work
 * without the audio lock: it checks the name and size, reads and decodes the file, clamps and
 * trims the samples, picks the role and slot, and builds a wavetable when one is needed. loadAsset
 * then takes the playback lock only for installPrepared, which silences playback, writes the
 * material into the shared bank or table arrays and points the editor's sound at the slot. After
 * unlocking, it records the file name and sets the status line.
 */
#include "files/sound_assets.h"

#include "files/wavetable_builder.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/midi.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"

#include <vora/file_io.h>
#include <vora/granular_bank.h>
#include <vora/noise.h>
#include <vora/wavetable_io.h>

#include <algorithm>
#include <sys/stat.h>

// Slot 0 is the built-in table, so slot n is stored at index n - 1.
std::array<vora::Wavetable, wavetableSlotCount - 1> importedTables;
// Value-initialised, so every entry stays null until its slot has been imported.
std::array<const vora::Wavetable*, wavetableSlotCount> activeTables{};
std::array<std::string, assetSlotCount> activeFiles;
std::array<std::string, assetSlotCount> tableFiles;
bool waveformDirty = true;

namespace {

constexpr std::string_view factoryFolders[] = {"Factory-WT/", "Factory-Grain/"};

// What the status line says after a load, by role.
constexpr const char* loadedPrefix[] = {"TABLE ", "GRAINS ", "NOISE ", "SAMPLE "};

// Example: oscillator 1 with Wavetable gives Wavetable; -2 gives Noise whatever the type; -1 or 5
// gives SharedSample.
AssetRole roleFor(int oscillator, vora::OscSource type) {
    const bool oscillatorTarget = oscillator >= 0 && oscillator <= 2;
    if (oscillatorTarget && type == vora::OscSource::Wavetable) return AssetRole::Wavetable;
    if (oscillatorTarget && type == vora::OscSource::Granular) return AssetRole::Granular;
    if (oscillator == noiseAssetTarget) return AssetRole::Noise;
    return AssetRole::SharedSample;
}

// Example: track 2, oscillator 1 gives 1 + 1 + 6 = 8; the noise slot of track 2 is 12.
int slotFor(AssetRole role, int oscillator, int track) {
    switch (role) {
    case AssetRole::Wavetable:
    case AssetRole::Granular:
        return oscillatorSlot(track, oscillator);
    case AssetRole::Noise:
        return noiseSlot(track);
    default:
        return sharedSampleSlot;
    }
}

// Refuses directories and other non-regular files, and sizes outside the allowed range, before any
// bytes are read.
bool usableFileSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size >= static_cast<off_t>(vora::minWaveFileBytes) &&
           info.st_size <= static_cast<off_t>(vora::maxWaveFileBytes);
}

// Every engine that may play a sound naming a bank slot: the three tracks and the preview.
void installBanksEverywhere() {
    for (int track = 0; track < 3; ++track)
        if (vora::Synth* engine = engineFor(track)) installWavetableBanks(*engine);
    if (presetPreview) installWavetableBanks(*presetPreview);
}

// Each slot owns a fixed region starting at slot * capacity. pcm must fit in it, which
// prepareAsset's trim ensures. count grows to cover the highest slot written, so writing slot 10
// first makes it 11.
void writeBankSlot(int slot, std::span<const float> pcm, unsigned rate) {
    const auto s = static_cast<unsigned>(slot);
    bank->count = std::max(bank->count, s + 1);
    bank->offsets[s] = s * vora::GranularBank::capacity;
    bank->frames[s] = static_cast<unsigned>(pcm.size());
    bank->rates[s] = rate;
    std::copy(pcm.begin(), pcm.end(), bank->samples.begin() + bank->offsets[s]);
}

} // namespace

// At most one factory prefix is removed. "Factory-WT/a.wav" passes, while "Factory-WT/sub/a.wav"
// fails on the slash and a bare "Factory-WT/" fails as empty.
bool assetNameAllowed(std::string_view name) {
    for (std::string_view folder : factoryFolders) {
        if (name.starts_with(folder)) {
            name.remove_prefix(folder.size());
            break;
        }
    }
    // "." and ".." are folders, and a NUL would cut the path short of what was checked.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void installWavetableBanks(vora::Synth& engine) {
    engine.setWavetableBanks(activeTables.data(), static_cast<unsigned>(activeTables.size()));
}

bool prepareAsset(const std::string& filename, int oscillator, vora::OscSource type, PreparedAsset& out,
                  int track) {
    // A refused name returns without touching status.
    if (!assetNameAllowed(filename)) return false;
    const std::string path = "Samples/" + filename;
    if (!usableFileSize(path)) {
        status = "WAV REQUIRED - MAX 8 MIB";
        return false;
    }
    std::string bytes;
    if (!vora::readWholeFile(path, bytes, vora::maxWaveFileBytes)) {
        status = "WAV READ FAILED";
        return false;
    }
    std::vector<float> pcm;
    unsigned rate = 0;
    std::string error;
    if (!vora::decodeWave(bytes, pcm, rate, error)) {
        status = error;
        return false;
    }
    // Longer files are cut to one bank slot so that writeBankSlot never writes past its region.
    if (pcm.size() > vora::GranularBank::capacity) pcm.resize(vora::GranularBank::capacity);
    for (float& v : pcm) v = std::clamp(v, -1.0f, 1.0f);

    out.role = roleFor(oscillator, type);
    // A track outside 0..2 falls back to the selected synth track.
    out.slot = slotFor(out.role, oscillator, track >= 0 && track <= 2 ? track : selectedSynthTrack);
    out.oscillator = oscillator;
    out.rate = rate;
    // The table is built here, outside the audio lock.
    if (out.role == AssetRole::Wavetable) out.table = std::make_unique<vora::Wavetable>(makeTable(pcm, rate));
    out.pcm = std::move(pcm);
    return true;
}

void installAssetMaterial(const PreparedAsset& asset) {
    const auto slot = static_cast<unsigned>(asset.slot);
    if (asset.role == AssetRole::Wavetable) {
        // The table is copied into the fixed array because engines keep its address. The wavetable
        // role always has a slot of 1 or more, so slot - 1 is valid.
        importedTables[slot - 1] = *asset.table;
        activeTables[slot] = &importedTables[slot - 1];
        installBanksEverywhere();
        return;
    }
    if (asset.role == AssetRole::SharedSample)
        installSharedSample(asset.pcm, asset.rate);
    else
        writeBankSlot(asset.slot, asset.pcm, asset.rate);
}

void installSharedSample(std::span<const float> pcm, unsigned rate) {
    writeBankSlot(sharedSampleSlot, pcm, rate);
    sampleFrames = static_cast<unsigned>(pcm.size());
    sampleRate = rate;
}

void rememberAssetFile(const PreparedAsset& asset, const std::string& filename) {
    (asset.role == AssetRole::Wavetable ? tableFiles : activeFiles)[static_cast<std::size_t>(asset.slot)] =
        filename;
    waveformDirty = true;
}

void installPrepared(const PreparedAsset& asset) {
    panic();
    installAssetMaterial(asset);
    vora::Preset& sound = editorPatch();
    const auto slot = static_cast<unsigned>(asset.slot);
    switch (asset.role) {
    case AssetRole::Wavetable:
    case AssetRole::Granular:
        // roleFor gives these roles only for oscillators 0..2, so the index is in range.
        sound.osc[static_cast<std::size_t>(asset.oscillator)].bank = slot;
        apply();
        break;
    case AssetRole::Noise:
        sound.noiseColor = vora::sampleNoise;
        sound.noiseBank = slot;
        // A sound without noise would not let the new source be heard.
        if (sound.noiseLevel <= 0) {
            sound.noiseLevel = 0.3f;
            sound.noiseEnvelope.sustain = 0.65f;
        }
        apply();
        break;
    case AssetRole::SharedSample:
        // The shared sample only switches the layer on; the sound is not changed.
        sampleEnabled = true;
        break;
    }
}

bool loadAsset(const std::string& filename, int oscillator, vora::OscSource type) {
    PreparedAsset asset;
    if (!prepareAsset(filename, oscillator, type, asset)) return false;

    // Only the swap runs under the lock, so reading and decoding never stall audio.
    lockPlayback();
    installPrepared(asset);
    unlockPlayback();

    rememberAssetFile(asset, filename);
    // The prefixes follow AssetRole's order: Wavetable, Granular, Noise, SharedSample.
    status = loadedPrefix[static_cast<int>(asset.role)] + filename;
    return true;
}
