// The song inside the sequencer tick and the chunk render: sounds that change on bar lines, stored
// patterns in place of the live rolls, the drums and every track through their strips, and the
// XY pad's gains and recording. What the audio callback and an offline render share.
#include "sequencer_rig.h"

#include <vora/preset.h>
#include <vora/voice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

constexpr int bar = songTicksPerBar;

void tick(Rig& rig) {
    rig.master.framesToEvent = 0;
    sequencerTick(rig.sequencer, rig.instrument, 512);
}

// A stored two-bar pattern in slot 1 of a track: one note at the start of each bar.
void storeTwoBarPattern(Rig& rig, int track) {
    PianoRoll& roll = rig.material->songRolls[static_cast<std::size_t>(track)][0];
    roll.resizeBars(2);
    roll.notes[0][64] = {100, 12};
    roll.notes[bar][67] = {100, 12};
    rig.material->songRollValid[static_cast<std::size_t>(track)][0] = true;
    rig.material->lengths[static_cast<std::size_t>(track)][0] = 2 * bar;
}

bool sounding(const vora::Synth& engine, int note) {
    for (int v = 0; v < 8; ++v)
        if (engine.voice(v).note == note && engine.voice(v).held) return true;
    return false;
}

TEST(SongSequencer, SoundsChangeAtBarStartsAndTheBaseSoundsComeBackAtTheEnd) {
    Rig rig(false);
    rig.arrangement.enabled = true;
    rig.arrangement.bars = 3;
    vora::Preset stored = vora::qel::factoryPreset(40);
    rig.material->songPresets[1][4] = stored;
    rig.material->songPresetValid[1][4] = true;
    rig.arrangement.clips[1][1] = 5;  // bar 1 of track 1: user sound 5
    rig.arrangement.clips[2][2] = 7;  // never read: falls back to the base sound
    rig.arrangement.clips[0][2] = -1; // bar 2 of track 0 is silent
    const vora::Preset base1 = rig.playback.songBase[1];
    rig.master.start(false);
    rig.master.countInTicks = 0;
    tick(rig);
    EXPECT_EQ(rig.playback.songTick, 0);
    EXPECT_EQ(rig.engines[1]->preset(), vora::sanitize(base1));
    for (int t = 1; t <= bar; ++t) tick(rig);
    EXPECT_EQ(rig.playback.songTick, bar);
    EXPECT_EQ(rig.engines[1]->preset(), vora::sanitize(stored));
    EXPECT_FALSE(rig.playback.songSilence[0]);
    for (int t = 0; t < bar; ++t) tick(rig);
    EXPECT_TRUE(rig.playback.songSilence[0]);
    EXPECT_EQ(rig.engines[1]->preset(), vora::sanitize(base1));
    EXPECT_EQ(rig.engines[2]->preset(), vora::sanitize(rig.playback.songBase[2]));
    for (int t = 0; t < bar; ++t) tick(rig);
    EXPECT_EQ(rig.playback.songTick, 0); // looped after three bars
    EXPECT_FALSE(rig.playback.songSilence[0]);

    for (int t = 0; t < bar; ++t) tick(rig); // into bar 1 again
    rig.master.stop([](int, int) {});
    tick(rig); // the stopped clock ends the song
    EXPECT_EQ(rig.playback.songTick, -1);
    EXPECT_EQ(rig.engines[1]->preset(), vora::sanitize(base1));
}

TEST(SongSequencer, StoredPatternsPlayInPlaceOfTheLiveRollsAndSilentBarsGateThem) {
    Rig rig(false);
    rig.arrangement.enabled = true;
    rig.arrangement.bars = 4;
    storeTwoBarPattern(rig, 0);
    rig.arrangement.patterns[0][0] = 1; // bars 0 and 1: the stored pattern
    rig.arrangement.clips[0][3] = -1;   // bar 3: silent; bar 2: the live roll
    rig.master.resizeBars(1);
    rig.master.notes[0][72] = {100, 6}; // the live roll's note on every bar start
    rig.master.start(false);
    rig.master.countInTicks = 0;
    const struct {
        int bar;
        int clipNote; // -1: none
        bool liveNote;
    } bars[] = {{0, 64, false}, {1, 67, false}, {2, -1, true}, {3, -1, false}, {0, 64, false}};
    for (const auto& expected : bars) {
        SCOPED_TRACE(expected.bar);
        tick(rig); // the bar's first tick
        EXPECT_EQ(rig.playback.songTick, expected.bar * bar);
        if (expected.clipNote >= 0) { EXPECT_TRUE(sounding(*rig.engines[0], expected.clipNote)); }
        EXPECT_EQ(sounding(*rig.engines[0], 72), expected.liveNote);
        for (int t = 1; t < bar; ++t) tick(rig);
        // Every clip note has ended by the bar's end: its hold ran out.
        EXPECT_FALSE(sounding(*rig.engines[0], 64));
        EXPECT_FALSE(sounding(*rig.engines[0], 67));
    }
}

TEST(SongSequencer, EveryTrackAndTheDrumsGoThroughTheirStrips) {
    struct Case {
        const char* name;
        int track;      // the only track that sounds
        TrackMix strip; // its strip
        float left, right;
    } cases[] = {
        {"synth 2 at unity", 1, {}, 1, 1},
        {"synth 2 panned right", 1, {1, 1, false, false}, 0, 1},
        {"synth 3 at half level, half left", 2, {0.5f, -0.5f, false, false}, 0.5f, 0.25f},
        {"drums muted", 3, {1, 0, true, false}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig plain(false), mixed(false);
        for (Rig* rig : {&plain, &mixed}) {
            if (c.track < 3) {
                rig->engines[static_cast<std::size_t>(c.track)]->noteOn(57, 0.9f, 0);
            } else {
                rig->drums = factoryDrums(0);
                rig->drumEngine.trigger(0, rig->drums, 1.0f);
            }
        }
        mixed.mixer.tracks[static_cast<std::size_t>(c.track)] = c.strip;
        const std::vector<float> a = plain.render(4000);
        const std::vector<float> b = mixed.render(4000);
        double energy = 0;
        for (std::size_t i = 0; i < a.size(); i += 2) {
            ASSERT_FLOAT_EQ(b[i], a[i] * c.left);
            ASSERT_FLOAT_EQ(b[i + 1], a[i + 1] * c.right);
            energy += a[i] * a[i];
        }
        EXPECT_GT(energy, 0.1);
        if (c.track == 3) {
            EXPECT_GT(mixed.drumEngine.voices[0].age, 0.05f); // muted drums still run
        }
    }
}

TEST(SongSequencer, ThePadsGainsGlideOver18MillisecondsAndScaleTheSources) {
    Rig rig(false);
    rig.mixer.xyEnabled = true;
    rig.mixer.xyX = -1;
    rig.mixer.xyY = -1; // all of synth 1
    rig.render(432);    // half the glide in one chunk
    EXPECT_FLOAT_EQ(rig.xyGains[0], 1.0f);
    EXPECT_FLOAT_EQ(rig.xyGains[1], 0.5f);
    EXPECT_FLOAT_EQ(rig.xyGains[3], 0.5f);
    rig.render(20 * 512);
    EXPECT_NEAR(rig.xyGains[1], 0.0f, 1e-6);
    EXPECT_NEAR(rig.xyGains[2], 0.0f, 1e-6);

    // At synth 2's corner synth 1's oscillators fall silent, and its sample layer with them.
    auto energyOfANote = [](Rig& r) {
        r.engines[0]->noteOn(60, 1.0f, 0);
        r.samples.start(60, 1.0f, 0, 48000);
        double energy = 0;
        for (float v : r.render(4000)) energy += v * v;
        return energy;
    };
    Rig open(false);
    open.instrument.sampleGain = 0.5f;
    const double full = energyOfANote(open);
    Rig closed(false);
    closed.instrument.sampleGain = 0.5f;
    closed.mixer.xyEnabled = true;
    closed.mixer.xyX = 1;
    closed.mixer.xyY = -1;
    closed.render(20 * 512);
    EXPECT_LT(energyOfANote(closed), full * 1e-6);
    EXPECT_GT(full, 1.0);

    // While the transport runs the gains step once per tick: one tick of 500 frames at 120 BPM.
    Rig playing(false);
    playing.mixer.xyEnabled = true;
    playing.mixer.xyX = 1;
    playing.mixer.xyY = 1;
    playing.master.start(false);
    playing.render(100);
    EXPECT_FLOAT_EQ(playing.xyGains[0], 1.0f - 500.0f / 864.0f);
    playing.render(100); // still inside the same tick
    EXPECT_FLOAT_EQ(playing.xyGains[0], 1.0f - 500.0f / 864.0f);
}

TEST(SongSequencer, RecordingThePadStoresEvenTicksUntilTheSongLoopsOrTheListIsFull) {
    Rig rig(false);
    rig.arrangement.enabled = true;
    rig.arrangement.bars = 1;
    rig.mixer.xyEnabled = true;
    rig.mixer.xyMotion.reserve(xyPointCapacity);
    rig.master.start(false);
    rig.master.countInTicks = 0;
    tick(rig);
    rig.playback.xyRecording = true;
    rig.playback.xyLastRecorded = 0;
    for (int t = 1; t < bar; ++t) {
        rig.mixer.xyX = static_cast<float>(t) / bar;
        tick(rig);
    }
    ASSERT_EQ(rig.mixer.xyMotion.size(), static_cast<std::size_t>(bar / 2 - 1)); // ticks 2, 4, ... 190
    EXPECT_EQ(rig.mixer.xyMotion.front().tick, 2);
    EXPECT_FLOAT_EQ(rig.mixer.xyMotion.back().x, 190.0f / bar);
    tick(rig); // the loop
    EXPECT_FALSE(rig.playback.xyRecording);
    EXPECT_EQ(rig.mixer.xyMotion.size(), static_cast<std::size_t>(bar / 2 - 1));

    // A list already at its capacity: recording ends and says so, nothing grows.
    rig.mixer.xyMotion.clear();
    for (std::size_t i = 0; i < xyPointCapacity; ++i)
        rig.mixer.xyMotion.push_back({static_cast<int>(1000 + i), 0, 0});
    rig.playback.xyRecording = true;
    rig.playback.xyLastRecorded = 0;
    tick(rig);
    tick(rig); // tick 2: a new point would be needed
    EXPECT_FALSE(rig.playback.xyRecording);
    EXPECT_TRUE(rig.playback.xyMotionFull);
    EXPECT_EQ(rig.mixer.xyMotion.size(), xyPointCapacity);
}

TEST(SongSequencer, ASongRendersTheSameWhateverTheChunks) {
    Rig whole(true), uneven(true);
    for (Rig* rig : {&whole, &uneven}) {
        writeRolls(*rig);
        storeTwoBarPattern(*rig, 2);
        rig->arrangement.enabled = true;
        rig->arrangement.bars = 3;
        rig->arrangement.patterns[2][1] = 1;
        rig->arrangement.patterns[1][2] = -1;
        rig->arrangement.clips[0][1] = 3;
        rig->material->songPresets[0][2] = vora::qel::factoryPreset(70);
        rig->material->songPresetValid[0][2] = true;
        rig->drums = factoryDrums(2);
        rig->mixer.tracks[3].pan = -0.4f;
        rig->mixer.xyEnabled = true;
        rig->mixer.xyMotion = {{0, -1, -1}, {300, 1, 0.5f}, {500, 0, 0}};
        rig->master.start(false);
    }
    const int frames = 48000 * 4;
    const std::vector<float> a = whole.render(frames);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> length(1, 511);
    const std::vector<float> b = uneven.render(frames, [&] { return length(random); });
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

// A sound change on a bar line glides over the engine's 15 ms ramp. A click would be a jump where
// something switches at once: at the bar line itself, or where the ramp ends and every value
// snaps to the new sound. There the largest step from one sample to the next stays within what the
// music does anyway: the old sound held across the bar line without the change, and the new sound
// once the ramp is over. (In between, both sounds' shapes blend, edges and all.)
TEST(SongSequencer, ASoundChangeOnABarLineDoesNotClick) {
    constexpr int rampFrames = 720;
    double worst = 0;
    for (int sound : {3, 40, 65, 84}) {
        SCOPED_TRACE(sound);
        Rig changing(false), steady(false);
        for (Rig* rig : {&changing, &steady}) {
            rig->engines[0]->setPreset(vora::qel::factoryPreset(20));
            rig->playback.songBase[0] = vora::qel::factoryPreset(20);
            rig->arrangement.enabled = true;
            rig->arrangement.bars = 2;
            rig->master.resizeBars(2);
            rig->master.notes[0][57] = {100, 2 * bar - 1}; // one note held across the bar line
            rig->master.start(false);
        }
        changing.arrangement.clips[0][1] = 1;
        changing.material->songPresets[0][0] = vora::qel::factoryPreset(sound);
        changing.material->songPresetValid[0][0] = true;
        const int barFrames = bar * 500; // 120 BPM: 500 frames per tick
        const std::vector<float> a = changing.render(barFrames + 4800);
        const std::vector<float> b = steady.render(barFrames + 4800);
        auto largestStep = [&](const std::vector<float>& out, int from, int to) {
            float largest = 0;
            for (int i = from; i < to; ++i)
                for (int c = 0; c < 2; ++c)
                    largest = std::max(largest, std::fabs(out[static_cast<std::size_t>(2 * i + c)] -
                                                          out[static_cast<std::size_t>(2 * (i - 1) + c)]));
            return largest;
        };
        const float switching =
            std::max(largestStep(a, barFrames - 8, barFrames + 24),
                     largestStep(a, barFrames + rampFrames - 12, barFrames + rampFrames + 12));
        const float music = std::max(largestStep(b, barFrames - 2400, barFrames + 4800),
                                     largestStep(a, barFrames + 2400, barFrames + 4800));
        EXPECT_LE(switching, music * 1.05f);
        worst = std::max(worst, static_cast<double>(switching / music));
    }
    std::printf("largest step where a bar-line sound change switches: %.3f of the music's own\n", worst);
}

} // namespace
