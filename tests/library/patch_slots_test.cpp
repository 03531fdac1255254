// User sound slots on disk: what a save writes, what a recall brings back into which track, and
// that no failed step of a save leaves a slot different from before.
#include "files/sound_assets.h"
#include "library/assets_file.h"
#include "library/patch_slots.h"
#include "library/preset_paths.h"
#include "sequencer/grain_live.h"
#include "shell/app.h"
#include "shell/extra_fx.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"
#include "support/engine_fixture.h"
#include "support/wave_bytes.h"

#include <vora/factory_bank.h>
#include <vora/file_io.h>
#include <vora/noise.h>
#include <vora/preset.h>
#include <vora/preset_file.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Writes the float WAV bytes into the Samples folder that SetUp creates, replacing any earlier
// file of that name, so each test's material is exactly what it writes.
void writeWave(const std::string& name, const std::vector<float>& pcm) {
    const wave_bytes::Bytes bytes = wave_bytes::floatWave(pcm);
    std::ofstream out("Samples/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<float> cycles(int harmonic) {
    std::vector<float> pcm(8 * 512);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = 0.7f * std::sin(6.2831853f * static_cast<float>(harmonic * (i % 512)) / 512.0f);
    return pcm;
}

// Half a second at 48 kHz of reproducible noise from a linear congruential step on `seed`: the top
// 24 bits over 2^23 land in [0, 2), and subtracting 1 moves them into [-1, 1), so different seeds
// give different grain material.
std::vector<float> noiseBurst(unsigned seed) {
    std::vector<float> pcm(24000);
    for (float& v : pcm) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return pcm;
}

// A fresh engine over the live banks playing `sound`: the same sound and the same material give
// the same samples, whatever the live engines went through before.
std::vector<float> renderNote(const vora::Preset& sound) {
    vora::Synth engine(48000.0f);
    engine.setGranularBank(bank.get());
    installWavetableBanks(engine);
    // The recalled patch is compared against the sanitized saved one, so sanitizing here renders
    // the same preset values on both sides of a recall.
    engine.setPreset(vora::sanitize(sound));
    std::vector<float> out(2 * 24000);
    // These frames are rendered only to pass the ramp and are then overwritten by the note, so
    // only the note's own samples are returned.
    engine.render(out.data(), 1200); // past the preset ramp
    engine.noteOn(57, 0.9f, 0);
    engine.render(out.data(), 24000);
    return out;
}

// Each test starts from the same shared app state: track 0 selected, factory sounds in the master
// patch and both layer tracks, default tape and extra effects, the sample layer off at 0.3, an
// empty status, and a Samples folder for imported WAVs.
class PatchSlotsTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        selectedSynthTrack = 0;
        patch = vora::qel::factoryPreset(3);
        extraPatches = {vora::qel::factoryPreset(57), vora::qel::factoryPreset(64)};
        tape = TapeSettings{};
        extraFx = ExtraEffects{};
        sampleEnabled = false;
        sampleLevel = 0.3f;
        status.clear();
        std::filesystem::create_directories("Samples");
    }
    // Tests that select another track put the selection back here, so one test's selection does
    // not carry into the next.
    void TearDown() override {
        selectedSynthTrack = 0;
        EngineTest::TearDown();
    }
};

// Track 0 slot 0 is the bare name; a nonzero slot appends its 1-based number and a track above 0
// prefixes its 1-based number, so track 2 slot 31 becomes synth-3-preset-32.zanto. Track 0 slot 0
// is also the path presetPath(0) gives.
TEST(UserSoundPath, NamesEveryTracksSlots) {
    const struct {
        int track, slot;
        const char* path;
    } cases[] = {{0, 0, "preset.zanto"},
                 {0, 4, "preset-5.zanto"},
                 {1, 0, "synth-2-preset.zanto"},
                 {2, 31, "synth-3-preset-32.zanto"}};
    for (const auto& c : cases) EXPECT_EQ(userSoundPath(c.track, c.slot), c.path);
    EXPECT_EQ(userSoundPath(0, 0), presetPath(0));
}

// A save with no imported files still writes the asset list beside the preset: a versioned header,
// 13 lines of empty quoted pairs, then the grain effects line. Neither temporary file may remain
// after a successful save.
TEST_F(PatchSlotsTest, ASlotWithoutImportedFilesListsThirteenEmptyPairs) {
    ASSERT_TRUE(savePatchSlot("preset-3.zanto", -1));
    std::istringstream lines(readTextFile("preset-3.zanto.wavrefs"));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "ZANTO-ASSETS-3");
    for (int i = 0; i < 13; ++i) {
        std::getline(lines, line);
        EXPECT_EQ(line, "\"\" \"\"") << "slot line " << i;
    }
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("GRAIN-FX-1 ", 0), 0u);
    vora::Preset saved;
    std::string error;
    ASSERT_TRUE(vora::loadPreset("preset-3.zanto", saved, error)) << error;
    EXPECT_EQ(saved, vora::sanitize(patch));
    EXPECT_FALSE(fileExists("preset-3.zanto.tmp"));
    EXPECT_FALSE(fileExists("preset-3.zanto.wavrefs.tmp"));
}

// Saving must keep the imported wavetable and grain files with the sound, so that recalling it
// after other files were loaded into the same slots rebuilds sample-identical output.
TEST_F(PatchSlotsTest, ASoundWithImportedFilesSoundsTheSameAfterItsRecall) {
    writeWave("table.wav", cycles(3));
    writeWave("grains.wav", noiseBurst(5));
    writeWave("other.wav", cycles(1));
    writeWave("other-grains.wav", noiseBurst(9));
    patch = vora::Preset{};
    patch.hybrid = true;
    patch.osc[0].source = vora::OscSource::Wavetable;
    patch.osc[1].source = vora::OscSource::Granular;
    patch.osc[1].level = 0.5f;
    ASSERT_TRUE(loadAsset("table.wav", 0, vora::OscSource::Wavetable));
    ASSERT_TRUE(loadAsset("grains.wav", 1, vora::OscSource::Granular));
    tape.mix = 0.4f;
    extraFx.crusher = 0.25f;
    const vora::Preset saved = patch;
    const std::vector<float> before = renderNote(patch);
    ASSERT_TRUE(savePatchSlot("preset-7.zanto", 0));

    // Another sound, other material in the same slots, other master settings.
    ASSERT_TRUE(loadAsset("other.wav", 0, vora::OscSource::Wavetable));
    ASSERT_TRUE(loadAsset("other-grains.wav", 1, vora::OscSource::Granular));
    patch = vora::qel::factoryPreset(12);
    tape = TapeSettings{};
    extraFx = ExtraEffects{};
    // This proves the render depends on the loaded files; without it, an equal render after the
    // recall would not show that the saved files came back.
    ASSERT_NE(renderNote(saved), before);

    // The recall must restore the preset into both the editor patch and the live engine, the files
    // into their slots, and the master tape and extra effect settings.
    ASSERT_TRUE(loadPatchSlot("preset-7.zanto"));
    EXPECT_EQ(status, "PRESET LOADED");
    EXPECT_EQ(patch, vora::sanitize(saved));
    EXPECT_EQ(synth->preset(), vora::sanitize(saved));
    // Slot files are indexed as 3 × track + oscillator + 1, so track 0 oscillator A is 1 and
    // oscillator B is 2.
    EXPECT_EQ(tableFiles[1], "table.wav");
    EXPECT_EQ(activeFiles[2], "grains.wav");
    EXPECT_FLOAT_EQ(tape.mix, 0.4f);
    EXPECT_FLOAT_EQ(extraFx.crusher, 0.25f);
    const std::vector<float> after = renderNote(patch);
    ASSERT_EQ(after.size(), before.size());
    // Compared bit for bit rather than by float equality, so even a differing sign of zero fails.
    EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(float)), 0);
}

// A sound saved from track 1's oscillator B sits in bank 3 × 1 + 1 + 1 = 5; recalled into track 2
// it must move to 3 × 2 + 1 + 1 = 8, with the preset's bank index and the file moving together.
TEST_F(PatchSlotsTest, ARecallIntoTrackThreeMovesTheSoundsFilesIntoThatTracksSlots) {
    writeWave("bank5.wav", cycles(2));
    vora::Preset sound = vora::Preset{};
    sound.hybrid = true;
    sound.osc[1].source = vora::OscSource::Wavetable;
    sound.osc[1].level = 0.7f;
    sound.osc[1].bank = 5; // track 1's oscillator B, where it was saved from
    std::string error;
    ASSERT_TRUE(vora::savePreset("synth-3-preset-2.zanto", sound, error));
    SoundAssets assets;
    assets.tableFiles[5] = "bank5.wav";
    writeTextFile("synth-3-preset-2.zanto.wavrefs", writeAssets(assets));
    tape.mix = 0.7f;
    extraFx.tremolo = 0.5f;
    sampleEnabled = true;
    sampleLevel = 0.6f;

    // Track 2 is the second layer track, so its patch is extraPatches[1] and its engine
    // extraSynths[1].
    selectedSynthTrack = 2;
    ASSERT_TRUE(loadPatchSlot("synth-3-preset-2.zanto"));
    EXPECT_EQ(status, "PRESET LOADED");
    EXPECT_EQ(extraPatches[1].osc[1].bank, 8u); // 3 * 2 + 1 + 1
    EXPECT_EQ(extraSynths[1]->preset().osc[1].bank, 8u);
    EXPECT_EQ(tableFiles[8], "bank5.wav");
    // A non-null table shows the WAV was actually read, not only its name recorded.
    EXPECT_NE(activeTables[8], nullptr);
    // A layer track's recall leaves the master chain and the sample layer alone.
    EXPECT_FLOAT_EQ(tape.mix, 0.7f);
    EXPECT_FLOAT_EQ(extraFx.tremolo, 0.5f);
    EXPECT_TRUE(sampleEnabled);
    EXPECT_FLOAT_EQ(sampleLevel, 0.6f);
    // The master patch must still hold the fixture's factory sound 3.
    EXPECT_EQ(patch, vora::qel::factoryPreset(3));
}

// Missing grain files, including a name that climbs out of the folder, send the oscillator and the
// noise to bank 0 and silence the noise, while the load itself still succeeds.
TEST_F(PatchSlotsTest, MissingFilesFallBackToBankZeroAndOnlyTheStatusSaysSo) {
    vora::Preset sound = vora::Preset{};
    sound.hybrid = true;
    sound.osc[0].source = vora::OscSource::Granular;
    sound.osc[0].bank = 4;
    sound.noiseColor = vora::sampleNoise;
    sound.noiseBank = 11;
    sound.noiseLevel = 0.5f;
    std::string error;
    ASSERT_TRUE(vora::savePreset("preset-2.zanto", sound, error));
    SoundAssets assets;
    assets.grainFiles[4] = "gone.wav";
    assets.grainFiles[11] = "../outside.wav"; // never joined to a path
    assets.grainFiles[0] = "shared-gone.wav";
    writeTextFile("preset-2.zanto.wavrefs", writeAssets(assets));
    // The master track and a layer track must fall back the same way; only the status differs,
    // with the fallback wording on track 0 alone.
    for (int track : {0, 1}) {
        SCOPED_TRACE(track);
        selectedSynthTrack = track;
        ASSERT_TRUE(loadPatchSlot("preset-2.zanto"));
        EXPECT_EQ(status,
                  track == 0 ? "PRESET LOADED - WAV MISSING, USING FALLBACK" : "PRESET LOADED - WAV MISSING");
        const vora::Preset& loaded = editorPatch();
        EXPECT_EQ(loaded.osc[0].bank, 0u);
        EXPECT_EQ(loaded.noiseBank, 0u);
        EXPECT_EQ(loaded.noiseLevel, 0.0f);
    }
    // The recall must not switch the sample layer on.
    EXPECT_FALSE(sampleEnabled);
}

// A truncated preset and a slot with no file both fail with the same status and leave the patch
// and the tape mix as they were.
TEST_F(PatchSlotsTest, AnUnreadablePresetChangesNothing) {
    writeTextFile("preset-4.zanto", "QEL-VORA 15\n1 2\n");
    writeTextFile("preset-4.zanto.wavrefs", writeAssets(SoundAssets{}));
    tape.mix = 0.9f;
    const vora::Preset before = patch;
    for (const char* path : {"preset-4.zanto", "preset-9.zanto"}) {
        status.clear();
        EXPECT_FALSE(loadPatchSlot(path));
        EXPECT_EQ(status, "NO VALID ENGINE PRESET");
        EXPECT_EQ(patch, before);
        EXPECT_FLOAT_EQ(tape.mix, 0.9f);
    }
}

// One injected failure: the file step and the file it hits.
struct Fault {
    vora::FileStep step;
    const char* path; // the file the step works on
};
Fault armed{};
// The hook handed to setFileFault: it reports a failure only for the armed step on the armed path,
// so every other step of the save proceeds.
bool injected(vora::FileStep step, const std::string& path) {
    return step == armed.step && path == armed.path;
}

TEST_F(PatchSlotsTest, EveryFailedStepOfASaveLeavesTheSlotAsItWas) {
    using S = vora::FileStep;
    // Every open, write, flush and close of both temporary files plus both renames, so each point
    // where a save can stop is tried once.
    const Fault faults[] = {
        {S::Open, "preset-6.zanto.tmp"},          {S::Write, "preset-6.zanto.tmp"},
        {S::Flush, "preset-6.zanto.tmp"},         {S::Close, "preset-6.zanto.tmp"},
        {S::Open, "preset-6.zanto.wavrefs.tmp"},  {S::Write, "preset-6.zanto.wavrefs.tmp"},
        {S::Flush, "preset-6.zanto.wavrefs.tmp"}, {S::Close, "preset-6.zanto.wavrefs.tmp"},
        {S::Rename, "preset-6.zanto.wavrefs"},    {S::Rename, "preset-6.zanto"},
    };
    writeWave("old.wav", cycles(4));
    patch.hybrid = true;
    patch.osc[0].source = vora::OscSource::Wavetable;
    ASSERT_TRUE(loadAsset("old.wav", 0, vora::OscSource::Wavetable));
    // The slot's first contents, with old.wav in its assets, are what every failed save below must
    // leave in place.
    ASSERT_TRUE(savePatchSlot("preset-6.zanto", 0));
    const std::string oldPreset = readTextFile("preset-6.zanto");
    const std::string oldAssets = readTextFile("preset-6.zanto.wavrefs");

    // A different sound with different files, saved over the slot while one step fails.
    writeWave("new.wav", cycles(6));
    patch = vora::qel::factoryPreset(40);
    patch.hybrid = true;
    patch.osc[0].source = vora::OscSource::Wavetable;
    ASSERT_TRUE(loadAsset("new.wav", 0, vora::OscSource::Wavetable));
    tape.mix = 0.5f;
    for (const Fault& fault : faults) {
        SCOPED_TRACE(std::string(fault.path) + " step " + std::to_string(static_cast<int>(fault.step)));
        armed = fault;
        vora::setFileFault(injected);
        EXPECT_FALSE(savePatchSlot("preset-6.zanto", 0));
        // The hook is cleared before reading back, so the checks' own file reads are never failed.
        vora::setFileFault(nullptr);
        EXPECT_EQ(readTextFile("preset-6.zanto"), oldPreset);
        EXPECT_EQ(readTextFile("preset-6.zanto.wavrefs"), oldAssets);
        EXPECT_FALSE(fileExists("preset-6.zanto.tmp"));
        EXPECT_FALSE(fileExists("preset-6.zanto.wavrefs.tmp"));
    }
    // With no fault the same save succeeds and changes the asset file, so the equality checks
    // above could have caught a partial write.
    ASSERT_TRUE(savePatchSlot("preset-6.zanto", 0));
    EXPECT_NE(readTextFile("preset-6.zanto.wavrefs"), oldAssets);
}

// The generator's root, scale, division and seed are stored with the slot, but a recall switches
// it off and clears its sounding note to -1 instead of restoring enabled.
TEST_F(PatchSlotsTest, TheTracksGeneratorSettingsTravelWithItsSoundButItDoesNotStartPlaying) {
    selectedSynthTrack = 2;
    GrainGenerator& generator = grainGenerators[2];
    generator = GrainGenerator{};
    generator.root = 48;
    generator.scale = 3;
    generator.division = 0;
    generator.seed = 77;
    generator.enabled = 1;
    ASSERT_TRUE(savePatchSlot("synth-3-preset-4.zanto", -1));
    generator = GrainGenerator{};
    generator.enabled = 1;
    generator.note = 64; // sounding when the slot is recalled
    ASSERT_TRUE(loadPatchSlot("synth-3-preset-4.zanto"));
    EXPECT_EQ(generator.root, 48);
    EXPECT_EQ(generator.scale, 3);
    EXPECT_EQ(generator.division, 0);
    EXPECT_EQ(generator.seed, 77);
    EXPECT_EQ(generator.enabled, 0);
    EXPECT_EQ(generator.note, -1);
    // SetUp does not reset grainGenerators, so the test clears it for the tests after it.
    generator = GrainGenerator{};
}

// A missing name file yields the fallback, and so does a file whose first line is empty even when
// a later line has text.
TEST_F(PatchSlotsTest, StoredNamesReadTheFirstLine) {
    EXPECT_EQ(storedName("preset-2.zanto", "USER SOUND"), "USER SOUND");
    ASSERT_TRUE(writeStoredName("preset-2.zanto", "GLASS HORIZON"));
    EXPECT_EQ(storedName("preset-2.zanto", "USER SOUND"), "GLASS HORIZON");
    writeTextFile("preset-3.zanto.name", "\nSECOND LINE\n");
    EXPECT_EQ(storedName("preset-3.zanto", "USER SOUND"), "USER SOUND");
}

} // namespace
