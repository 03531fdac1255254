// Sound out: notes played on a MIDI keyboard (a FIFO named like a raw MIDI device) are heard in the
// captured audio at their pitch, and end once the key is released and the release has run out.
//
// The capture is the program's output stream, appended by SDL's disk driver as it plays. Its
// length when a MIDI message is written marks that moment in the stream: everything at or past the
// mark is rendered after the message was written, so nothing of a note may sound before its mark.
#include "e2e/program_test.h"

#include <cmath>

namespace e2e {
namespace {

using SoundOut = ProgramTest;

// Track 0 starts as an analog saw whose amplifier releases over 0.35 s.
constexpr double releaseSeconds = 0.35;
// From the mark to the program reading the message: its main loop reads MIDI about every 40 ms
// when it draws; the rest is scheduling on a busy machine.
constexpr double reactionSeconds = 0.5;
constexpr double holdSeconds = 0.8;
constexpr double restSeconds = 1.0;

double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct Played {
    int note;
    std::size_t on;  // capture length when the note-on was written
    std::size_t off; // and the note-off
};

TEST_F(SoundOut, MidiNotesSoundAtTheirPitchAndStopAfterTheRelease) {
    MidiKeyboard keyboard(dir() + "/midi", "midiC1D0");
    ASSERT_TRUE(startWithKeyboard(keyboard));
    ASSERT_TRUE(waitForCapture(capturedFrames() + framesOf(0.3)));

    std::vector<Played> played;
    for (int note : {69, 57, 76}) {
        Played p{note, capturedFrames(), 0};
        ASSERT_TRUE(keyboard.send({0x90, static_cast<unsigned char>(note), 100}));
        ASSERT_TRUE(waitForCapture(p.on + framesOf(holdSeconds)));
        p.off = capturedFrames();
        ASSERT_TRUE(keyboard.send({0x80, static_cast<unsigned char>(note), 0}));
        ASSERT_TRUE(waitForCapture(p.off + framesOf(restSeconds)));
        played.push_back(p);
    }
    ASSERT_EQ(quitWithMenu(), 0);
    const Capture c = capture();

    // Before the first key, nothing plays, and nothing playing is exact silence.
    EXPECT_GE(played.front().on, framesOf(0.3));
    EXPECT_EQ(firstSound(c, 0, played.front().on), std::nullopt);

    for (std::size_t i = 0; i < played.size(); ++i) {
        const Played& p = played[i];
        SCOPED_TRACE("MIDI note " + std::to_string(p.note));
        const std::size_t next = i + 1 < played.size() ? played[i + 1].on : c.frames();
        const std::optional<std::size_t> onset = firstSound(c, p.on, next);
        ASSERT_TRUE(onset.has_value()) << "the note was never heard";
        EXPECT_LT(*onset - p.on, framesOf(reactionSeconds));

        // Past the attack and decay the voice holds still; its period is the note's.
        const std::size_t steady = *onset + framesOf(0.25);
        ASSERT_GT(p.off, steady + framesOf(0.3));
        const double hz = pitchHz(c, steady, p.off);
        EXPECT_NEAR(hz, noteHz(p.note), noteHz(p.note) * 0.01);

        const std::optional<std::size_t> end = lastSound(c, p.on, next);
        ASSERT_TRUE(end.has_value());
        // The release starts no earlier than the mark and is heard for most of its length, then has
        // run out well before the next note.
        EXPECT_GT(*end, p.off + framesOf(releaseSeconds * 0.7));
        EXPECT_LT(*end, p.off + framesOf(releaseSeconds + reactionSeconds));
        EXPECT_GT(next - *end, framesOf(0.3));
    }
}

} // namespace
} // namespace e2e
