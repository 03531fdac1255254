// Every sound of the library, as a player meets it: previewed through the preview path of the
// audio callback, and loaded into a track and played. Each note must be heard, stay finite and
// below the output's clip level, and start without a click.
#include "library/preview_melody.h"
#include "library/sound_library.h"
#include "sequencer/sequencer.h"
#include "shell/instrument.h"
#include "shell/tracks.h"

#include <vora/granular_bank.h>
#include <vora/preset.h>
#include <vora/synth.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float clipLevel = 0.95f;
constexpr double audibleRms = 0.001; // -60 dBFS over a whole step: far above silence
// The sharpest corner of a note's first half millisecond against the sharpest of the rest of it.
// A click at the start is a corner the sound itself never makes again; measured, the library's
// starts stay below 0.94 of their bodies.
constexpr float cleanStart = 1.5f;
constexpr int startFrames = 24;
constexpr int loadedNoteFrames = 24000;

struct Stats {
    bool finite = true;
    float peak = 0;
    double quietestStep = 1e9; // RMS of the quietest melody step
    float onsetCorner = 0;     // the largest onset corner ratio of any step
};

// A click is a corner in the waveform: its second difference at a note's start towers over what
// the same note does once it sounds. The ratio compares the two.
void measureStep(const std::vector<float>& out, int first, int frames, Stats& stats) {
    double sum = 0;
    float onsetCorner = 0, bodyCorner = 1e-6f;
    for (int i = first; i < first + frames; ++i)
        for (int c = 0; c < 2; ++c) {
            const float v = out[static_cast<std::size_t>(2 * i + c)];
            if (!std::isfinite(v)) stats.finite = false;
            stats.peak = std::max(stats.peak, std::fabs(v));
            sum += static_cast<double>(v) * v;
            if (i < first + 2) continue;
            const float corner = std::fabs(v - 2 * out[static_cast<std::size_t>(2 * (i - 1) + c)] +
                                           out[static_cast<std::size_t>(2 * (i - 2) + c)]);
            if (i < first + startFrames)
                onsetCorner = std::max(onsetCorner, corner);
            else
                bodyCorner = std::max(bodyCorner, corner);
        }
    stats.quietestStep = std::min(stats.quietestStep, std::sqrt(sum / (2.0 * frames)));
    stats.onsetCorner = std::max(stats.onsetCorner, onsetCorner / bodyCorner);
}

// The preview as the callback plays it: the melody clock, the preview engine and its tape.
Stats preview(const vora::Preset& sound, const TapeSettings& effects) {
    PianoRoll stopped;
    PreviewMelody melody;
    TapeSettings tapeSettings = effects;
    TapeProcessor tape;
    vora::Synth engine(48000.0f);
    engine.setGranularBank(bank.get());
    engine.setPreset(sound);
    Sequencer sequencer;
    sequencer.master = &stopped;
    sequencer.preview = &melody;
    Instrument instrument;
    instrument.previewEngine = &engine;
    instrument.previewTape = &tape;
    instrument.previewTapeSettings = &tapeSettings;
    std::vector<float> out(2 * previewFramesTotal);
    melody.previewRemaining = previewFramesTotal;
    for (int done = 0; done < previewFramesTotal;)
        done += renderSequencedChunk(sequencer, instrument, out.data() + 2 * done, previewFramesTotal - done);
    Stats stats;
    // The first step starts while the sound is still ramping in from the engine's start sound,
    // which is not what is being judged here; the seven after it are.
    for (int step = 1; step < 8; ++step) measureStep(out, step * previewNoteFrames, previewNoteFrames, stats);
    return stats;
}

// Loaded into a track that has been idle: one middle C, then its release.
Stats loaded(const vora::Preset& sound) {
    vora::Synth engine(48000.0f);
    engine.setGranularBank(bank.get());
    std::vector<float> out(2 * loadedNoteFrames);
    engine.render(out.data(), 1024);
    engine.setPreset(sound);
    engine.render(out.data(), 1024); // the 15 ms ramp to the new sound
    engine.noteOn(60, 100 / 127.0f, 0);
    engine.render(out.data(), loadedNoteFrames);
    Stats stats;
    measureStep(out, 0, loadedNoteFrames, stats);
    return stats;
}

class LibraryAudio : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(makeDemoBank()); }
};

TEST_F(LibraryAudio, EveryEntryPreviewsAndLoadsAudiblyCleanlyAndBelowClipping) {
    int entries = 0;
    Stats worst;
    for (int category = 0; category < soundCategoryCount; ++category) {
        for (int index = 0; index < soundCategories[static_cast<std::size_t>(category)].count; ++index) {
            const std::string name = librarySoundName(category, index);
            SCOPED_TRACE(name);
            TapeSettings effects;
            const vora::Preset sound = librarySound(category, index, effects);
            for (const Stats& s : {preview(sound, effects), loaded(sound)}) {
                EXPECT_TRUE(s.finite);
                EXPECT_LT(s.peak, clipLevel);
                EXPECT_GT(s.quietestStep, audibleRms);
                EXPECT_LT(s.onsetCorner, cleanStart);
                worst.peak = std::max(worst.peak, s.peak);
                worst.quietestStep = std::min(worst.quietestStep, s.quietestStep);
                worst.onsetCorner = std::max(worst.onsetCorner, s.onsetCorner);
            }
            ++entries;
        }
    }
    EXPECT_EQ(entries, 122);
    std::printf("library: %d entries, loudest peak %.3f, quietest step RMS %.4f, sharpest start %.3f\n",
                entries, static_cast<double>(worst.peak), worst.quietestStep,
                static_cast<double>(worst.onsetCorner));
}

} // namespace
