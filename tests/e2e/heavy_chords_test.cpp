// Layered sounds at full polyphony: the first HYBRID factory sound (analog, FM and wavetable layers
// into the voice filters, with chorus) loaded from the PRESET page, an eight-note chord held on a MIDI
// keyboard, then a second eight-note chord over it that takes every voice while the first one's
// fade out as tails. Both chords are heard with their own notes, nothing reaches the rail, the
// layers spread in stereo, and everything ends after the keys are released.
#include "e2e/program_test.h"
#include "e2e/screens.h"

#include <vora/factory_bank.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace e2e {
namespace {

using HeavyChords = ProgramTest;

constexpr double reactionSeconds = 0.5;
constexpr double holdSeconds = 1.5;
constexpr double tailSeconds = 3.0; // the release and the chorus die away
constexpr int hybridFirst = 72;     // the first sound of the HYBRID category

// C major ninths over two octaves, then the same a tritone higher: no note in common.
constexpr std::array<int, 8> firstChord{48, 52, 55, 59, 62, 64, 67, 71};
constexpr std::array<int, 8> secondChord{54, 58, 61, 65, 68, 70, 73, 77};

double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

template <std::size_t n>
double chordLevel(const Capture& c, std::size_t from, std::size_t to, const std::array<int, n>& notes) {
    double power = 0;
    for (int note : notes) {
        const double level = toneLevel(c, from, to, noteHz(note));
        power += level * level;
    }
    return std::sqrt(power / static_cast<double>(n));
}

TEST_F(HeavyChords, TwoFullChordsOfALayeredSoundPlayCleanlyThroughEverySteal) {
    MidiKeyboard keyboard(dir() + "/midi", "midiC1D0");
    ASSERT_TRUE(startWithKeyboard(keyboard));
    keys("e", 11);
    ASSERT_TRUE(
        waitForScreen("the PRESET page", [&](const Frame& f) { return screen().currentTab(f) == "PRESET"; }));
    keys("Right", 3);
    const std::string layered = vora::qel::factoryName(hybridFirst);
    ASSERT_TRUE(waitForScreen("the HYBRID category", [&](const Frame& f) {
        return showsRow(screen(), f, "SOUND (A LOAD)", layered);
    }));
    keys("Down");
    keys("Return");
    ASSERT_TRUE(waitForScreen("the loaded sound",
                              [&](const Frame& f) { return screen().status(f) == "LOADED " + layered; }));

    const auto play = [&](const auto& notes, unsigned char status) {
        const unsigned char velocity = status == 0x90 ? 100 : 0;
        for (int note : notes) ASSERT_TRUE(keyboard.send({status, static_cast<unsigned char>(note), velocity}));
    };
    ASSERT_TRUE(waitForCapture(capturedFrames() + framesOf(0.3)));
    const std::size_t firstOn = capturedFrames();
    ASSERT_NO_FATAL_FAILURE(play(firstChord, 0x90));
    ASSERT_TRUE(waitForCapture(firstOn + framesOf(reactionSeconds + holdSeconds)));
    const std::size_t secondOn = capturedFrames();
    ASSERT_NO_FATAL_FAILURE(play(secondChord, 0x90));
    ASSERT_TRUE(waitForCapture(secondOn + framesOf(reactionSeconds + holdSeconds)));
    const std::size_t off = capturedFrames();
    ASSERT_NO_FATAL_FAILURE(play(firstChord, 0x80));
    ASSERT_NO_FATAL_FAILURE(play(secondChord, 0x80));
    ASSERT_TRUE(waitForCapture(off + framesOf(reactionSeconds + tailSeconds + 0.5), 30000));
    ASSERT_EQ(quitWithMenu(), 0);
    const Capture c = capture();

    const std::optional<std::size_t> onset = firstSound(c, firstOn, secondOn);
    ASSERT_TRUE(onset.has_value()) << "the first chord was never heard";
    EXPECT_LT(*onset - firstOn, framesOf(reactionSeconds));
    EXPECT_EQ(firstSound(c, 0, firstOn), std::nullopt);

    // Each chord, past its attack, with its own notes above the other chord's.
    const std::size_t firstFrom = firstOn + framesOf(reactionSeconds + 0.5);
    const std::size_t secondFrom = secondOn + framesOf(reactionSeconds + 0.5);
    const double firstOwn = chordLevel(c, firstFrom, secondOn, firstChord);
    const double firstOther = chordLevel(c, firstFrom, secondOn, secondChord);
    const double secondOwn = chordLevel(c, secondFrom, off, secondChord);
    const double secondOther = chordLevel(c, secondFrom, off, firstChord);
    EXPECT_GT(firstOwn, 0.005);
    EXPECT_GT(firstOwn, 10 * firstOther);
    EXPECT_GT(secondOwn, 0.005);
    EXPECT_GT(secondOwn, 10 * secondOther) << "the first chord's voices were not taken over";

    // Nothing at the rail, no stuck output, both channels their own (the layers spread in stereo).
    EXPECT_LT(peak(c, 0, c.frames()), captureRail);
    EXPECT_LT(longestStuckRun(c), framesOf(0.01));
    double difference = 0;
    for (std::size_t f = firstFrom; f < off; ++f) {
        const double d = c.samples[2 * f] - c.samples[2 * f + 1];
        difference += d * d;
    }
    EXPECT_GT(std::sqrt(difference / static_cast<double>(off - firstFrom)), 100.0);

    // Released, everything dies away.
    const std::optional<std::size_t> end = lastSound(c, off, c.frames());
    ASSERT_TRUE(end.has_value());
    EXPECT_LT(*end, off + framesOf(reactionSeconds + tailSeconds));
}

} // namespace
} // namespace e2e
