/*
 * Tests loading WAV files from the Samples folder into the program's sound slots: wavetables and
 * grain sources for each track and oscillator, a noise source for each track, and one shared
 * sample layer. SetUp builds the demo granular bank and four fresh engines that all read it, and
 * clears every global a load writes, so each test starts with empty slots. Snapshot captures all
 * of that state, so a refused or failed load can be shown to have changed none of it. The render
 * helpers play middle C and measure single tones to show that a successful load is also heard.
 * loadAsset takes a name relative to Samples, an oscillator or special target, and a source type,
 * and reports through the global status string.
 */
#include "files/sound_assets.h"
#include "shell/app.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"
#include "support/fixtures.h"
#include "support/wave_bytes.h"

#include <vora/granular_bank.h>
#include <vora/wavetable_io.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace wave_bytes;

constexpr double twoPi = 6.283185307179586;
// Samples in one wavetable cycle. The factory tables and the test tables hold eight of these, so a
// full table is 4096 samples, which EachTrackAndOscillatorHasItsOwnSlot expects as sourceFrames.
constexpr unsigned cycle = 512;

// Truncates any earlier file, so a test can overwrite a fixture name. The bytes go out unchanged,
// as binary WAV data needs.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Eight 512-sample cycles of a full-scale square: nothing like the built-in table's sine.
std::vector<float> squareCycles() {
    std::vector<float> pcm(8 * cycle);
    // The first 256 samples of each cycle are +0.8 and the other 256 are -0.8. That gives odd
    // harmonics only, with the third at about a third of the fundamental.
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = i % cycle < cycle / 2 ? 0.8f : -0.8f;
    return pcm;
}

// The rate argument only sets the phase step. The rate stated in a file is set separately, by
// floatWave's own argument.
std::vector<float> sine(std::size_t frames, double hz, float amplitude, double rate = 48000) {
    std::vector<float> pcm(frames);
    for (std::size_t i = 0; i < frames; ++i)
        pcm[i] = amplitude * static_cast<float>(std::sin(twoPi * hz * static_cast<double>(i) / rate));
    return pcm;
}

// Amplitude of `hz` in a mono signal (Goertzel-style projection).
double toneLevel(const std::vector<float>& x, double hz) {
    double c = 0, s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        c += x[i] * std::cos(twoPi * hz * static_cast<double>(i) / 48000);
        s += x[i] * std::sin(twoPi * hz * static_cast<double>(i) / 48000);
    }
    // Projects onto a cosine and a sine at hz, assuming 48 kHz. For a sine of amplitude a over
    // whole cycles the combined sums reach a·N/2, so doubling and dividing by N returns a (0.5 for
    // a 0.5 sine).
    return 2 * std::hypot(c, s) / static_cast<double>(x.size());
}

double rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += static_cast<double>(v) * v;
    // A full-scale square gives 1; a sine of amplitude a gives a/√2.
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// Everything a load may change, to show that a failed one changed none of it.
struct Snapshot {
    unsigned count;
    // Length, rate and start in the shared pool for each of the bank's slots.
    std::array<unsigned, vora::GranularBank::slotCount> frames, rates, offsets;
    std::vector<float> pool;
    // The imported tables as raw bytes, so any change inside them shows up without a
    // field-by-field compare.
    std::vector<unsigned char> tables;
    // Compared by address, so a load that repoints a slot to another table differs even if the
    // contents match.
    std::array<const vora::Wavetable*, wavetableSlotCount> active;
    std::array<std::string, assetSlotCount> files, tableNames;
    vora::Preset track0, track1, track2;
    unsigned layerFrames, layerRate;
    bool layerEnabled;
    // The voice count of a held note. A load that locked the audio would have silenced track 0 and
    // dropped that voice.
    int voices;

    static Snapshot take() {
        Snapshot s;
        s.count = bank->count;
        s.frames = bank->frames;
        s.rates = bank->rates;
        s.offsets = bank->offsets;
        // Copies only the pool space of the first 13 slots: the shared sample, nine oscillator
        // slots and three noise slots.
        s.pool.assign(bank->samples.begin(), bank->samples.begin() + 13 * vora::GranularBank::capacity);
        const auto* raw = reinterpret_cast<const unsigned char*>(importedTables.data());
        s.tables.assign(raw, raw + sizeof importedTables);
        s.active = activeTables;
        s.files = activeFiles;
        s.tableNames = tableFiles;
        s.track0 = patch;
        s.track1 = extraPatches[0];
        s.track2 = extraPatches[1];
        s.layerFrames = sampleFrames;
        s.layerRate = sampleRate;
        s.layerEnabled = sampleEnabled;
        s.voices = synth->activeVoices();
        return s;
    }
    // A defaulted memberwise compare, used through EXPECT_TRUE because the struct has no printer.
    bool operator==(const Snapshot&) const = default;
};

class SoundAssetsTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The demo bank gives slot 0 its demo tone, which TheSoundChangesAfterALoad hears before
        // its granular load.
        ASSERT_TRUE(makeDemoBank());
        synth = std::make_unique<vora::Synth>(48000.0f);
        for (auto& engine : extraSynths) engine = std::make_unique<vora::Synth>(48000.0f);
        presetPreview = std::make_unique<vora::Synth>(48000.0f);
        // All four engines read the same bank, so a grain or noise load reaches whichever engine
        // plays it.
        for (vora::Synth* engine :
             {synth.get(), extraSynths[0].get(), extraSynths[1].get(), presetPreview.get()})
            engine->setGranularBank(bank.get());
        // These are globals, so whatever an earlier test loaded is cleared here.
        importedTables = {};
        activeTables.fill(nullptr);
        activeFiles.fill("");
        tableFiles.fill("");
        waveformDirty = false;
        selectedSynthTrack = 0;
        patch = vora::Preset{};
        extraPatches = {};
        sampleEnabled = false;
        sampleRate = 48000;
        status.clear();
        // Both factory subfolders exist, so names under them can be written and loaded.
        std::filesystem::create_directories("Samples/Factory-WT");
        std::filesystem::create_directories("Samples/Factory-Grain");
    }
    void TearDown() override {
        presetPreview.reset();
        for (auto& engine : extraSynths) engine.reset();
        synth.reset();
        TempDirTest::TearDown();
    }

    // A hybrid sound on track 0 whose only audible source is oscillator 0 playing `source`.
    void soloOscillator(vora::OscSource source) {
        patch.hybrid = true;
        patch.gain = 0.5f;
        patch.cutoff = 18000;
        patch.filterEnv = 0;
        patch.chorus = 0;
        // A near-instant attack and full sustain keep the level steady through the measured
        // window.
        patch.amp = {0.001f, 0.1f, 1.0f, 0.1f};
        patch.osc[0].source = source;
        patch.osc[0].level = 1;
        // With oscillators 1 and 2 silenced, any spectral change comes from oscillator 0's source
        // alone.
        patch.osc[1].level = patch.osc[2].level = 0;
        selectedSynthTrack = 0;
        // The edits only take effect after apply(), and the renders that follow rely on it.
        apply();
    }

    // Middle C on track 0 for 0.25 s; the first 0.1 s (attack and any table cross-fade) is cut.
    std::vector<float> playMiddleC() {
        // panic clears voices left by an earlier render, so each call starts from the same state.
        synth->panic();
        synth->noteOn(60, 1.0f, 0);
        // 12000 interleaved stereo frames is 0.25 s at 48 kHz.
        std::vector<float> stereo(2 * 12000);
        synth->render(stereo.data(), 12000);
        std::vector<float> left;
        // Keeps frames 4800 onward (after 0.1 s), left channel only, which sits at the even
        // indices.
        for (std::size_t i = 4800; i < 12000; ++i) left.push_back(stereo[2 * i]);
        synth->noteOff(60, 0);
        return left;
    }
};

TEST_F(SoundAssetsTest, NamesNeverLeaveTheSamplesFolder) {
    struct Case {
        std::string name;
        bool allowed;
    };
    // A name is allowed only as a plain file or one level under a factory folder. A leading ".."
    // is refused only when it is the whole component, and backslashes are refused. The last case
    // is 21 bytes with a NUL after "x.wav", so a check that stopped at the NUL would see an
    // allowed name.
    const Case cases[] = {
        {"pad.wav", true},
        {"Factory-WT/Sweep.wav", true},
        {"Factory-Grain/Rain.wav", true},
        {"..double-dot-name.wav", true},
        {"", false},
        {"Factory-WT/", false},
        {".", false},
        {"..", false},
        {"Factory-Grain/..", false},
        {"../outside.wav", false},
        {"Factory-WT/../../outside.wav", false},
        {"Factory-WT/Factory-Grain/x.wav", false},
        {"Other/x.wav", false},
        {"/tmp/outside.wav", false},
        {"..\\outside.wav", false},
        {"Factory-WT\\x.wav", false},
        {std::string("x.wav\0/../outside.wav", 21), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(assetNameAllowed(c.name), c.allowed);
    }

    // A refused name is not even looked up: no status, nothing loaded, although the file it
    // points at exists and is a good WAV.
    writeBytes("outside.wav", simpleWave(4096));
    // Taken after outside.wav is written, so the snapshot can differ only if one of the refused
    // loads ran.
    const Snapshot before = Snapshot::take();
    status = "UNCHANGED";
    for (const char* name : {"../outside.wav", "Factory-WT/../../outside.wav", "..\\outside.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(loadAsset(name, sharedAssetTarget, vora::OscSource::Off));
    }
    // An absolute path into the temporary folder is refused too, although it names the same good
    // file.
    EXPECT_FALSE(loadAsset(dir() + "/outside.wav", sharedAssetTarget, vora::OscSource::Off));
    EXPECT_EQ(status, "UNCHANGED");
    EXPECT_TRUE(Snapshot::take() == before);
}

TEST_F(SoundAssetsTest, FailuresReportTheirReasonAndChangeNothing) {
    // 43 bytes is one short of a 44-byte header.
    writeBytes("Samples/short.wav", Bytes(43, 'R'));
    Bytes huge = simpleWave(64);
    // A valid header padded with zeros to 9000000 bytes, past the 8 MiB (8388608-byte) limit.
    huge.resize(9000000, 0);
    writeBytes("Samples/huge.wav", huge);
    // A folder with a WAV name, so reading it as a file fails.
    std::filesystem::create_directories("Samples/folder.wav");
    // A valid fmt chunk followed by an empty data chunk, which is exactly the 44 bytes of a
    // header.
    Bytes headerOnly = riff({chunk("fmt ", fmtPayload({})), chunk("data", {})});
    ASSERT_EQ(headerOnly.size(), 44u);
    writeBytes("Samples/header-only.wav", headerOnly);
    // Decodes correctly but holds only zeros.
    writeBytes("Samples/silent.wav", floatWave(std::vector<float>(4096, 0.0f)));
    writeBytes("Samples/twelve-bit.wav",
               riff({chunk("fmt ", fmtPayload({.bits = 12})), chunk("data", Bytes(64, 1))}));

    const struct {
        const char* name;
        const char* status;
    } cases[] = {
        {"short.wav", "WAV REQUIRED - MAX 8 MIB"},     {"huge.wav", "WAV REQUIRED - MAX 8 MIB"},
        {"missing.wav", "WAV REQUIRED - MAX 8 MIB"},   {"folder.wav", "WAV REQUIRED - MAX 8 MIB"},
        {"header-only.wav", "INVALID_WAVE_LAYOUT"},    {"silent.wav", "SILENT_AUDIO"},
        {"twelve-bit.wav", "PCM_OR_FLOAT32_REQUIRED"},
    };
    // A held note on track 0 shows that the audio was never locked: the locked part starts by
    // silencing track 0.
    soloOscillator(vora::OscSource::Analog);
    synth->noteOn(60, 1.0f, 0);
    patch.osc[0].bank = 3; // edits not yet applied must survive too
    const Snapshot before = Snapshot::take();
    ASSERT_GT(before.voices, 0);
    for (const auto& c : cases) {
        // Each bad file is tried as a wavetable, as a granular source, on the noise target and as
        // the shared sample. Every path must give the same reason and leave the snapshot, held
        // voice included, untouched.
        for (const auto& [oscillator, type] : {std::pair{0, vora::OscSource::Wavetable},
                                               {1, vora::OscSource::Granular},
                                               {noiseAssetTarget, vora::OscSource::Off},
                                               {sharedAssetTarget, vora::OscSource::Off}}) {
            SCOPED_TRACE(std::string(c.name) + " for oscillator " + std::to_string(oscillator));
            status.clear();
            EXPECT_FALSE(loadAsset(c.name, oscillator, type));
            EXPECT_EQ(status, c.status);
            EXPECT_TRUE(Snapshot::take() == before);
        }
    }
}

TEST_F(SoundAssetsTest, EachTrackAndOscillatorHasItsOwnSlot) {
    writeBytes("Samples/Factory-WT/cycles.wav", floatWave(squareCycles()));
    writeBytes("Samples/grains.wav", floatWave(sine(3000, 440, 0.5f), 44100));
    // The swap happens with track 0 silenced, so no voice reads a slot while it changes.
    soloOscillator(vora::OscSource::Analog);
    synth->noteOn(60, 1.0f, 0);
    ASSERT_GT(synth->activeVoices(), 0);
    ASSERT_TRUE(loadAsset("grains.wav", 0, vora::OscSource::Granular));
    EXPECT_EQ(synth->activeVoices(), 0);
    for (int track = 0; track < 3; ++track) {
        selectedSynthTrack = track;
        for (int osc = 0; osc < 3; ++osc) {
            SCOPED_TRACE("track " + std::to_string(track) + " oscillator " + std::to_string(osc));
            // Oscillator slots run 1 to 9 in track order. For example, track 1 oscillator 2 is 1 +
            // 2 + 3 = 6, and track 2 oscillator 1 is 8.
            const auto slot = static_cast<unsigned>(1 + osc + 3 * track);
            ASSERT_TRUE(loadAsset("Factory-WT/cycles.wav", osc, vora::OscSource::Wavetable));
            EXPECT_EQ(status, "TABLE Factory-WT/cycles.wav");
            EXPECT_EQ(editorPatch().osc[osc].bank, slot);
            // Table slot n points at importedTables[n - 1], since slot 0 is never imported.
            EXPECT_EQ(activeTables[slot], &importedTables[slot - 1]);
            EXPECT_EQ(tableFiles[slot], "Factory-WT/cycles.wav");
            EXPECT_TRUE(vora::validWavetable(importedTables[slot - 1]));
            EXPECT_EQ(importedTables[slot - 1].sourceFrames, 4096u);

            ASSERT_TRUE(loadAsset("grains.wav", osc, vora::OscSource::Granular));
            EXPECT_EQ(status, "GRAINS grains.wav");
            EXPECT_EQ(editorPatch().osc[osc].bank, slot);
            EXPECT_EQ(activeFiles[slot], "grains.wav");
            // The bank's count covers every slot up to the one just filled.
            EXPECT_GE(bank->count, slot + 1);
            // Each slot starts at slot × capacity in the shared pool, so no two loads overlap.
            EXPECT_EQ(bank->offsets[slot], slot * vora::GranularBank::capacity);
            EXPECT_EQ(bank->frames[slot], 3000u);
            EXPECT_EQ(bank->rates[slot], 44100u);
            // Frame 7 equals a fresh sine's frame 7, so the 44.1 kHz samples are stored as read,
            // with their own rate kept alongside.
            EXPECT_FLOAT_EQ(bank->samples[bank->offsets[slot] + 7], sine(8, 440, 0.5f)[7]);
        }
        // Noise slots follow the nine oscillator slots: 10, 11 and 12 for tracks 0 to 2.
        const auto noise = static_cast<unsigned>(10 + track);
        ASSERT_TRUE(loadAsset("grains.wav", noiseAssetTarget, vora::OscSource::Off));
        EXPECT_EQ(status, "NOISE grains.wav");
        EXPECT_EQ(editorPatch().noiseBank, noise);
        EXPECT_EQ(editorPatch().noiseColor, 3u);
        EXPECT_EQ(activeFiles[noise], "grains.wav");
        EXPECT_EQ(bank->offsets[noise], noise * vora::GranularBank::capacity);
        EXPECT_EQ(bank->frames[noise], 3000u);
    }
    // Slot 0 of the tables is never imported; every engine has all nine imported tables.
    EXPECT_EQ(activeTables[0], nullptr);
    // 13 slots: the shared slot 0, nine oscillator slots and three noise slots.
    EXPECT_EQ(bank->count, 13u);
    // Each track's sound keeps the slots of its own loads.
    selectedSynthTrack = 2;
    // Track 0's oscillator 0 kept slot 1, and track 1's oscillator 2 kept slot 6, although later
    // loads ran for other tracks.
    EXPECT_EQ(patch.osc[0].bank, 1u);
    EXPECT_EQ(extraPatches[0].osc[2].bank, 6u);
}

TEST_F(SoundAssetsTest, OscillatorOutsideTheThreeOrAnotherSourceLoadsTheSharedSample) {
    writeBytes("Samples/shared.wav", floatWave(sine(5000, 220, 0.5f), 96000));
    const struct {
        int oscillator;
        vora::OscSource type;
    } cases[] = {{sharedAssetTarget, vora::OscSource::Off},
                 {0, vora::OscSource::Analog},
                 {2, vora::OscSource::Pluck},
                 {3, vora::OscSource::Wavetable},
                 {7, vora::OscSource::Granular}};
    // An oscillator index outside 0 to 2, or a source other than wavetable or granular, sends the
    // file to slot 0 and the sample layer. sampleEnabled is cleared first to show that the load
    // turns it on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oscillator);
        sampleEnabled = false;
        ASSERT_TRUE(loadAsset("shared.wav", c.oscillator, c.type));
        EXPECT_EQ(status, "SAMPLE shared.wav");
        EXPECT_EQ(activeFiles[0], "shared.wav");
        EXPECT_EQ(bank->frames[0], 5000u);
        EXPECT_EQ(bank->rates[0], 96000u);
        EXPECT_EQ(sampleFrames, 5000u);
        EXPECT_EQ(sampleRate, 96000u);
        EXPECT_TRUE(sampleEnabled);
        EXPECT_TRUE(waveformDirty);
        // The track's sound stays the default preset, because a shared sample changes no sound
        // setting.
        EXPECT_EQ(patch, vora::Preset{});
    }
}

TEST_F(SoundAssetsTest, NoiseIsMadeAudibleOnlyWhenTheSoundHadNone) {
    writeBytes("Samples/noise.wav", floatWave(sine(2000, 1000, 0.5f)));
    patch.noiseLevel = 0;
    // The sound starts at zero noise level, so the load gives it an audible level and envelope.
    ASSERT_TRUE(loadAsset("noise.wav", noiseAssetTarget, vora::OscSource::Off));
    EXPECT_FLOAT_EQ(patch.noiseLevel, 0.3f);
    EXPECT_FLOAT_EQ(patch.noiseEnvelope.sustain, 0.65f);

    patch.noiseLevel = 0.5f;
    patch.noiseEnvelope = {0.1f, 0.2f, 0.1f, 0.3f};
    // A sound that already had noise keeps its level and envelope exactly.
    ASSERT_TRUE(loadAsset("noise.wav", noiseAssetTarget, vora::OscSource::Off));
    EXPECT_FLOAT_EQ(patch.noiseLevel, 0.5f);
    EXPECT_EQ(patch.noiseEnvelope, (vora::ADSRSettings{0.1f, 0.2f, 0.1f, 0.3f}));
}

TEST_F(SoundAssetsTest, LongFilesKeepTheirStartAndLoudOnesAreHeldToFullScale) {
    std::vector<float> pcm(300000);
    // A ramp from -1 up to just under 1 every 1000 samples, 300000 samples long, which is more
    // than one slot holds.
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<float>(i % 1000) / 500 - 1;
    // Two samples past full scale, to show clamping rather than scaling: the rest of the ramp
    // stays as written.
    pcm[10] = 3.0f;
    pcm[11] = -16.0f;
    writeBytes("Samples/long.wav", floatWave(pcm));
    ASSERT_TRUE(loadAsset("long.wav", 1, vora::OscSource::Granular));
    const float* slot = bank->samples.data() + bank->offsets[2];
    // The file is cut to the slot's 262144 frames, and its start is kept.
    EXPECT_EQ(bank->frames[2], 262144u);
    EXPECT_FLOAT_EQ(slot[262143], pcm[262143]);
    EXPECT_EQ(slot[262144], 0.0f); // the next slot's space stays untouched
    EXPECT_EQ(slot[10], 1.0f);
    EXPECT_EQ(slot[11], -1.0f);
}

TEST_F(SoundAssetsTest, TheSoundChangesAfterALoad) {
    // Wavetable: the built-in frame 0 is a sine; the imported square brings a third harmonic.
    soloOscillator(vora::OscSource::Wavetable);
    // Middle C in Hz. The square's first overtone is at three times this.
    const double c4 = 261.6255653;
    const std::vector<float> before = playMiddleC();
    writeBytes("Samples/square.wav", floatWave(squareCycles()));
    ASSERT_TRUE(loadAsset("square.wav", 0, vora::OscSource::Wavetable));
    const std::vector<float> after = playMiddleC();
    // The sine table's third harmonic is under 2 % of its fundamental; the square's is well over a
    // quarter.
    EXPECT_LT(toneLevel(before, 3 * c4), 0.02 * toneLevel(before, c4));
    EXPECT_GT(toneLevel(after, 3 * c4), 0.25 * toneLevel(after, c4));

    // A table loaded for another track reaches track 0's engine too.
    selectedSynthTrack = 2;
    // A falling ramp over one cycle. Its harmonics fall as 1/n, so the second is half the first.
    writeBytes("Samples/saw.wav", floatWave([] {
                   std::vector<float> saw(cycle);
                   for (unsigned i = 0; i < cycle; ++i)
                       saw[i] = 0.9f * (1 - 2 * static_cast<float>(i) / cycle);
                   return saw;
               }()));
    ASSERT_TRUE(loadAsset("saw.wav", 1, vora::OscSource::Wavetable));
    // Track 2 oscillator 1 lands in slot 1 + 1 + 6 = 8.
    EXPECT_EQ(extraPatches[1].osc[1].bank, 8u);
    selectedSynthTrack = 0;
    // Points track 0 at slot 8 by hand, so it plays the table that was loaded for track 2.
    patch.osc[0].bank = 8;
    apply();
    const std::vector<float> saw = playMiddleC();
    EXPECT_NEAR(toneLevel(saw, 2 * c4) / toneLevel(saw, c4), 0.5, 0.05);

    // Granular: the demo tone of slot 0 gives way to the new grain source (a 1 kHz sine).
    soloOscillator(vora::OscSource::Granular);
    // The grain settings are the same for both renders, so only the grain source differs between
    // them.
    patch.osc[0].grainSize = 0.05f;
    patch.osc[0].grainDensity = 40;
    apply();
    writeBytes("Samples/tone.wav", floatWave(sine(48000, 1000, 0.7f)));
    const std::vector<float> demo = playMiddleC();
    ASSERT_TRUE(loadAsset("tone.wav", 0, vora::OscSource::Granular));
    const std::vector<float> tone = playMiddleC();
    // Before the load, 1 kHz is under 5 % of the signal's RMS; after it, the tone is over half.
    EXPECT_LT(toneLevel(demo, 1000), 0.05 * rms(demo));
    EXPECT_GT(toneLevel(tone, 1000), 0.5 * rms(tone));

    // Noise: a sound without noise gains an audible sample-noise source.
    soloOscillator(vora::OscSource::Off);
    const std::vector<float> quiet = playMiddleC();
    ASSERT_TRUE(loadAsset("tone.wav", noiseAssetTarget, vora::OscSource::Off));
    const std::vector<float> noisy = playMiddleC();
    // With every oscillator off and no noise, the sound is silent before the load.
    EXPECT_LT(rms(quiet), 1e-4);
    EXPECT_GT(toneLevel(noisy, 1000), 0.01);
}

// The files the build generates: each wavetable is eight zero-mean cycles that really change
// from frame to frame, each grain source a few seconds of finite sound within full scale, and
// every one of them loads in its role.
TEST_F(SoundAssetsTest, FactoryMaterialIsUsable) {
    // Copies the build's factory folder over the empty subfolders that SetUp made.
    const std::filesystem::path factory = ZANTO_FACTORY_SAMPLES;
    std::filesystem::copy(factory, "Samples",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    int tables = 0, grains = 0;
    for (const auto& entry : std::filesystem::directory_iterator("Samples/Factory-WT")) {
        const std::string name = "Factory-WT/" + entry.path().filename().string();
        SCOPED_TRACE(name);
        ++tables;
        std::vector<float> pcm;
        unsigned rate = 0;
        std::string error;
        std::string bytes = readTextFile("Samples/" + name);
        ASSERT_TRUE(vora::decodeWave(bytes, pcm, rate, error)) << error;
        // Exactly eight cycles of 512 samples.
        ASSERT_EQ(pcm.size(), 8u * cycle);
        std::vector<std::vector<double>> spectra;
        for (unsigned f = 0; f < 8; ++f) {
            const std::vector<float> frame(pcm.begin() + f * cycle, pcm.begin() + (f + 1) * cycle);
            double mean = 0;
            for (float v : frame) mean += v;
            EXPECT_NEAR(mean / cycle, 0.0, 1e-3) << "frame " << f;
            std::vector<double> spectrum;
            double norm = 0;
            // Harmonics 1 to 32 of the 93.75 Hz cycle (48000 / 512). They are normalised to unit
            // length, so only the shape of the spectrum counts, not its loudness.
            for (unsigned h = 1; h <= 32; ++h) {
                spectrum.push_back(toneLevel(frame, 48000.0 / cycle * h));
                norm += spectrum.back() * spectrum.back();
            }
            for (double& v : spectrum) v /= std::sqrt(norm);
            spectra.push_back(spectrum);
        }
        // Each neighbouring pair of frames must be more than 0.05 apart, as a Euclidean distance
        // between unit spectra.
        for (unsigned f = 0; f + 1 < 8; ++f) {
            double distance = 0;
            for (unsigned h = 0; h < 32; ++h) distance += std::pow(spectra[f + 1][h] - spectra[f][h], 2);
            EXPECT_GT(std::sqrt(distance), 0.05) << "frames " << f << " and " << f + 1 << " sound alike";
        }
        // Loads into oscillator 2 of the selected track, as a wavetable.
        EXPECT_TRUE(loadAsset(name, 2, vora::OscSource::Wavetable));
    }
    for (const auto& entry : std::filesystem::directory_iterator("Samples/Factory-Grain")) {
        const std::string name = "Factory-Grain/" + entry.path().filename().string();
        SCOPED_TRACE(name);
        ++grains;
        std::vector<float> pcm;
        unsigned rate = 0;
        std::string error;
        ASSERT_TRUE(vora::decodeWave(readTextFile("Samples/" + name), pcm, rate, error)) << error;
        // At least one second at 48 kHz, and no more than one slot holds.
        EXPECT_GE(pcm.size(), 48000u);
        EXPECT_LE(pcm.size(), vora::GranularBank::capacity);
        EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(),
                                [](float v) { return std::isfinite(v) && std::fabs(v) <= 1; }));
        EXPECT_GT(rms(pcm), 0.01);
        EXPECT_TRUE(loadAsset(name, 0, vora::OscSource::Granular));
        EXPECT_TRUE(loadAsset(name, noiseAssetTarget, vora::OscSource::Off));
    }
    // At least four of each kind must ship.
    EXPECT_GE(tables, 4);
    EXPECT_GE(grains, 4);
}

} // namespace
