// The grain generators and the phrase preview inside the sequencer tick: their notes start on
// their own frames, reach only the granular oscillators, and stop when their track cannot play them.
#include "sequencer_rig.h"

#include <vora/voice.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// A hybrid sound whose oscillator A is granular; B an analog saw when `withAnalog`.
vora::Preset granularSound(bool withAnalog) {
    vora::Preset sound;
    sound.hybrid = true;
    sound.osc[0].source = vora::OscSource::Granular;
    sound.osc[0].level = 0.8f;
    sound.osc[1].source = withAnalog ? vora::OscSource::Analog : vora::OscSource::Off;
    sound.osc[1].level = withAnalog ? 0.8f : 0.0f;
    // A near-instant attack makes each held note audible right after it starts.
    sound.amp.attack = 0.001f;
    return sound;
}

int heldGrainNote(const vora::Synth& engine) {
    // Scans only the first eight voices and only those on the generator's channel, returning the
    // first held note or -1.
    for (int v = 0; v < 8; ++v)
        if (engine.voice(v).held && engine.voice(v).channel == GrainGenerator::channel)
            return engine.voice(v).note;
    return -1;
}

TEST(GrainSequencer, AGeneratorStepsOnItsOwnFramesAndOnlyTheGranularOscillatorsAnswer) {
    Rig withAnalog(false), alone(false);
    for (Rig* rig : {&withAnalog, &alone}) {
        rig->engines[0]->setPreset(granularSound(rig == &withAnalog));
        rig->generators[0].enabled = 1;
        // Probability 100 makes every step play, so each of the five steps gives exactly one start
        // and one end.
        rig->generators[0].probability = 100;
    }
    // Default settings at 120 BPM: a step every 12000 frames, each note held for 8400.
    int frame = 0;
    std::vector<int> starts, ends;
    int previous = -1;
    while (frame < 5 * 12000) {
        // The tick returns how many frames may be rendered before the next event, at most 512, so
        // the state read right after it shows what that event did.
        const int count = sequencerTick(withAnalog.sequencer, withAnalog.instrument, 512);
        const int held = heldGrainNote(*withAnalog.engines[0]);
        if (held >= 0 && previous < 0) starts.push_back(frame);
        if (held < 0 && previous >= 0) ends.push_back(frame);
        previous = held;
        // Every event frame must fall on a chunk boundary and never strictly inside a chunk. These
        // are the step starts at multiples of 12000 and the note ends 8400 frames later.
        for (int event = 0; event < 6 * 12000; event += 12000)
            for (int at : {event, event + 8400})
                ASSERT_FALSE(at > frame && at < frame + count) << "a chunk ran over frame " << at;
        // Time advances by exactly the frames about to be rendered.
        sequencerElapse(withAnalog.sequencer, count);
        float chunk[2 * 512];
        withAnalog.instrument.renderChunk(chunk, count, ChunkMode{});
        frame += count;
    }
    EXPECT_EQ(starts, (std::vector<int>{0, 12000, 24000, 36000, 48000}));
    EXPECT_EQ(ends, (std::vector<int>{8400, 20400, 32400, 44400, 56400}));
    // One remembered step for each note that started.
    EXPECT_EQ(withAnalog.generators[0].written, 5u);

    // The analog oscillator ignores the generator's channel: both sounds render the same.
    Rig a(false), b(false);
    for (Rig* rig : {&a, &b}) {
        // Sound a carries an analog saw and sound b has none; every other setting matches.
        rig->engines[0]->setPreset(granularSound(rig == &a));
        rig->generators[0].enabled = 1;
    }
    const std::vector<float> x = a.render(48000);
    const std::vector<float> y = b.render(48000);
    double energy = 0;
    for (float v : x) energy += v * v;
    EXPECT_GT(energy, 1.0);
    // Byte-identical output means the saw never sounded on the generator's notes.
    EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(float)), 0);
}

TEST(GrainSequencer, AGeneratorStopsWhenItsTrackCannotPlayIt) {
    struct Case {
        const char* name;
        void (*change)(Rig&);
    } cases[] = {
        {"switched off", [](Rig& r) { r.generators[1].enabled = 0; }},
        {"a sound without grains", [](Rig& r) { r.engines[1]->setPreset(vora::qel::factoryPreset(3)); }},
        {"an audition",
         [](Rig& r) {
             r.audition.start(false);
             r.auditionActive = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(false);
        rig.engines[1]->setPreset(granularSound(false));
        rig.generators[1].enabled = 1;
        rig.generators[1].probability = 100;
        // 1000 frames are enough for the first note to start, since probability 100 plays the step
        // at frame 0.
        rig.render(1000);
        ASSERT_GE(rig.generators[1].note, 0);
        const int note = rig.generators[1].note;
        c.change(rig);
        rig.render(100);
        // After each change the generator drops both its note and its wait, and the engine no
        // longer holds that note on the grain channel.
        EXPECT_EQ(rig.generators[1].note, -1);
        EXPECT_EQ(rig.generators[1].until, 0);
        EXPECT_NE(heldGrainNote(*rig.engines[1]), note);
    }
}

TEST(GrainSequencer, GeneratorsAndThePhrasePreviewRenderTheSameWhateverTheChunks) {
    Rig whole(false), uneven(false);
    for (Rig* rig : {&whole, &uneven}) {
        for (int t = 0; t < 2; ++t) {
            rig->engines[static_cast<std::size_t>(t)]->setPreset(granularSound(true));
            rig->generators[static_cast<std::size_t>(t)].enabled = 1;
            // Different divisions and seeds on the two generators, together with a tempo of 133,
            // keep the event frames away from round chunk sizes.
            rig->generators[static_cast<std::size_t>(t)].division = t;
            rig->generators[static_cast<std::size_t>(t)].seed = 7 + t;
        }
        rig->engines[2]->setPreset(granularSound(false));
        rig->grainPreview.track = 2;
        rig->grainPreview.count = 3;
        // Preview steps hold note, velocity, ticks, gate ticks and the muted flag; the middle step
        // here is a rest.
        rig->grainPreview.steps[0] = {62, 100, 12, 9, false};
        rig->grainPreview.steps[1] = {-1, 0, 24, 12, false};
        rig->grainPreview.steps[2] = {69, 80, 6, 3, false};
        rig->master.bpm = 133;
    }
    const std::vector<float> a = whole.render(96000);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> length(1, 511);
    // A fixed seed keeps the uneven chunk lengths, from 1 to 511 frames, the same on every run.
    const std::vector<float> b = uneven.render(96000, [&] { return length(random); });
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    // Shows the generator actually stepped many times within the two seconds rendered.
    EXPECT_GT(whole.generators[0].written, 10u);
}

} // namespace
