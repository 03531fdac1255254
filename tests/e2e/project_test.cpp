// The PROJECT page played from outside: notes typed on the ROLL page and saved as a project in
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

} // namespace
} // namespace e2e
