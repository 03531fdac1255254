// Browser entries decoded into patterns, and the audition that plays one on the selected track.
#include "sequencer/pattern_audition.h"
#include "sequencer/pattern_file.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

// Shared state for both tests: the main synth, every extra synth engine at 48000, and three files
// that the browser entries below must tell apart.
class PatternAuditionTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        synth = std::make_unique<vora::Synth>(48000.0f);
        for (auto& engine : extraSynths) engine = std::make_unique<vora::Synth>(48000.0f);
        // Entries starting with "Saved/" are looked up in this folder, as the decode cases show:
        // "Saved/RIFF.zanto" finds the pattern written just below.
        mkdir("Patterns", 0755);
        PianoRoll saved;
        saved.bpm = 90;
        saved.resizeBars(2);
        // One note at row 12, pitch 64; the decode test looks for pitch 64 in any row to prove
        // this file was the one read.
        saved.notes[12][64] = {99, 30};
        ASSERT_TRUE(writePattern(saved, "Patterns/RIFF.zanto"));
        PianoRoll slot;
        slot.notes[0][40] = {50, 3};
        // Slot index 2 is what the browser lists as "Slot 3.zanto", which the decode test expects
        // to carry pitch 40.
        ASSERT_TRUE(writePattern(slot, patternPath(2)));
        // A file with the pattern extension but outside Patterns, so "Saved/../secret.zanto" has
        // something to reach and must still be refused.
        writeTextFile("secret.zanto", "not a pattern anyway");
    }
    void TearDown() override {
        // The audition flags, the selected track and the engines are shared globals, so they go
        // back to their defaults before the next test.
        auditionActive = false;
        audition = PianoRoll{};
        selectedSynthTrack = 0;
        synth.reset();
        for (auto& engine : extraSynths) engine.reset();
        TempDirTest::TearDown();
    }
};

} // namespace

TEST_F(PatternAuditionTest, EntriesDecodeFromTheirFoldersAndNothingElse) {
    struct Case {
        std::string entry;
        bool ok;
        int pitch;
    };
    const Case cases[] = {
        {"Saved/RIFF.zanto", true, 64}, {"Slot 3.zanto", true, 40},
        {"Slot 9.zanto", false, 0},     {"Slot 0.zanto", false, 0},
        {"Slot 3x.zanto", false, 0},    {"Saved/../secret.zanto", false, 0},
        {"Saved/", false, 0},           {"Saved/MISSING.zanto", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        PianoRoll pattern;
        // A marker cell: a refused entry must leave it as it was, which shows decodePattern writes
        // nothing on failure.
        pattern.notes[1][1] = {1, 1};
        // Starts at -1 so the check below shows decodePattern sets this output to 0 for every
        // entry, accepted or refused.
        int ignored = -1;
        EXPECT_EQ(decodePattern(c.entry, pattern, ignored), c.ok);
        EXPECT_EQ(ignored, 0);
        if (c.ok) {
            bool found = false;
            // Only the pitch is known, not the tick, so every row is searched.
            for (const auto& row : pattern.notes)
                found = found || row[static_cast<std::size_t>(c.pitch)].velocity > 0;
            EXPECT_TRUE(found);
        } else {
            EXPECT_EQ(pattern.notes[1][1], (PianoRoll::Note{1, 1})); // untouched
        }
    }
}

TEST_F(PatternAuditionTest, YStartsTheAuditionOnTheSelectedTrackAndYAgainStopsIt) {
    // Track 2 is driven by extraSynths[1], whose tempo takes the pattern's 90 bpm while the
    // audition runs.
    selectedSynthTrack = 2;
    previewPattern("Saved/RIFF.zanto");
    EXPECT_TRUE(auditionActive);
    EXPECT_EQ(status, "PREVIEW Saved/RIFF.zanto");
    EXPECT_EQ(audition.bars(), 2);
    EXPECT_EQ(extraSynths[1]->tempo(), 90.0f);
    // The same entry a second time toggles the audition off and puts the track back on the master
    // roll's tempo.
    previewPattern("Saved/RIFF.zanto");
    EXPECT_FALSE(auditionActive);
    EXPECT_EQ(status, "PREVIEW STOPPED");
    EXPECT_EQ(extraSynths[1]->tempo(), static_cast<float>(pianoRoll.bpm)); // the master tempo again
    // An entry that does not decode leaves the audition off; only the status line reports it.
    previewPattern("Saved/NOPE.zanto");
    EXPECT_FALSE(auditionActive);
    EXPECT_EQ(status, "CANNOT PREVIEW THIS PATTERN");
}
