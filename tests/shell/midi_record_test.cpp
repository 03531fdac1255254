// Live notes written into the edited pattern while the transport records.
#include "sequencer/transport.h"
#include "shell/midi.h"
#include "shell/tracks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class MidiRecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pianoRoll = PianoRoll{};
        extraRolls = {};
        selectedSynthTrack = 0;
        recordedStarts.fill(0);
    }
    void TearDown() override {
        pianoRoll = PianoRoll{};
        extraRolls = {};
        selectedSynthTrack = 0;
    }
    // Recording with the count-in over and the master at `playhead`.
    static void recordingAt(int playhead) {
        pianoRoll.recording = true;
        pianoRoll.countInTicks = 0;
        pianoRoll.playhead = playhead;
    }
};

} // namespace

TEST_F(MidiRecordTest, NotesAreQuantisedToTheNearestGridLineAndTheirLengthSetAtTheRelease) {
    struct Case {
        int resolution, onAt, offAt, step, length;
    };
    const Case cases[] = {
        {0, 5, 30, 0, 30},   // 1/16: tick 5 rounds down to 0; held until 30
        {0, 6, 40, 12, 28},  // tick 6 rounds up to 12
        {0, 190, 20, 0, 20}, // the last half step rounds to tick 0 of the next loop
        {0, 10, 11, 12, 1},  // released before its quantised start: a short note
        {1, 13, 13, 16, 1},  // 1/16T: grid 8
        {5, 3, 99, 4, 95},   // 1/64T: grid 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("resolution " + std::to_string(c.resolution) + " on at " + std::to_string(c.onAt));
        pianoRoll = PianoRoll{};
        pianoRoll.resolution = c.resolution;
        recordingAt(c.onAt);
        recordMidi(0x90, 64, 77);
        const PianoRoll::Note provisional = pianoRoll.notes[static_cast<std::size_t>(c.step)][64];
        EXPECT_EQ(provisional.velocity, 77);
        EXPECT_EQ(provisional.length,
                  std::max(1, drumDivisions[static_cast<std::size_t>(c.resolution)] * 3 / 4));
        pianoRoll.playhead = c.offAt;
        recordMidi(0x80, 64, 0);
        EXPECT_EQ(pianoRoll.notes[static_cast<std::size_t>(c.step)][64].length, c.length);
        EXPECT_EQ(recordedStarts[64], 0);
    }
}

TEST_F(MidiRecordTest, NothingIsWrittenWhileCountingInStoppedOrNotRecording) {
    recordingAt(24);
    pianoRoll.countInTicks = 10;
    recordMidi(0x90, 60, 100);
    pianoRoll.countInTicks = 0;
    pianoRoll.recording = false;
    recordMidi(0x90, 61, 100);
    pianoRoll.recording = true;
    pianoRoll.playhead = -1;
    recordMidi(0x90, 62, 100);
    for (const auto& row : pianoRoll.notes)
        for (const PianoRoll::Note& note : row) ASSERT_EQ(note.velocity, 0);
}

TEST_F(MidiRecordTest, AnExtraTrackRecordsAtItsOwnPositionAndLiveNotesGoThroughTheRecorder) {
    selectedSynthTrack = 1;
    extraRolls[0].resizeBars(1);
    pianoRoll.resizeBars(3);
    recordingAt(2 * 192 + 48);                       // the master in its third bar
    extraRolls[0].playhead = 48;                     // the 1-bar roll in its own first bar
    message(0x94, 50, 64, liveMidiChannel, nullptr); // a live note on MIDI channel 5
    EXPECT_EQ(extraRolls[0].notes[48][50].velocity, 64);
    EXPECT_EQ(pianoRoll.notes[2 * 192 + 48][50].velocity, 0);
}
