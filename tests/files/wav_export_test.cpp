// The WAV export: a song exported is the song the audio callback plays, sample for sample; the
// file's length, header, clipping and fade; the numbered names; and that a failed or cancelled
// export leaves nothing behind and the live playback undisturbed.
#include "files/wav_export.h"

#include "library/patch_slots.h"
#include "sequencer/drums.h"
#include "sequencer/grain_live.h"
#include "sequencer/pattern_file.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/extra_fx.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"
#include "support/fixtures.h"
#include "support/wave_bytes.h"

#include <vora/factory_bank.h>
#include <vora/file_io.h>
#include <vora/preset_file.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Frames rendered after the last bar, so that held notes and effects can ring out: two seconds at
// 48 kHz.
constexpr std::int64_t tailFrames = 96000;
constexpr int rail = 31128; // 0.95 x 32767, truncated

struct Wav {
    std::string header;
    std::vector<std::int16_t> samples; // left, right, ...
    // Two interleaved 16-bit samples make one frame.
    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
};

Wav readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav wav;
    // The first 44 bytes are the header. The loop's bound drops an odd trailing byte.
    wav.header = bytes.substr(0, 44);
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
        wav.samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                        static_cast<unsigned char>(bytes[at + 1]) << 8));
    return wav;
}

std::string expectedHeader(std::int64_t frames) {
    using namespace wave_bytes;
    // A data chunk of frames × 4 bytes (two channels of two bytes each). The RIFF size is that
    // plus 36, which is the 44-byte header less the 8 bytes of the RIFF tag and size.
    Bytes b = riff({chunk("fmt ", fmtPayload({.channels = 2})),
                    chunkHeader("data", static_cast<std::uint32_t>(frames * 4))});
    setRiffSize(b, static_cast<std::uint32_t>(frames * 4 + 36));
    return {b.begin(), b.end()};
}

std::vector<std::string> exportFolder() {
    std::vector<std::string> names;
    // A missing folder reads as empty, so a test can compare before and after without creating it.
    if (!std::filesystem::is_directory("Exports")) return names;
    for (const auto& entry : std::filesystem::directory_iterator("Exports"))
        names.push_back(entry.path().filename().string());
    // Sorted because directory order is unspecified, so equal folders give equal lists.
    std::sort(names.begin(), names.end());
    return names;
}

// The audio callback from where the transport is now, in device buffers of uneven sizes.
std::vector<std::int16_t> play(std::int64_t frames) {
    // Uneven sizes, most of them not powers of two, repeat in turn. A render that depended on
    // buffer boundaries would then differ from the export.
    const int sizes[] = {512, 333, 1024, 97, 2048};
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
    for (std::int64_t done = 0, k = 0; done < frames; ++k) {
        const int count = static_cast<int>(std::min<std::int64_t>(sizes[k % 5], frames - done));
        // Four bytes a frame; the callback writes straight into the output at frame done.
        audio(nullptr, reinterpret_cast<unsigned char*>(out.data() + 2 * done), count * 4);
        done += count;
    }
    return out;
}

// Oscillator 0 is granular, so a grain generator on a track with this sound counts as audible
// material.
vora::Preset granularSound() {
    vora::Preset sound;
    sound.hybrid = true;
    sound.gain = 0.4f;
    sound.osc[0].source = vora::OscSource::Granular;
    sound.osc[0].level = 0.7f;
    sound.osc[1].source = vora::OscSource::Analog;
    sound.osc[1].level = 0.3f;
    sound.reverbMix = 0.3f;
    return sound;
}

void putNote(PianoRoll& roll, int tick, int pitch, int velocity, int length) {
    roll.notes[static_cast<std::size_t>(tick)][static_cast<std::size_t>(pitch)] = {
        static_cast<std::uint8_t>(velocity), static_cast<std::uint16_t>(length)};
}

class WavExport : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Reset both before and after each test, as these globals persist between tests.
        resetProgram();
    }
    void TearDown() override {
        resetProgram();
        TempDirTest::TearDown();
    }

    // Every global the export reads or playback changes, as a fresh start leaves it.
    static void resetProgram() {
        // Clears any fault that a failed test left in place.
        vora::setFileFault(nullptr);
        pianoRoll = PianoRoll{};
        extraRolls = {};
        clickFrames = 0;
        exportBars = 4;
        exportGrains = true;
        drums = DrumPattern{};
        drumSamples = {};
        drumEngine.reset();
        drumTransport = DrumTransport{};
        song = SongArrangement{};
        trackMixer = SongMixer{};
        songPlayback = SongPlayback{};
        xyGains = {1, 1, 1, 1};
        grainGenerators = {};
        resetSampleLayer();
        sampleEnabled = false;
        sampleLevel = 0.3f;
        tape = TapeSettings{};
        extraFx = ExtraEffects{};
        tapeProcessor = TapeProcessor{};
        extraProcessor = ExtraProcessor{};
        patch = vora::Preset{};
        extraPatches = {vora::Preset{}, vora::Preset{}};
        // Drops the engines, so each test makes its own.
        synth.reset();
        for (auto& engine : extraSynths) engine.reset();
        status.clear();
    }

    // A one-note pattern on track 0, `bars` export bars long.
    static void oneNote(int bpm, int bars) {
        pianoRoll.bpm = bpm;
        putNote(pianoRoll, 0, 60, 100, 24);
        exportBars = bars;
    }

    // Four bars at 180 BPM (333 1/3 frames a tick) that use everything the mix has: three tracks
    // with rolls of 2, 1 and 3 bars, sounds changing every bar from user slots, a stored pattern
    // in place of track 1's roll in bar 2, drums with a sampled kick and a silent bar, the pad
    // following a recorded motion through panned strips, a grain generator on track 2, the sample
    // layer under track 0, tape and the extra effects. The engines are new, as the export's are.
    static void buildSong() {
        ASSERT_TRUE(makeDemoBank());
        patch = vora::qel::factoryPreset(20);
        extraPatches = {vora::qel::factoryPreset(37), granularSound()};
        const std::array<const vora::Preset*, 3> sounds = {&patch, &extraPatches[0], &extraPatches[1]};
        for (int t = 0; t < 3; ++t) {
            for (int slot = 0; slot < 2; ++slot) {
                // Two variants for each track: slot 0 darker and dry, slot 1 brighter with delay,
                // so a sound change between bars is audible.
                vora::Preset variant = *sounds[static_cast<std::size_t>(t)];
                variant.cutoff *= slot == 0 ? 0.6f : 1.2f;
                variant.delayMix = slot == 0 ? 0.0f : 0.3f;
                std::string error;
                ASSERT_TRUE(vora::savePreset(userSoundPath(t, slot), variant, error)) << error;
            }
            // Clip (b + t) % 3 for each bar: track 0 gets 0,1,2,0, track 1 gets 1,2,0,1, and track
            // 2 gets 2,0,1,2.
            for (std::size_t b = 0; b < 4; ++b) song.clips[static_cast<std::size_t>(t)][b] = (b + t) % 3;
        }
        PianoRoll stored;
        for (int chord : {0, 3, 7}) putNote(stored, 24, 55 + chord, 90, 60);
        ASSERT_TRUE(writePattern(stored, songPatternPath(1, 1)));
        song.patterns[1][2] = 1;
        song.patterns[3][3] = -1;
        song.bars = 4;

        pianoRoll.bpm = 180;
        pianoRoll.resizeBars(2);
        for (int tick = 0; tick < 2 * 192; tick += 24) putNote(pianoRoll, tick, 48 + tick % 19, 100, 20);
        for (int tick = 6; tick < 192; tick += 48) putNote(extraRolls[0], tick, 62 + tick % 5, 110, 30);
        extraRolls[1].resizeBars(3);
        for (int tick = 0; tick < 3 * 192; tick += 96) putNote(extraRolls[1], tick, 67, 80, 40);

        drums = factoryDrums(2);
        DrumSample& kick = drumSamples[static_cast<std::size_t>(partIndex(DrumPart::Kick))];
        kick.rate = 44100;
        // A 6000-sample decaying sine, stored at 44.1 kHz rather than the output's rate.
        for (int i = 0; i < 6000; ++i)
            kick.pcm.push_back(0.8f * std::exp(-i / 900.0f) * std::sin(0.02f * static_cast<float>(i)));

        trackMixer.xyEnabled = true;
        // A pad point every 30 ticks across the whole song, as (tick, x, y).
        for (int tick = 0; tick < song.ticks(); tick += 30)
            trackMixer.xyMotion.push_back({tick, std::sin(tick * 0.02f), std::cos(tick * 0.013f)});
        for (std::size_t t = 0; t < 4; ++t) {
            trackMixer.tracks[t].pan = -0.6f + 0.4f * static_cast<float>(t);
            trackMixer.tracks[t].level = 0.7f + 0.1f * static_cast<float>(t);
        }
        // Starts the live pad gains at the targets for position -1, before the first tick of the
        // motion.
        xyGains = xyTargets(trackMixer, trackMixer.positionAt(-1));

        // Division 0, probability 90 and a fixed seed 7 make the generator's choices repeatable,
        // which a sample-for-sample comparison needs.
        GrainGenerator& generator = grainGenerators[2];
        generator.enabled = 1;
        generator.division = 0;
        generator.probability = 90;
        generator.seed = 7;

        sampleEnabled = true;
        sampleLevel = 0.4f;
        tape.mix = 0.5f;
        tape.hiss = 0.1f;
        extraFx.tremolo = 0.3f;
        extraFx.crusher = 0.2f;

        // Builds the live engines the way the export builds its own, so playback starts from the
        // engine state the render starts from.
        const ExportSource source = liveExportSource();
        synth = makeRenderEngine(source, patch);
        for (std::size_t k = 0; k < 2; ++k) extraSynths[k] = makeRenderEngine(source, extraPatches[k]);
    }

    // START on the SONG page.
    static void startSong() {
        song.enabled = true;
        prepareSong();
        toggleSharedTransportLocked();
    }
};

TEST_F(WavExport, ASongExportedIsTheSongPlayedSampleForSample) {
    buildSong();
    // Rendered before the transport starts. The match that follows therefore also needs the export
    // to leave the live engines and transport as it found them.
    ASSERT_EQ(renderExport("song.wav", true), ExportResult::Saved);
    startSong();
    // One bar is 11520000 / bpm frames: 64000 at 180 BPM, so 256000 for four bars.
    const std::int64_t songFrames = 4 * 11520000 / 180;
    const std::vector<std::int16_t> played = play(songFrames);

    const Wav exported = readWav("song.wav");
    // The file holds the song followed by the tail. Only the song's frames are compared with the
    // live run.
    ASSERT_EQ(exported.frames(), songFrames + tailFrames);
    // The song must be loud, so that a match cannot be two silences.
    ASSERT_GT(*std::max_element(played.begin(), played.end()), 3000);
    std::int64_t firstDifference = -1;
    // Stops at the first differing sample and reports its frame.
    for (std::int64_t i = 0; i < songFrames * 2 && firstDifference < 0; ++i)
        if (exported.samples[static_cast<std::size_t>(i)] != played[static_cast<std::size_t>(i)])
            firstDifference = i / 2;
    EXPECT_EQ(firstDifference, -1) << "of " << songFrames << " frames";
}

TEST_F(WavExport, LiveTransportGoesOnWhereItWas) {
    // Plays 70000 frames, which is inside the second bar at 64000 a bar, then 50000 more.
    constexpr std::int64_t before = 70000, after = 50000;
    std::vector<std::int16_t> runs[2];
    // Run 0 plays straight through, and run 1 exports between the two parts. Both must come out
    // identical sample for sample.
    for (int withExport = 0; withExport < 2; ++withExport) {
        resetProgram();
        buildSong();
        startSong();
        runs[withExport] = play(before);
        if (withExport) {
            exportRoll(false, 0);
            EXPECT_EQ(status, "SAVED Exports/Pattern-1-1.wav");
        }
        const std::vector<std::int16_t> rest = play(after);
        runs[withExport].insert(runs[withExport].end(), rest.begin(), rest.end());
    }
    EXPECT_TRUE(runs[0] == runs[1]);
}

TEST_F(WavExport, LengthHeaderAndFadeFollowTheTempoAndTheBars) {
    struct Case {
        const char* name;
        int bpm;
        int songBars; // 0: a pattern export of the 4 export bars
        std::int64_t patternFrames;
    };
    // Pattern frames are 4 bars × 11520000 / bpm: 384000 at 120 BPM and 368640 at 125. The song
    // case is 3 bars at 120, which gives 288000.
    const Case cases[] = {
        {"120 BPM", 120, 0, 384000},
        {"125 BPM", 125, 0, 368640},
        {"a song of 3 bars", 120, 3, 288000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProgram();
        // A fresh folder for each case, so number 1 is always the one claimed.
        std::filesystem::remove_all("Exports");
        oneNote(c.bpm, 4);
        song.bars = std::max(c.songBars, 1);
        exportRoll(c.songBars > 0, 0);
        const std::string path = c.songBars > 0 ? "Exports/Song-1.wav" : "Exports/Pattern-1-1.wav";
        ASSERT_EQ(status, "SAVED " + path);
        EXPECT_FALSE(song.enabled); // a song export leaves the switch as it was
        const Wav wav = readWav(path);
        const std::int64_t frames = c.patternFrames + tailFrames;
        EXPECT_EQ(wav.header, expectedHeader(frames));
        ASSERT_EQ(wav.frames(), frames);
        // Sample 1000 is frame 500, inside the note.
        EXPECT_NE(wav.samples[1000], 0); // the note sounds
        // The last frame is zero on both channels: the fade ends in silence.
        EXPECT_EQ(wav.samples[wav.samples.size() - 2], 0);
        EXPECT_EQ(wav.samples.back(), 0);
    }
}

TEST_F(WavExport, AtTheEndEveryNoteIsReleasedAndNothingStartsAgain) {
    // A note held across the loop's end on every track, and a generator: the tail lets them all
    // go, and the loop's first tick, due where the tail begins, never comes.
    oneNote(240, 1);
    // 400 ticks runs past the 192-tick bar, so the note is still held when the loop ends.
    pianoRoll.notes[0][60].length = 400;
    for (PianoRoll& roll : extraRolls) putNote(roll, 0, 67, 100, 400);
    extraPatches[1] = granularSound();
    grainGenerators[2].enabled = 1;
    grainGenerators[2].probability = 100;
    ASSERT_EQ(renderExport("end.wav", false), ExportResult::Saved);
    const Wav wav = readWav("end.wav");
    // One bar at 240 BPM is 48000 frames.
    const std::int64_t end = 11520000 / 240;
    ASSERT_EQ(wav.frames(), end + tailFrames);
    const auto sounds = [&](std::int64_t from, std::int64_t to) {
        return std::any_of(wav.samples.begin() + 2 * from, wav.samples.begin() + 2 * to,
                           [](std::int16_t s) { return s != 0; });
    };
    // Still sounding just before the end, so the later silence comes from the release and not from
    // the notes ending early.
    EXPECT_TRUE(sounds(end - 100, end));
    EXPECT_FALSE(sounds(end + tailFrames - 24000, end + tailFrames)); // the last half second
}

TEST_F(WavExport, OutputBeyondTheOutputLimitIsClippedThenTruncated) {
    oneNote(240, 1);
    pianoRoll.notes[0][60].length = 150;
    // A full-scale square at eight times the layer's level.
    std::vector<float> square(48000);
    // Flips sign every 40 samples: a full-scale square with a period of 80.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 40) % 2 ? 1.0f : -1.0f;
    ExportSource source = liveExportSource();
    source.sample = {square.data(), static_cast<unsigned>(square.size())};
    // Eight times full scale goes far past the rail, so both extremes clip.
    source.sampleGain = 8;
    ASSERT_EQ(renderExport("loud.wav", false, {}, source), ExportResult::Saved);
    const Wav wav = readWav("loud.wav");
    // The peaks land exactly on +rail and -rail, so the clip level is the same on both signs.
    EXPECT_EQ(*std::max_element(wav.samples.begin(), wav.samples.end()), rail);
    EXPECT_EQ(*std::min_element(wav.samples.begin(), wav.samples.end()), -rail);
}

TEST_F(WavExport, OnlyASongOrSomethingThatSoundsIsRendered) {
    struct Case {
        const char* name;
        void (*scene)();
        bool renders;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"drum hits with the drums off",
         [] {
             drums = factoryDrums(0);
             drums.enabled = false;
         },
         false},
        {"drum hits", [] { drums = factoryDrums(0); }, true},
        {"a note of track 2", [] { putNote(extraRolls[1], 5, 60, 100, 9); }, true},
        {"a generator on a granular sound",
         [] {
             extraPatches[0] = granularSound();
             grainGenerators[1].enabled = 1;
         },
         true},
        {"the same without EXPORT GRAIN GEN",
         [] {
             extraPatches[0] = granularSound();
             grainGenerators[1].enabled = 1;
             exportGrains = false;
         },
         false},
        {"a generator on a sound without granular oscillator", [] { grainGenerators[0].enabled = 1; }, false},
        {"an empty song", [] { song.enabled = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProgram();
        c.scene();
        // An enabled song counts as material even with nothing in it; every other case needs
        // something audible.
        EXPECT_EQ(exportHasMaterial(liveExportSource(), false), c.renders);
    }
    resetProgram();
    // With nothing to render, the export stops before it creates the Exports folder.
    exportRoll(false, 0);
    EXPECT_EQ(status, "NO PATTERN NOTES OR ACTIVE GRANULAR SOURCE");
    EXPECT_FALSE(std::filesystem::exists("Exports"));
}

TEST_F(WavExport, NamesAreClaimedInOrderUpToTheLimit) {
    struct Case {
        const char* name;
        void (*scene)();
        bool fullSong;
        const char* status;
    };
    const Case cases[] = {
        {"song 1 taken",
         [] {
             ::mkdir("Exports", 0755);
             // An empty file is enough to take a name.
             writeTextFile("Exports/Song-1.wav", "");
         },
         true, "SAVED Exports/Song-2.wav"},
        {"slot 1 numbers all taken",
         [] {
             ::mkdir("Exports", 0755);
             // Numbers 1 to 999 are all taken, and the export gives up rather than claiming 1000.
             for (int n = 1; n <= 999; ++n)
                 writeTextFile("Exports/Pattern-1-" + std::to_string(n) + ".wav", "");
         },
         false, "EXPORT NAME LIMIT"},
        {"no folder possible", [] { writeTextFile("Exports", ""); }, false, "EXPORT OPEN FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("Exports");
        c.scene();
        const std::vector<std::string> before = exportFolder();
        oneNote(240, 1);
        exportRoll(c.fullSong, 0);
        EXPECT_EQ(status, c.status);
        std::vector<std::string> after = exportFolder();
        // A saved export adds exactly one name. It is removed here, so what remains must equal the
        // folder as it was before.
        if (std::string(c.status).starts_with("SAVED")) {
            const std::string name = std::string(c.status).substr(std::string("SAVED Exports/").size());
            std::erase(after, name);
        }
        EXPECT_EQ(after, before);
    }
}

TEST_F(WavExport, AnotherProgramReadsTheFileAsWritten) {
    // sox (Debian's package, installed by the test command) stands for "any audio program".
    oneNote(120, 4);
    exportRoll(false, 0);
    ASSERT_EQ(status, "SAVED Exports/Pattern-1-1.wav");
    const auto soxi = [](const char* option) {
        ProcessOptions options;
        options.args = {option, "Exports/Pattern-1-1.wav"};
        // Runs soxi on the file; the first line of its output holds the answer.
        const ProcessResult result = runProcess("/usr/bin/soxi", options);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out.substr(0, result.out.find('\n'));
    };
    EXPECT_EQ(soxi("-t"), "wav");
    EXPECT_EQ(soxi("-r"), "48000");
    EXPECT_EQ(soxi("-c"), "2");
    EXPECT_EQ(soxi("-b"), "16");
    EXPECT_EQ(soxi("-e"), "Signed Integer PCM");
    // -s reports samples per channel: 384000 + 96000 = 480000.
    EXPECT_EQ(soxi("-s"), std::to_string(384000 + tailFrames));
}

TEST_F(WavExport, ASongExportPlaysTheDrumsAsStartOnTheSongPageDoes) {
    // START on the SONG page switches the drums on; the song's export must not leave them out.
    std::string files[2];
    for (int enabled = 0; enabled < 2; ++enabled) {
        resetProgram();
        drums = factoryDrums(0);
        // Drums off in the first run and on in the second.
        drums.enabled = enabled;
        song.bars = 1;
        const std::string path = "song" + std::to_string(enabled) + ".wav";
        ASSERT_EQ(renderExport(path, true), ExportResult::Saved);
        // The song export puts the switch back afterwards.
        EXPECT_EQ(drums.enabled, enabled != 0);
        files[enabled] = readTextFile(path);
    }
    const Wav wav = readWav("song0.wav");
    EXPECT_GT(*std::max_element(wav.samples.begin(), wav.samples.end()), 3000);
    // The files are byte-identical, because the song export plays the drums in both runs.
    EXPECT_TRUE(files[0] == files[1]);
}

TEST_F(WavExport, AFailedWriteLeavesNoFileAndSaysSo) {
    // Steps of the file layer; a write counts its calls, so a write failing after the first
    // megabyte of a streamed render is among them.
    static vora::FileStep failing;
    static int writesBeforeFault;
    struct Case {
        vora::FileStep step;
        int writesBefore;
    };
    for (const Case c : {Case{vora::FileStep::Open, 0}, Case{vora::FileStep::Write, 0},
                         Case{vora::FileStep::Write, 4}, Case{vora::FileStep::Flush, 0},
                         Case{vora::FileStep::Close, 0}, Case{vora::FileStep::Rename, 0}}) {
        // Traces as step × 10 + the number of writes before the fault.
        SCOPED_TRACE(static_cast<int>(c.step) * 10 + c.writesBefore);
        failing = c.step;
        writesBeforeFault = c.writesBefore;
        vora::setFileFault([](vora::FileStep at, const std::string&) {
            if (at != failing) return false;
            // Other steps fail on their first call. A write fails after writesBeforeFault
            // successful writes, so the case with 4 fails the fifth write, and the count then goes
            // negative and never matches again.
            return at != vora::FileStep::Write || writesBeforeFault-- == 0;
        });
        oneNote(120, 4);
        exportRoll(false, 0);
        vora::setFileFault(nullptr);
        EXPECT_EQ(status, "WAV EXPORT FAILED");
        // Neither the final name nor any temporary file is left in Exports.
        EXPECT_EQ(exportFolder(), std::vector<std::string>{});
    }
}

TEST_F(WavExport, ACancelLeavesNoFileAndSaysSo) {
    oneNote(120, 4);
    std::vector<std::int64_t> seen;
    // The callback gets frames done and the total; returning false cancels, here once 100000
    // frames are done.
    exportRoll(false, 0, [&](std::int64_t done, std::int64_t total) {
        EXPECT_EQ(total, 384000 + tailFrames);
        seen.push_back(done);
        return done < 100000;
    });
    EXPECT_EQ(status, "EXPORT CANCELLED");
    EXPECT_EQ(exportFolder(), std::vector<std::string>{});
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The last report is the first one at or past 100000 and less than 512 beyond it, so the
    // render stops within 512 frames of the point where it was asked to.
    EXPECT_GE(seen.back(), 100000);
    EXPECT_LT(seen.back(), 100000 + 512);
}

} // namespace
