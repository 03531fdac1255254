// The sequencer tick and the chunk render over private state: what the audio callback and an
// offline render share.
#include "sequencer_rig.h"

#include "sequencer/sequencer.h"
#include "sequencer/song_live.h"
#include "sequencer/song_steps.h"
#include "shell/instrument.h"

#include <vora/factory_bank.h>
#include <vora/synth.h>
#include <vora/voice.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

TEST(SequencerRender, OutputDoesNotDependOnHowFramesAreCutIntoChunks) {
    Rig whole(true), uneven(true);
    for (Rig* rig : {&whole, &uneven}) {
        writeRolls(*rig);
        rig->master.countInBars = 1;
        rig->master.start(true); // count-in with its click, then the song
        rig->startPreview(80);   // over the count-in: the melody steps cut chunks too
    }
    const int frames = 48000 * 4;
    const std::vector<float> a = whole.render(frames);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> length(1, 511);
    const std::vector<float> b = uneven.render(frames, [&] { return length(random); });
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    double energy = 0;
    for (std::size_t i = 48000 * 2; i < a.size(); ++i) energy += a[i] * a[i];
    EXPECT_GT(energy, 1.0); // the song after the count-in is heard
    EXPECT_TRUE(whole.drumTransport.drumsStarted);
}

TEST(SequencerRender, APreviewIsHeardAloneAndTheTracksComeBackAfterIt) {
    Rig playing(true), quiet(true);
    writeRolls(playing);
    playing.drums = factoryDrums(0);
    playing.master.start(false);
    for (Rig* rig : {&playing, &quiet}) rig->startPreview(58);
    const std::vector<float> a = playing.render(previewFramesTotal);
    const std::vector<float> b = quiet.render(previewFramesTotal);
    // Only the preview engine (and a click, which neither has here) reaches the output.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    double energy = 0;
    for (float v : a) energy += v * v;
    EXPECT_GT(energy, 10.0);
    EXPECT_FALSE(playing.preview.playing());
    EXPECT_EQ(playing.preview.previewNoteNumber, -1);
    const std::vector<float> after = playing.render(48000);
    double tracks = 0;
    for (float v : after) tracks += v * v;
    EXPECT_GT(tracks, 1.0); // the song goes on where it was
}

TEST(SequencerTick, ThePreviewMelodyStepsEvery9000FramesAndReleasesItsLastNote) {
    Rig rig(false);
    rig.startPreview(0);
    std::vector<int> starts;
    int frame = 0;
    while (rig.preview.playing()) {
        const int before = rig.preview.previewIndex;
        const int count = sequencerTick(rig.sequencer, rig.instrument, 512);
        if (rig.preview.previewIndex != before) starts.push_back(frame);
        ASSERT_GE(count, 1);
        // No chunk reaches over a melody step.
        ASSERT_LE(frame % previewNoteFrames + count, previewNoteFrames);
        sequencerElapse(rig.sequencer, count);
        frame += count;
    }
    EXPECT_EQ(frame, previewFramesTotal);
    ASSERT_EQ(starts.size(), 8u);
    for (std::size_t k = 0; k < starts.size(); ++k)
        EXPECT_EQ(starts[k], static_cast<int>(k) * previewNoteFrames);
    int held = 0;
    for (int v = 0; v < 8; ++v) held += rig.previewEngine->voice(v).held;
    EXPECT_EQ(held, 0); // the eighth note was released one step before the end
}

TEST(SequencerTick, TheDrumsStepWithTheMasterAfterTheCountInAndStopWithIt) {
    Rig rig(false);
    rig.drums = factoryDrums(0);
    rig.master.countInBars = 1;
    rig.master.start(true);
    for (int tick = 0; tick < 192 + 30; ++tick) {
        rig.master.framesToEvent = 0;
        sequencerTick(rig.sequencer, rig.instrument, 512);
        if (tick < 192) { ASSERT_EQ(rig.drumTransport.drumDisplayTick, -1); }
    }
    EXPECT_EQ(rig.drumTransport.drumDisplayTick, 29);
    EXPECT_GT(rig.drumEngine.voices[0].amplitude, 0.0f); // the beat's kick on tick 0
    rig.master.stop([](int, int) {});
    sequencerTick(rig.sequencer, rig.instrument, 512);
    EXPECT_FALSE(rig.drumTransport.drumsStarted);
    EXPECT_EQ(rig.drumTransport.lastDrumTick, -1);
    EXPECT_EQ(rig.drumEngine.voices[0].amplitude, 0.0f);
}

TEST(SequencerRender, ANoteReachesItsEngineOnItsTicksExactFrame) {
    Rig rig(false);
    rig.master.notes[5][69] = {127, 20}; // tick 5 at 120 BPM: frame 2500
    rig.master.start(false);
    const std::vector<float> out = rig.render(4000, [] { return 512; });
    int first = -1;
    for (int i = 0; i < 4000 && first < 0; ++i)
        if (out[2 * i] != 0.0f || out[2 * i + 1] != 0.0f) first = i;
    EXPECT_GE(first, 2500);
    EXPECT_LE(first, 2502); // an oscillator starting at phase 0 may give a zero first sample
}

TEST(SequencerTick, CountInClicksOnEveryBeatThenTheExtraRollsStartWithTheMaster) {
    Rig rig(false);
    rig.master.countInBars = 2;
    rig.master.resizeBars(4);
    rig.extraRolls[0].resizeBars(1);
    rig.extraRolls[1].resizeBars(3);
    rig.master.start(true);
    int clicks = 0;
    for (int tick = 0; tick < 384; ++tick) {
        rig.master.framesToEvent = 0;
        sequencerTick(rig.sequencer, rig.instrument, 512);
        if (rig.click == clickLength) ++clicks;
        rig.click = 0;
        ASSERT_FALSE(rig.extraRolls[0].playing());
    }
    EXPECT_EQ(clicks, 8); // one per beat of two bars
    EXPECT_EQ(rig.master.playhead, 4 * 192 - 1);
    // Ten loops of the master: the 1-bar roll wraps four times per loop, the 3-bar roll at its own end.
    for (int tick = 0; tick < 10 * 4 * 192; ++tick) {
        rig.master.framesToEvent = 0;
        sequencerTick(rig.sequencer, rig.instrument, 512);
        ASSERT_EQ(rig.master.playhead, tick % (4 * 192));
        ASSERT_EQ(rig.extraRolls[0].playhead, tick % 192);
        ASSERT_EQ(rig.extraRolls[1].playhead, tick % (3 * 192));
        ASSERT_EQ(rig.click, 0);
    }
}

TEST(SequencerTick, StoppingTheMasterStopsTheExtraRollsAndReleasesTheirNotes) {
    Rig rig(false);
    rig.extraRolls[0].notes[0][50] = {100, 150};
    rig.master.start(false);
    rig.render(3000);
    ASSERT_GT(rig.engines[1]->activeVoices(), 0);
    rig.master.stop([](int, int) {});
    rig.render(48000); // long enough for the release to end
    EXPECT_FALSE(rig.extraRolls[0].playing());
    EXPECT_EQ(rig.engines[1]->activeVoices(), 0);
}

TEST(SequencerTick, AnAuditionHoldsTheTransportAndPlaysOnTheSelectedTrack) {
    Rig rig(false);
    rig.master.start(false);
    rig.audition.notes[0][72] = {100, 100};
    rig.audition.start(false);
    rig.auditionActive = true;
    rig.sequencer.selectedTrack = 2;
    rig.render(5000);
    EXPECT_EQ(rig.master.playhead, rig.master.ticks() - 1); // not one tick further
    EXPECT_EQ(rig.audition.playhead, 9);
    EXPECT_GT(rig.engines[2]->activeVoices(), 0);
    EXPECT_EQ(rig.engines[0]->activeVoices(), 0);
}

TEST(SequencerTick, ARecordedNoteStillHeldIsNotStruckAgainByTheRoll) {
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "key held" : "key released");
        Rig rig(false);
        std::array<int, 128> starts{};
        if (held) starts[60] = 12 + 1; // the key went down just before tick 12 and was written there
        rig.sequencer.heldRecording = &starts;
        rig.master.notes[12][60] = {100, 9};
        rig.master.start(true);
        rig.master.countInTicks = 0;
        for (int tick = 0; tick <= 12; ++tick) {
            rig.master.framesToEvent = 0;
            sequencerTick(rig.sequencer, rig.instrument, 512);
        }
        EXPECT_EQ(rig.engines[0]->activeVoices(), held ? 0 : 1);
    }
}
