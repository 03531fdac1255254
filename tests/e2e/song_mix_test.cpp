// The SONG and MIX pages played from outside.
//
// A two-bar song: track 0's one-bar pattern strikes a long note at every bar start; the song's bar
// 2 names user sound 2, a bright sound stored in the working folder, and bar 1 the base sound (the
// start sound, an analog saw through a low-pass filter). START on the SONG page plays it: the
// spectral centroid of the note rises at the bar line and falls back when the song loops.
//
// The mixer: muting SYNTH 1 silences the notes a MIDI keyboard plays on it; panned hard right, it
// is heard on the right channel alone.
#include "e2e/program_test.h"
#include "e2e/screens.h"
#include "sequencer/pattern_file.h"

#include <vora/factory_bank.h>
#include <vora/preset_file.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace e2e {
namespace {

using SongAndMix = ProgramTest;

constexpr double reactionSeconds = 0.5;
constexpr std::size_t barFrames = 96000; // 120 BPM
// Where the mixer draws SYNTH 1's pan and mute values.
constexpr int synth1RowY = 214;
constexpr int panCellX = 300;
constexpr int muteCellX = 404;

// Power-weighted mean frequency of the mono sum over [from, to), from a plain DFT on a 100 Hz
// grid up to 8 kHz: enough to tell a dark sound from a bright one.
double centroidHz(const Capture& c, std::size_t from, std::size_t to) {
    double weighted = 0, total = 0;
    for (double hz = 100; hz <= 8000; hz += 100) {
        double re = 0, im = 0;
        for (std::size_t i = from; i < to; i += 2) {
            const double phase = 2 * M_PI * hz * static_cast<double>(i) / captureRate;
            re += c.mono(i) * std::cos(phase);
            im += c.mono(i) * std::sin(phase);
        }
        const double power = re * re + im * im;
        weighted += hz * power;
        total += power;
    }
    return total > 0 ? weighted / total : 0;
}

double channelRms(const Capture& c, std::size_t from, std::size_t to, int channel) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double v = c.samples[2 * i + static_cast<std::size_t>(channel)];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(to - from)) / 32768.0;
}

TEST_F(SongAndMix, ASongChangesTheSoundAtTheBarLineAndLoopsBack) {
    PianoRoll pattern;
    pattern.notes[0][57] = {110, 180};
    ASSERT_TRUE(writePattern(pattern, workDir() + "/pattern.zanto"));
    vora::Preset bright = vora::qel::factoryPreset(56); // an FM bell: far brighter than the saw
    std::string error;
    ASSERT_TRUE(vora::savePreset(workDir() + "/preset-2.zanto", bright, error)) << error;
    start();

    keys("q", 5); // TRACK, SETTINGS, ROLL, HELP, SCOPE, SONG
    ASSERT_TRUE(
        waitForScreen("the SONG page", [&](const Frame& f) { return screen().currentTab(f) == "SONG"; }));
    keys(std::vector<std::string>{"Right", "Return", "Down"}); // bar 2's cell menu, its PRESET field
    keys("Right", 2);
    keys("Return");
    keys("bracketright"); // the length ends at the cursor: two bars
    ASSERT_TRUE(waitForScreen("a two-bar song",
                              [&](const Frame& f) { return screen().status(f) == "SONG LENGTH: 2 BARS"; }));
    const std::size_t mark = capturedFrames();
    keys("space");
    ASSERT_TRUE(waitForCapture(mark + framesOf(reactionSeconds) + 3 * barFrames + framesOf(0.5)));
    ASSERT_EQ(quitWithMenu(), 0);

    const Capture c = capture();
    const std::optional<std::size_t> onset = firstSound(c, mark, mark + framesOf(reactionSeconds + 0.2));
    ASSERT_TRUE(onset.has_value()) << "the song never started";
    // The first note starts the transport's first bar, a few frames after its start at most.
    const std::size_t songStart = *onset;
    std::vector<double> centroids;
    for (int b = 0; b < 3; ++b) {
        const std::size_t at = songStart + static_cast<std::size_t>(b) * barFrames;
        centroids.push_back(centroidHz(c, at + framesOf(0.2), at + framesOf(1.2)));
    }
    std::printf("centroids: bar 1 %.0f Hz, bar 2 %.0f Hz, bar 1 again %.0f Hz\n", centroids[0], centroids[1],
                centroids[2]);
    EXPECT_GT(centroids[1], centroids[0] * 1.5);
    EXPECT_NEAR(centroids[2], centroids[0], centroids[0] * 0.15);
    // The bright bar is heard, not a silent one.
    EXPECT_GT(peak(c, songStart + barFrames, songStart + barFrames + framesOf(1.0)), 1000);
}

TEST_F(SongAndMix, TheMixerMutesAndPansATrack) {
    MidiKeyboard keyboard(dir() + "/midi", "midiC1D0");
    ASSERT_TRUE(startWithKeyboard(keyboard));
    keys("e", 10);
    ASSERT_TRUE(
        waitForScreen("the MIX page", [&](const Frame& f) { return screen().currentTab(f) == "MIX"; }));
    auto playNote = [&]() {
        const std::size_t on = capturedFrames();
        EXPECT_TRUE(keyboard.send({0x90, 57, 110}));
        EXPECT_TRUE(waitForCapture(on + framesOf(reactionSeconds + 0.8)));
        EXPECT_TRUE(keyboard.send({0x80, 57, 0}));
        EXPECT_TRUE(waitForCapture(capturedFrames() + framesOf(1.0)));
        return on;
    };
    const std::size_t open = playNote();
    keys("Right", 2); // the MUTE column of SYNTH 1
    keys("Return");
    ASSERT_TRUE(waitForScreen("SYNTH 1 muted", [&](const Frame& f) {
        return screen().darkText(f, muteCellX, synth1RowY, 3) == "ON";
    }));
    const std::size_t muted = playNote();
    keys("Return"); // unmuted again
    keys("Left");   // the PAN column
    keys("Return", 20);
    ASSERT_TRUE(waitForScreen("SYNTH 1 panned right", [&](const Frame& f) {
        return screen().darkText(f, panCellX, synth1RowY, 4) == "100";
    }));
    const std::size_t right = playNote();
    ASSERT_EQ(quitWithMenu(), 0);

    const Capture c = capture();
    const auto held = [&](std::size_t mark) {
        return std::pair{mark + framesOf(reactionSeconds), mark + framesOf(reactionSeconds + 0.3)};
    };
    const auto [openFrom, openTo] = held(open);
    const double openLevel = channelRms(c, openFrom, openTo, 0);
    EXPECT_GT(openLevel, 0.004); // the start sound is a quiet saw
    const auto [mutedFrom, mutedTo] = held(muted);
    EXPECT_EQ(firstSound(c, muted, muted + framesOf(reactionSeconds + 0.8)), std::nullopt);
    const auto [rightFrom, rightTo] = held(right);
    EXPECT_LT(channelRms(c, rightFrom, rightTo, 0), openLevel * 1e-3);
    EXPECT_GT(channelRms(c, rightFrom, rightTo, 1), openLevel * 0.8);
    std::printf("mixer: open %.4f, muted peak %d, panned right: left %.6f right %.4f\n", openLevel,
                peak(c, mutedFrom, mutedTo), channelRms(c, rightFrom, rightTo, 0),
                channelRms(c, rightFrom, rightTo, 1));
}

} // namespace
} // namespace e2e
