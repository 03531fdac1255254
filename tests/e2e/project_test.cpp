// The PROJECT page played from outside. A demo loaded, played from the SONG page, exported and
// saved to a user slot under a typed name sounds the same after a restart from that slot.
//
// Before that: notes typed on the ROLL page and saved as a project in
// user slot 1 under a typed name are, after a restart, loaded back from that slot with their name
// and play at their pitches on their steps.
//
// The program keeps the rolls across a restart by itself (it writes them when it quits), so the
// notes are taken off the roll again before quitting: after the restart only the project can bring
// them back.
//
// The clock: at 120 BPM a grid step of 12 ticks is 6000 frames; the first note sits on the first
// step, so it starts with the transport, and the others 4 and 8 steps later.
#include "e2e/program_test.h"
#include "e2e/screens.h"
#include "files/project_manifest.h"
#include "sequencer/pattern_file.h"
#include "sequencer/song_file.h"

#include <vora/file_io.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr std::size_t framesPerStep = 6000;
constexpr std::size_t barFrames = 16 * framesPerStep;
constexpr std::size_t bufferFrames = 512;
constexpr double reactionSeconds = 0.5;
constexpr int startPitch = 60; // where the roll's cursor starts: C4

struct Typed {
    int step;
    int pitch;
    double hz;
};
// C4, E4 and G4, each far enough from the next for its sound to have died away before it.
const std::vector<Typed> riff = {{0, 60, 261.63}, {4, 64, 329.63}, {8, 67, 392.00}};

// Presses that walk the roll's cursor, one grid step or semitone each.
struct Cursor {
    int step = 0;
    int pitch = startPitch;

    std::vector<std::string> to(int toStep, int toPitch) {
        std::vector<std::string> presses;
        for (; step < toStep; ++step) presses.push_back("Right");
        for (; step > toStep; --step) presses.push_back("Left");
        for (; pitch < toPitch; ++pitch) presses.push_back("Up");
        for (; pitch > toPitch; --pitch) presses.push_back("Down");
        return presses;
    }
};

class Project : public ProgramTest {
  protected:
    std::string rollTitle(const Frame& f) const { return screen().text(f, 32, 130, 40); }
    std::string rollInfo(const Frame& f) const { return screen().text(f, 32, 154, 70); }
    std::string slotName(const Frame& f) const { return screen().text(f, 32, 235, 24); }

    bool showsRoll(const std::string& title) {
        return waitForScreen("the ROLL page titled " + title, [&](const Frame& f) {
            return screen().currentTab(f) == "ROLL" && rollTitle(f) == title;
        });
    }
    bool showsProjectSlotOne(const std::string& name) {
        return waitForScreen("PROJECT SLOT 1 named " + name, [&](const Frame& f) {
            return screen().currentTab(f) == "PROJECT" && screen().pageTitle(f) == "PROJECT SLOT 1" &&
                   slotName(f) == name;
        });
    }
    // The cell under the roll's cursor: " VEL 100 " for a typed note, " VEL 0 " for none.
    bool cursorCellShows(const std::string& what, const std::string& values) {
        return waitForScreen(what,
                             [&](const Frame& f) { return rollInfo(f).find(values) != std::string::npos; });
    }
    // Visits every note of the riff with the cursor, pressing `press` there first if it is set,
    // and sees `values` in the info line on each; the cursor ends where it started.
    bool visitRiff(Cursor& cursor, const char* press, const std::string& values) {
        for (const Typed& note : riff) {
            std::vector<std::string> presses = cursor.to(note.step, note.pitch);
            if (press) presses.push_back(press);
            keys(presses);
            const std::string where =
                "step " + std::to_string(note.step) + " pitch " + std::to_string(note.pitch);
            if (!cursorCellShows(where + " showing" + values, values)) return false;
        }
        keys(cursor.to(0, startPitch));
        return true;
    }
};

TEST_F(Project, NotesSavedInSlotOneUnderATypedNameLoadBackAfterARestart) {
    start();
    ASSERT_TRUE(waitForScreen("TRACK page", [&](const Frame& f) { return showsTrackPage(screen(), f, 1); }));
    // L1 from TRACK: SETTINGS, then ROLL; four more: HELP, SCOPE, SONG, PROJECT.
    keys("q", 2);
    ASSERT_TRUE(showsRoll("SYNTH 1"));
    Cursor cursor;
    ASSERT_TRUE(visitRiff(cursor, "Return", " LEN 9 VEL 100 "));

    keys("q", 4);
    ASSERT_TRUE(showsProjectSlotOne("EMPTY SLOT"));
    keys("s");
    const auto showsKeyboard = [&](const std::string& draft) {
        return waitForScreen("the name keyboard showing \"" + draft + "\"", [&](const Frame& f) {
            return screen().text(f, 104, 148, 12, 2) == "SAVE PROJECT" &&
                   screen().text(f, 104, 214, static_cast<int>(draft.size()) + 1, 2) == draft + "_";
        });
    };
    ASSERT_TRUE(showsKeyboard(""));
    EXPECT_EQ(screen().status(lastFrame()), "NAME THIS PROJECT");
    keys(nameKeyPresses("DUSK"));
    ASSERT_TRUE(showsKeyboard("DUSK"));
    keys("s");
    ASSERT_TRUE(showsProjectSlotOne("DUSK"));
    EXPECT_EQ(screen().status(lastFrame()), "SAVED DUSK");
    const std::optional<ProjectManifest> manifest =
        readManifest(readTextFile(workDir() + "/Projects/Slot-1.zanto"));
    ASSERT_TRUE(manifest.has_value());
    EXPECT_TRUE(validSaveFolder(manifest->folder));
    EXPECT_EQ(manifest->name, "DUSK");

    keys("e", 4);
    ASSERT_TRUE(showsRoll("SYNTH 1"));
    ASSERT_TRUE(visitRiff(cursor, "Return", " VEL 0 "));
    ASSERT_EQ(quitWithMenu(), 0);

    start();
    ASSERT_TRUE(waitForScreen("TRACK page", [&](const Frame& f) { return showsTrackPage(screen(), f, 1); }));
    keys("q", 2);
    ASSERT_TRUE(showsRoll("SYNTH 1"));
    ASSERT_TRUE(visitRiff(cursor, nullptr, " VEL 0 "));
    keys("q", 4);
    ASSERT_TRUE(showsProjectSlotOne("DUSK"));
    keys("Return");
    ASSERT_TRUE(
        waitForScreen("LOADED DUSK", [&](const Frame& f) { return screen().status(f) == "LOADED DUSK"; }));
    keys("e", 4);
    ASSERT_TRUE(showsRoll("SYNTH 1  DUSK"));
    ASSERT_TRUE(visitRiff(cursor, nullptr, " LEN 9 VEL 100 "));

    const std::size_t startMark = capturedFrames();
    keys("space");
    ASSERT_TRUE(waitForCapture(startMark + framesOf(reactionSeconds) + barFrames, 30000));
    keys("space");
    ASSERT_EQ(quitWithMenu(), 0);
    const Capture c = capture();
    EXPECT_EQ(firstSound(c, 0, startMark), std::nullopt) << "the idle program is not exactly silent";
    const std::optional<std::size_t> transportStart = firstSound(c, startMark, c.frames());
    ASSERT_TRUE(transportStart.has_value()) << "START played nothing";
    for (const Typed& note : riff) {
        SCOPED_TRACE("pitch " + std::to_string(note.pitch));
        const std::size_t due = *transportStart + static_cast<std::size_t>(note.step) * framesPerStep;
        const double hz = pitchHz(c, due + bufferFrames, due + 8 * bufferFrames + 2048);
        EXPECT_NEAR(hz, note.hz, note.hz * 0.01);
    }
}

// The loudness contour of [from, from + frames): RMS of the mono sum over 20 ms windows.
std::vector<double> contour(const Capture& c, std::size_t from, std::size_t frames) {
    constexpr std::size_t window = 960;
    std::vector<double> levels;
    for (std::size_t at = from; at + window <= from + frames && at + window <= c.frames(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i) sum += static_cast<double>(c.mono(i)) * c.mono(i);
        levels.push_back(std::sqrt(sum / window) / 32768.0);
    }
    return levels;
}

// What is played, whatever the phase of a free-running LFO or the detuning of a chorus: for each
// half bar of [from, from + frames), the pitch classes (C2 to B6 folded together) that sound at
// least 30 % as strongly as the strongest, as a bit set.
std::vector<unsigned> chords(const Capture& c, std::size_t from, std::size_t frames, std::size_t halfBar) {
    std::vector<unsigned> sets;
    for (std::size_t at = from; at + halfBar <= from + frames; at += halfBar) {
        std::vector<double> classes(12, 0.0);
        for (int pitch = 36; pitch < 96; ++pitch)
            classes[static_cast<std::size_t>(pitch % 12)] +=
                toneLevel(c, at, at + halfBar, 440.0 * std::pow(2.0, (pitch - 69) / 12.0));
        const double strongest = *std::max_element(classes.begin(), classes.end());
        unsigned set = 0;
        for (std::size_t k = 0; k < classes.size(); ++k)
            if (classes[k] >= 0.3 * strongest) set |= 1u << k;
        sets.push_back(set);
    }
    return sets;
}

double meanLevel(const std::vector<double>& levels) {
    double sum = 0;
    for (double l : levels) sum += l * l;
    return levels.empty() ? 0 : std::sqrt(sum / static_cast<double>(levels.size()));
}

TEST_F(Project, ADemoPlaysExportsAndComesBackFromTheSlotItWasSavedIn) {
    // The demo's own tempo and length, read as the program reads them.
    const std::string demo = workDir() + "/Projects/Factory/Demo-1";
    PianoRoll roll;
    ASSERT_TRUE(readPattern(roll, demo + "/roll1.zanto")) << "no demo 1 in the working folder";
    SongMixer mixer;
    SongArrangement arrangement;
    std::string songText;
    ASSERT_TRUE(vora::readWholeFile(demo + "/song.zanto", songText, 1 << 20));
    ASSERT_TRUE(readSong(songText, mixer, arrangement));
    const std::size_t demoBar = 11520000 / static_cast<std::size_t>(roll.bpm);
    const std::size_t heard = 2 * demoBar;
    const std::size_t songFrames = static_cast<std::size_t>(arrangement.bars) * 11520000 / roll.bpm;

    const auto playSong = [&](std::size_t& from) {
        keys("e");
        ASSERT_TRUE(waitForScreen("the SONG page", [&](const Frame& f) { return screen().currentTab(f) == "SONG"; }));
        const std::size_t mark = capturedFrames();
        keys("space");
        ASSERT_TRUE(waitForCapture(mark + framesOf(reactionSeconds) + heard, 30000));
        keys("space");
        const Capture c = capture();
        const std::optional<std::size_t> onset = firstSound(c, mark, c.frames());
        ASSERT_TRUE(onset.has_value()) << "START on the SONG page played nothing";
        from = *onset;
    };

    start();
    ASSERT_TRUE(waitForScreen("TRACK page", [&](const Frame& f) { return showsTrackPage(screen(), f, 1); }));
    keys("q", 6);
    ASSERT_TRUE(showsProjectSlotOne("EMPTY SLOT"));
    keys("Right", 8);
    ASSERT_TRUE(waitForScreen("DEMO 1 / 10: Neon Transit", [&](const Frame& f) {
        return screen().pageTitle(f) == "DEMO 1 / 10" && slotName(f) == "Neon Transit";
    }));
    keys("Return");
    ASSERT_TRUE(waitForScreen("LOADED Neon Transit",
                              [&](const Frame& f) { return screen().status(f) == "LOADED Neon Transit"; }));
    std::size_t firstOnset = 0;
    ASSERT_NO_FATAL_FAILURE(playSong(firstOnset));

    // The song's export, watched on its progress panel.
    keys("w");
    ASSERT_TRUE(waitForScreen("the export's progress panel", [&](const Frame& f) {
        return screen().text(f, 224, 320, 18, 2) == "RENDERING SONG WAV";
    }));
    ASSERT_TRUE(waitForScreen("the song exported",
                              [&](const Frame& f) { return screen().status(f) == "SAVED Exports/Song-1.wav"; },
                              180000));

    keys("q");
    keys("Left", 7);
    ASSERT_TRUE(waitForScreen("PROJECT SLOT 2, empty", [&](const Frame& f) {
        return screen().pageTitle(f) == "PROJECT SLOT 2" && slotName(f) == "EMPTY SLOT";
    }));
    keys("s");
    keys(nameKeyPresses("NEON"));
    keys("s");
    ASSERT_TRUE(waitForScreen("SAVED NEON", [&](const Frame& f) { return screen().status(f) == "SAVED NEON"; }));
    ASSERT_EQ(quitWithMenu(), 0);
    const Capture first = capture();

    start();
    ASSERT_TRUE(waitForScreen("TRACK page", [&](const Frame& f) { return showsTrackPage(screen(), f, 1); }));
    keys("q", 6);
    ASSERT_TRUE(showsProjectSlotOne("EMPTY SLOT"));
    keys("Right");
    ASSERT_TRUE(waitForScreen("PROJECT SLOT 2 named NEON", [&](const Frame& f) {
        return screen().pageTitle(f) == "PROJECT SLOT 2" && slotName(f) == "NEON";
    }));
    keys("Return");
    ASSERT_TRUE(waitForScreen("LOADED NEON", [&](const Frame& f) { return screen().status(f) == "LOADED NEON"; }));
    std::size_t secondOnset = 0;
    ASSERT_NO_FATAL_FAILURE(playSong(secondOnset));
    ASSERT_EQ(quitWithMenu(), 0);
    const Capture second = capture();

    std::string header;
    const Capture exported = readWav(workDir() + "/Exports/Song-1.wav", header);
    EXPECT_EQ(exported.frames(), songFrames + framesOf(2.0));

    // Music: a level well above silence, nothing clipped, and a contour that moves (notes and
    // beats). The same notes in both runs and in the file: the engines of tracks 2 and 3 keep
    // their LFOs running freely from the program's start, so the waves differ in detail while the
    // harmony, half bar by half bar, and the loudness stay.
    const std::vector<double> once = contour(first, firstOnset, heard);
    const std::vector<double> again = contour(second, secondOnset, heard);
    const std::vector<double> file = contour(exported, 0, heard);
    EXPECT_GT(meanLevel(once), 0.02);
    EXPECT_LT(peak(first, firstOnset, firstOnset + heard), captureRail);
    const auto [quietest, loudest] = std::minmax_element(once.begin(), once.end());
    EXPECT_GT(*loudest, 2 * *quietest) << "a flat contour: no notes or beats";
    // A pitch class right at the 30 % line may fall either side of it in one half bar.
    const auto sameChords = [](const std::vector<unsigned>& a, const std::vector<unsigned>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (std::popcount(a[k] & b[k]) < 3 || std::popcount(a[k] ^ b[k]) > 1) return false;
        return true;
    };
    const std::vector<unsigned> playedOnce = chords(first, firstOnset, heard, demoBar / 2);
    EXPECT_EQ(playedOnce.size(), 4u);
    const std::vector<unsigned> playedAgain = chords(second, secondOnset, heard, demoBar / 2);
    const std::vector<unsigned> inTheFile = chords(exported, 0, heard, demoBar / 2);
    EXPECT_TRUE(sameChords(playedOnce, playedAgain)) << ::testing::PrintToString(playedOnce) << " then "
                                                     << ::testing::PrintToString(playedAgain);
    EXPECT_TRUE(sameChords(playedOnce, inTheFile)) << ::testing::PrintToString(playedOnce) << " and the file "
                                                   << ::testing::PrintToString(inTheFile);
    EXPECT_NEAR(20 * std::log10(meanLevel(file) / meanLevel(once)), 0, 1.5);
    EXPECT_NEAR(20 * std::log10(meanLevel(again) / meanLevel(once)), 0, 1.0);
}

} // namespace
} // namespace e2e
