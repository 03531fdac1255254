// The PRESET page played from outside. The preview melody of a granular sound is heard while a
// note held on track 0 is not; the sound loaded with A plays from a MIDI keyboard; saved to user
// slot 5, replaced by a very different sound and recalled with R2, the slot's sound is back: its
// spectrum is the saved sound's again, not the replacement's.
//
// Spectra are compared as band levels: the energy of the mono sum in third-octave bands from
// 100 Hz to 8 kHz over half a second of a held note, in decibels relative to the loudest band.
// Grains scatter in time, so two notes of the same granular sound differ a little in every band;
// a sound of another family differs by far more.
#include "e2e/program_test.h"
#include "e2e/screens.h"

#include <vora/factory_bank.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace e2e {
namespace {

using SoundLibrary = ProgramTest;

constexpr double reactionSeconds = 0.5;
constexpr int heldNote = 81; // 880 Hz: no melody note of the preview has a harmonic there
constexpr double heldHz = 880.0;
constexpr int playedNote = 60;

// Band levels in dB relative to the loudest band; each band is the mean power of nine tones
// spread across it, which is enough to see a sound's shape.
std::vector<double> bandLevels(const Capture& c, std::size_t from, std::size_t to) {
    std::vector<double> levels;
    for (double centre = 100; centre <= 8000; centre *= std::cbrt(2.0)) {
        double power = 0;
        for (int k = -4; k <= 4; ++k) {
            const double level = toneLevel(c, from, to, centre * std::pow(2.0, k / 36.0));
            power += level * level;
        }
        levels.push_back(10 * std::log10(power / 9 + 1e-14));
    }
    const double loudest = *std::max_element(levels.begin(), levels.end());
    for (double& l : levels) l = std::max(l - loudest, -60.0);
    return levels;
}

double distance(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
    return sum / static_cast<double>(a.size());
}

TEST_F(SoundLibrary, PreviewLoadSaveAndRecallASoundFromThePresetPage) {
    MidiKeyboard keyboard(dir() + "/midi", "midiC1D0");
    ASSERT_TRUE(startWithKeyboard(keyboard));

    // From the TRACK page to PRESET, then the GRANULAR category.
    keys("e", 11);
    ASSERT_TRUE(
        waitForScreen("the PRESET page", [&](const Frame& f) { return screen().currentTab(f) == "PRESET"; }));
    keys("Right", 4);
    const std::string granular = vora::qel::factoryName(80);
    ASSERT_TRUE(waitForScreen("the GRANULAR category", [&](const Frame& f) {
        return showsRow(screen(), f, "CATEGORY", "GRANULAR") &&
               showsRow(screen(), f, "SOUND (A LOAD)", granular);
    }));

    // A note held on track 0, then the preview over it: the held note goes quiet while the
    // melody plays, and comes back once the preview is stopped.
    ASSERT_TRUE(keyboard.send({0x90, heldNote, 100}));
    const std::size_t heldOn = capturedFrames();
    ASSERT_TRUE(waitForCapture(heldOn + framesOf(1.0)));
    keys("z");
    const std::size_t previewOn = capturedFrames();
    ASSERT_TRUE(waitForScreen("the preview",
                              [&](const Frame& f) { return screen().status(f) == "PREVIEW " + granular; }));
    ASSERT_TRUE(waitForCapture(previewOn + framesOf(reactionSeconds + 1.2)));
    keys("z");
    ASSERT_TRUE(waitForScreen("the preview stopped", [&](const Frame& f) {
        return screen().status(f) == "PRESET PREVIEW STOPPED";
    }));
    const std::size_t previewOff = capturedFrames();
    ASSERT_TRUE(waitForCapture(previewOff + framesOf(reactionSeconds + 0.6)));
    ASSERT_TRUE(keyboard.send({0x80, heldNote, 0}));

    // Load it into track 0 and play it.
    keys("Down");
    keys("Return");
    ASSERT_TRUE(waitForScreen("the loaded sound",
                              [&](const Frame& f) { return screen().status(f) == "LOADED " + granular; }));
    auto playNote = [&]() {
        const std::size_t on = capturedFrames();
        EXPECT_TRUE(keyboard.send({0x90, playedNote, 110}));
        EXPECT_TRUE(waitForCapture(on + framesOf(reactionSeconds + 1.0)));
        EXPECT_TRUE(keyboard.send({0x80, playedNote, 0}));
        EXPECT_TRUE(waitForCapture(capturedFrames() + framesOf(2.5))); // the release and reverb die away
        return on;
    };
    const std::size_t loadedNote = playNote();

    // Into user slot 5, then a sound of another family in its place, then the recall.
    keys("Down");
    keys("Right", 4);
    ASSERT_TRUE(waitForScreen("user slot 5",
                              [&](const Frame& f) { return showsRow(screen(), f, "USER SLOT", "5"); }));
    keys("s");
    ASSERT_TRUE(waitForScreen("the saved slot",
                              [&](const Frame& f) { return screen().status(f) == "PRESET SAVED"; }));
    keys("Up", 2);
    keys("Left", 3);
    keys("Down");
    keys("Return");
    const std::string fm = vora::qel::factoryName(56);
    ASSERT_TRUE(
        waitForScreen("the FM sound", [&](const Frame& f) { return screen().status(f) == "LOADED " + fm; }));
    const std::size_t replacedNote = playNote();
    keys("bracketright");
    ASSERT_TRUE(waitForScreen("the recalled slot",
                              [&](const Frame& f) { return screen().status(f) == "PRESET LOADED"; }));
    const std::size_t recalledNote = playNote();
    ASSERT_EQ(quitWithMenu(), 0);

    const Capture c = capture();
    // The held note alone, under the preview, and back after it.
    const double alone = toneLevel(c, heldOn + framesOf(reactionSeconds), previewOn, heldHz);
    const double hidden = toneLevel(c, previewOn + framesOf(reactionSeconds),
                                    previewOn + framesOf(reactionSeconds + 1.2), heldHz);
    const double back = toneLevel(c, previewOff + framesOf(reactionSeconds),
                                  previewOff + framesOf(reactionSeconds + 0.6), heldHz);
    EXPECT_GT(alone, 0.004); // the start sound is a saw at a quarter of full scale
    EXPECT_LT(hidden, alone * 0.05);
    EXPECT_GT(back, alone * 0.5);
    // The preview itself is heard.
    EXPECT_GT(peak(c, previewOn + framesOf(reactionSeconds), previewOn + framesOf(reactionSeconds + 1.2)),
              1000);

    std::vector<std::vector<double>> spectra;
    for (std::size_t mark : {loadedNote, replacedNote, recalledNote}) {
        const std::optional<std::size_t> onset = firstSound(c, mark, mark + framesOf(reactionSeconds + 1.0));
        ASSERT_TRUE(onset.has_value()) << "a played note was never heard";
        EXPECT_LT(*onset - mark, framesOf(reactionSeconds));
        EXPECT_GT(peak(c, *onset, *onset + framesOf(0.8)), 1000);
        spectra.push_back(bandLevels(c, *onset + framesOf(0.2), *onset + framesOf(0.7)));
    }
    const double same = distance(spectra[0], spectra[2]);
    const double other = distance(spectra[0], spectra[1]);
    std::printf("held note %.4f alone, %.5f under the preview, %.4f after; band distance: recalled %.2f dB, "
                "replacement %.2f dB\n",
                alone, hidden, back, same, other);
    EXPECT_LT(same, 4.0);
    EXPECT_GT(other, 2.5 * same);
}

} // namespace
} // namespace e2e
