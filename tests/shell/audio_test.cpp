// The audio callback called directly with a buffer, the way the output routes call it.
#include "library/patch_slots.h"
#include "library/preview_melody.h"
#include "library/sound_browser.h"
#include "sequencer/drum_file.h"
#include "sequencer/drums.h"
#include "sequencer/grain_live.h"
#include "sequencer/pattern_file.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/audio.h"
#include "shell/extra_fx.h"
#include "shell/midi.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"
#include "support/allocation_counter.h"
#include "support/lock_counter.h"
#include "support/fixtures.h"

#include <vora/factory_bank.h>
#include <vora/preset_file.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

namespace {

class AudioCallbackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(makeDemoBank());
        synth = std::make_unique<vora::Synth>(48000.0f);
        for (auto& engine : extraSynths) engine = std::make_unique<vora::Synth>(48000.0f);
        presetPreview = std::make_unique<vora::Synth>(48000.0f);
        for (vora::Synth* engine :
             {synth.get(), extraSynths[0].get(), extraSynths[1].get(), presetPreview.get()})
            engine->setGranularBank(bank.get());
        selectedSynthTrack = 0;
        resetSampleLayer();
        sampleEnabled = false;
        tape = TapeSettings{};
        extraFx = ExtraEffects{};
    }
    void TearDown() override {
        pianoRoll = PianoRoll{};
        extraRolls = {};
        clickFrames = 0;
        drumTransport = DrumTransport{};
        drumEngine.reset();
        drums = DrumPattern{};
        drumSamples = {};
        stopPresetPreview();
        synth.reset();
        for (auto& engine : extraSynths) engine.reset();
        presetPreview.reset();
        selectedSynthTrack = 0;
    }
    std::vector<std::int16_t> render(int frames) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2, 12345);
        audio(nullptr, reinterpret_cast<unsigned char*>(out.data()), frames * 4);
        return out;
    }
    void renderInto(std::vector<std::int16_t>& out) {
        audio(nullptr, reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size() * 2));
    }
};

TEST_F(AudioCallbackTest, SilenceInGivesExactSilenceOut) {
    for (std::int16_t v : render(1500)) ASSERT_EQ(v, 0);
    EXPECT_EQ(outputPeak.load(), 0u);
}

TEST_F(AudioCallbackTest, LongRequestsAreRenderedWholeAndStatisticsCountEveryCall) {
    const auto startsBefore = callbackStarts.load();
    const auto callsBefore = callbacks.load();
    synth->noteOn(60, 1.0f, 0);
    std::vector<std::int16_t> out = render(1300); // three chunks of at most 512 frames
    int silentTail = 0;
    for (std::size_t i = out.size() - 200; i < out.size(); ++i) silentTail += out[i] == 0;
    EXPECT_LT(silentTail, 20); // the last chunk was rendered too
    EXPECT_GT(outputPeak.load(), 0u);
    EXPECT_LE(outputPeak.load(), 950u);

    audio(nullptr, nullptr, 0); // an empty request still counts
    audio(nullptr, nullptr, 3);
    EXPECT_EQ(callbackStarts.load() - startsBefore, 3u);
    EXPECT_EQ(callbacks.load() - callsBefore, 3u);
}

TEST_F(AudioCallbackTest, ScopeHoldsEveryFourthFrameOfTheFirst512) {
    synth->noteOn(48, 1.0f, 0);
    render(256);
    std::vector<std::int16_t> out = render(1024);
    for (int j = 0; j < 128; ++j) {
        const int left = out[static_cast<std::size_t>(j) * 8];
        // int16 and scope truncate the same value with different scales.
        EXPECT_NEAR(scope[j].load() * 32.767, left, 33.0) << j;
    }
    const unsigned last = (scopeWrite + 2047) & 2047;
    EXPECT_NEAR(scopeRing[0][last] * 32767, out[out.size() - 2], 1.0);
}

// Replacing the sample pool frees the old one: engines still reading it would read freed memory
// (a crash, or a use after free under AddressSanitizer) as soon as their grains play.
TEST_F(AudioCallbackTest, EnginesPlayFromTheNewPoolAfterItIsReplaced) {
    for (int track = 0; track < 3; ++track) {
        engineFor(track)->setPreset(vora::qel::factoryPreset(80 + track));
        engineFor(track)->noteOn(57 + track, 1.0f, 0);
    }
    render(512);
    ASSERT_TRUE(makeDemoBank());
    int peak = 0;
    for (int block = 0; block < 10; ++block)
        for (std::int16_t v : render(512)) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 100);
}

TEST_F(AudioCallbackTest, OutputIsClippedBelowTheRails) {
    tape.mix = 0;
    extraFx.width = 40; // an absurd width drives the sum far past full scale
    vora::Preset loud = vora::qel::factoryPreset(3);
    loud.gain = 1;
    synth->setPreset(loud);
    for (int note = 40; note < 48; ++note) synth->noteOn(note, 1.0f, 0);
    extraSynths[0]->noteOn(60, 1.0f, 0);
    int peak = 0;
    for (int block = 0; block < 20; ++block)
        for (std::int16_t v : render(512)) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_EQ(peak, static_cast<int>(0.95f * 32767));
}

TEST_F(AudioCallbackTest, RenderingAllocatesNothingWithEveryFeatureActive) {
    sampleEnabled = true;
    tape.mix = 0.8f;
    tape.hiss = 0.5f;
    extraFx.crusher = 0.5f;
    extraFx.tremolo = 0.5f;
    extraFx.width = 1.5f;
    for (int track = 0; track < 3; ++track) {
        vora::Preset sound = vora::qel::factoryPreset(80 + track);
        sound.noiseLevel = 0.3f;
        sound.delayMix = 0.3f;
        sound.reverbMix = 0.3f;
        sound.arpEnabled = track == 2;
        engineFor(track)->setPreset(sound);
    }
    selectedSynthTrack = 1;
    render(64); // first-use work (tables, phases) happens outside the measured calls
    for (int note = 0; note < 8; ++note) {
        message(0x90, static_cast<unsigned>(48 + note), 100, patternChannel,
                nullptr); // track 0 and sample layer
        extraSynths[0]->noteOn(50 + note, 0.8f, 3);
        extraSynths[1]->noteOn(55 + note, 0.8f, 4);
    }
    // Patterns on all three tracks, recording after a one-bar count-in with its click.
    for (int track = 0; track < 3; ++track) {
        PianoRoll& roll = trackPattern(track);
        roll.resizeBars(track + 1);
        for (int step = 0; step < roll.ticks(); step += 6)
            roll.notes[static_cast<std::size_t>(step)][40 + track * 12 + step % 11] = {100, 5};
    }
    // A beat on the drums, two of its parts played from samples.
    drums = factoryDrums(1);
    for (int part : {0, 2}) drumSamples[static_cast<std::size_t>(part)].pcm.assign(20000, 0.3f);
    // The three generators at their shortest step: a sixteenth at 240 BPM.
    for (GrainGenerator& generator : grainGenerators) {
        generator.enabled = 1;
        generator.division = 0;
        generator.probability = 100;
    }
    pianoRoll.bpm = 240;
    startRecordingLocked();
    std::vector<std::int16_t> shortBlock(512 * 2), longBlock(700 * 2);
    AllocationCount allocations;
    for (int block = 0; block < 120; ++block) {
        renderInto(block % 2 ? shortBlock : longBlock);
        message(0x90, static_cast<unsigned>(70 + block % 5), 90, liveMidiChannel, nullptr); // recorded
        message(0x80, static_cast<unsigned>(70 + block % 5), 0, liveMidiChannel, nullptr);
    }
    EXPECT_EQ(allocations.count(), 0);
    EXPECT_EQ(pianoRoll.countInTicks, 0); // the count-in ran out and notes were recorded
    EXPECT_TRUE(extraRolls[1].playing());
    EXPECT_TRUE(drumTransport.drumsStarted);
    EXPECT_GT(grainGenerators[2].written, 10u);

    // A sound preview over the playing transport: its melody steps and its own tape path.
    soundCategory = 4;
    soundIndex = 2;
    startPresetPreview();
    AllocationCount previewAllocations;
    for (int block = 0; block < 120; ++block) renderInto(block % 2 ? shortBlock : longBlock);
    EXPECT_EQ(previewAllocations.count(), 0);
    EXPECT_TRUE(presetMelody.playing());
    EXPECT_GT(presetMelody.previewIndex, 3);
}

} // namespace

// A whole song: a sound change on every bar of all three tracks, stored patterns and drums, the
// strips, and the pad recorded while it plays. Its files are read before the transport starts;
// after that the callback allocates nothing.
class SongCallbackTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_TRUE(makeDemoBank());
        synth = std::make_unique<vora::Synth>(48000.0f);
        for (auto& engine : extraSynths) engine = std::make_unique<vora::Synth>(48000.0f);
        for (vora::Synth* engine : {synth.get(), extraSynths[0].get(), extraSynths[1].get()})
            engine->setGranularBank(bank.get());
    }
    void TearDown() override {
        lockPlayback();
        if (pianoRoll.playing()) toggleSharedTransportLocked();
        unlockPlayback();
        render(512); // the stopped clock ends the song
        pianoRoll = PianoRoll{};
        extraRolls = {};
        song = SongArrangement{};
        trackMixer = SongMixer{};
        xyGains = {1, 1, 1, 1};
        drums = DrumPattern{};
        drumSamples = {};
        drumEngine.reset();
        drumTransport = DrumTransport{};
        clickFrames = 0;
        grainGenerators = {};
        stopPresetPreview();
        resetSampleLayer();
        sampleEnabled = false;
        tape = TapeSettings{};
        extraFx = ExtraEffects{};
        patch = vora::Preset{};
        extraPatches = {vora::Preset{}, vora::Preset{}};
        selectedSynthTrack = 0;
        synth.reset();
        for (auto& engine : extraSynths) engine.reset();
        presetPreview.reset();
        TempDirTest::TearDown();
    }
    static void render(int frames) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
        audio(nullptr, reinterpret_cast<unsigned char*>(out.data()), frames * 4);
    }
    // Two user sounds per track, each a factory sound made the track's own by `adjust`, a two-bar
    // pattern in every track's song slot 1 and a drum pattern in drum slot 1.
    static void storeSongMaterial(const std::function<void(vora::Preset&, int track, int slot)>& adjust) {
        for (int track = 0; track < 3; ++track) {
            for (int slot = 0; slot < 2; ++slot) {
                vora::Preset sound = vora::qel::factoryPreset(60 + 9 * track + 7 * slot);
                adjust(sound, track, slot);
                std::string error;
                ASSERT_TRUE(vora::savePreset(userSoundPath(track, slot), sound, error));
            }
            PianoRoll stored;
            stored.resizeBars(2);
            for (int tick = 0; tick < stored.ticks(); tick += 24)
                stored.notes[static_cast<std::size_t>(tick)][48 + track * 7 + tick % 12] = {100, 20};
            ASSERT_TRUE(writePattern(stored, songPatternPath(track, 1)));
        }
        ASSERT_TRUE(writeDrumFile("drums-1.zanto", factoryDrums(3), DrumFileNames{}));
    }
    // 64 bars in which every track changes between its two sounds on every bar and plays the stored
    // pattern on every other; the drums' cell of each bar from `drumCell`; the pad on, one strip
    // panned and one lowered.
    static void arrangeSong(const std::function<int(int bar)>& drumCell) {
        song.enabled = true;
        song.bars = 64;
        for (int b = 0; b < 64; ++b) {
            for (int track = 0; track < 3; ++track) {
                song.clips[static_cast<std::size_t>(track)][static_cast<std::size_t>(b)] = 1 + b % 2;
                song.patterns[static_cast<std::size_t>(track)][static_cast<std::size_t>(b)] = b % 2 == 0 ? 1 : 0;
            }
            song.patterns[3][static_cast<std::size_t>(b)] = drumCell(b);
        }
        trackMixer.xyEnabled = true;
        trackMixer.tracks[1].pan = 0.5f;
        trackMixer.tracks[3].level = 0.8f;
    }
};

TEST_F(SongCallbackTest, ASongWithSoundChangesOnEveryBarAndXYRecordingAllocatesNothing) {
    ASSERT_NO_FATAL_FAILURE(storeSongMaterial([](vora::Preset& sound, int, int) { sound.delayMix = 0.2f; }));
    arrangeSong([](int bar) { return bar % 4 == 3 ? -1 : 1; });
    prepareSong();
    pianoRoll.bpm = 240;
    lockPlayback();
    toggleSharedTransportLocked();
    unlockPlayback();
    render(2048);
    ASSERT_GE(songTick, 0);
    toggleXYRecording();
    ASSERT_TRUE(xyRecording);
    std::vector<std::int16_t> shortBlock(512 * 2), longBlock(700 * 2);
    AllocationCount allocations;
    for (int block = 0; block < 300; ++block) {
        auto& out = block % 2 ? shortBlock : longBlock;
        audio(nullptr, reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size() * 2));
        updateXYMix(std::sin(block * 0.1f), std::cos(block * 0.07f));
    }
    EXPECT_EQ(allocations.count(), 0);
    EXPECT_GT(songTick, 3 * 192); // several bars, each with its sound changes
    EXPECT_GT(trackMixer.xyMotion.size(), 200u);
}

// Everything the program can have running at once: a recording count-in with its click, then a
// song that changes all three tracks' sounds on every bar and plays stored patterns and drums
// beside the live ones (with samples), the strips, the pad recorded while it moves, the three
// generators on granular sounds, the sample layer, tape and the extra effects, live MIDI recorded,
// and at last the sound preview's melody over all of it. Every call of the callback, in blocks
// longer and shorter than a chunk, allocates nothing and takes no lock: the caller holds the
// audio lock around it, the callback itself none.
TEST_F(SongCallbackTest, EveryFeatureAtOnceAllocatesNothingAndTakesNoLock) {
    const auto granular = [](vora::Preset sound) {
        sound.hybrid = true;
        sound.osc[0].source = vora::OscSource::Granular;
        sound.delayMix = 0.2f;
        sound.reverbMix = 0.2f;
        sound.noiseLevel = 0.2f;
        return sound;
    };
    ASSERT_NO_FATAL_FAILURE(storeSongMaterial([&](vora::Preset& sound, int track, int slot) {
        sound = granular(sound);
        sound.arpEnabled = track == 2 && slot == 1;
    }));
    for (int track = 0; track < 3; ++track) {
        // The live rolls of one, two and three bars under the song's base cells.
        PianoRoll& roll = trackPattern(track);
        roll.resizeBars(track + 1);
        for (int step = 0; step < roll.ticks(); step += 6)
            roll.notes[static_cast<std::size_t>(step)][40 + track * 12 + step % 11] = {100, 5};
    }
    // The base sounds the song returns to are granular too, so the generators play in every bar.
    patch = granular(vora::qel::factoryPreset(80));
    extraPatches = {granular(vora::qel::factoryPreset(81)), granular(vora::qel::factoryPreset(82))};
    synth->setPreset(patch);
    extraSynths[0]->setPreset(extraPatches[0]);
    extraSynths[1]->setPreset(extraPatches[1]);
    drums = factoryDrums(1);
    for (int part : {0, 2}) drumSamples[static_cast<std::size_t>(part)].pcm.assign(20000, 0.3f);
    // Stored drums, live drums with their samples, and a silent bar.
    arrangeSong([](int bar) { return bar % 4 == 3 ? -1 : bar % 2; });
    for (GrainGenerator& generator : grainGenerators) {
        generator.enabled = 1;
        generator.division = 0;
        generator.probability = 100;
    }
    resetSampleLayer();
    sampleEnabled = true;
    ASSERT_GT(sharedSample().frames, 0u);
    tape.mix = 0.8f;
    tape.hiss = 0.5f;
    extraFx.crusher = 0.5f;
    extraFx.tremolo = 0.5f;
    extraFx.width = 1.5f;
    presetPreview = std::make_unique<vora::Synth>(48000.0f);
    presetPreview->setGranularBank(bank.get());
    selectedSynthTrack = 1;
    render(64); // first-use work (tables, phases) happens outside the measured calls

    long allocations = 0;
    long locks = 0;
    std::vector<std::int16_t> shortBlock(512 * 2), longBlock(700 * 2);
    int block = 0;
    const auto play = [&](int blocks) {
        for (int end = block + blocks; block < end; ++block) {
            auto& out = block % 2 ? shortBlock : longBlock;
            {
                const AllocationCount allocated;
                const LockCount locked;
                audio(nullptr, reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size() * 2));
                allocations += allocated.count();
                locks += locked.count();
            }
            // Live MIDI between the calls, written into the roll being recorded.
            message(0x90, static_cast<unsigned>(70 + block % 5), 90, liveMidiChannel, nullptr);
            message(0x80, static_cast<unsigned>(70 + block % 5), 0, liveMidiChannel, nullptr);
            updateXYMix(std::sin(block * 0.1f), std::cos(block * 0.07f));
        }
    };
    if (LockCount::available()) {
        // The counter sees the kind of lock the callback must not take.
        std::mutex probe;
        const LockCount locked;
        probe.lock();
        probe.unlock();
        EXPECT_EQ(locked.count(), 1);
    }

    // Recording after a one-bar count-in: the click, then the song from its first bar.
    prepareSong();
    pianoRoll.bpm = 240;
    lockPlayback();
    startRecordingLocked();
    unlockPlayback();
    play(100); // the one-bar count-in at 240 BPM is 48000 frames
    EXPECT_EQ(pianoRoll.countInTicks, 0);
    ASSERT_GE(songTick, 0);
    toggleXYRecording();
    ASSERT_TRUE(xyRecording);
    play(200);
    // The preview's melody over the song, the recording and the pad's take.
    soundCategory = 4;
    soundIndex = 2;
    startPresetPreview();
    ASSERT_TRUE(presetMelody.playing());
    play(100);

    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
    // Each feature was really on: the song went over several bars, the pad recorded, the
    // generators walked, the drums and the extra rolls ran, the preview stepped.
    EXPECT_GT(songTick, 3 * 192);
    EXPECT_TRUE(xyRecording);
    EXPECT_GT(trackMixer.xyMotion.size(), 200u);
    for (const GrainGenerator& generator : grainGenerators) EXPECT_GT(generator.written, 10u);
    EXPECT_TRUE(drumTransport.drumsStarted);
    EXPECT_TRUE(extraRolls[1].playing());
    EXPECT_GT(presetMelody.previewIndex, 3);
    EXPECT_TRUE(pianoRoll.recording);
}

TEST_F(AudioCallbackTest, EveryTrackIsHeardWhicheverTrackIsSelected) {
    for (int track = 0; track < 3; ++track) {
        SCOPED_TRACE(track);
        for (int t = 0; t < 3; ++t) engineFor(t)->panic();
        selectedSynthTrack = (track + 1) % 3; // another track is the one being edited
        engineFor(track)->noteOn(60, 1.0f, 0);
        int loud = 0;
        for (std::int16_t v : render(4800)) loud = std::max(loud, std::abs(static_cast<int>(v)));
        EXPECT_GT(loud, 300);
    }
}

TEST_F(AudioCallbackTest, ATickFallingInsideARequestStartsItsNoteOnItsOwnFrame) {
    // Tick 3 at 120 BPM is frame 1500, inside the third 512-frame block of the request. A note
    // started at a block boundary instead would sound from frame 1024 or 1536.
    pianoRoll.notes[3][69] = {127, 9};
    lockPlayback();
    toggleSharedTransportLocked();
    unlockPlayback();
    const std::vector<std::int16_t> out = render(2048);
    std::size_t first = 0;
    while (first < out.size() && out[first] == 0) ++first;
    // The first few frames of the attack may still round to 16-bit silence.
    EXPECT_GE(first / 2, 1500u);
    EXPECT_LT(first / 2, 1516u);
}
