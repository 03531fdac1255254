// A new player's first five minutes, in one run of the program in the working folder the run
// command prepares: every page forward and back, every overlay opened and closed again, a note on
// each synth track, a demo loaded, played and exported, and a clean quit.
//
// Nothing may overlap anywhere: text drawn over other text reads as cells that are no glyph ('#'),
// so every line the frame and the pages draw must read clean on every screenshot.
#include "e2e/program_test.h"
#include "e2e/screens.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace e2e {
namespace {

constexpr std::size_t barFramesAt(int bpm) { return 11520000 / static_cast<std::size_t>(bpm); }

bool clean(const std::string& text) { return text.find('#') == std::string::npos; }

// Pages whose body is the list of parameter rows.
bool listPage(const std::string& tab) {
    static const std::vector<std::string> lists = {"OSC 1", "OSC 2", "OSC 3",     "FILTER", "EFFECTS",
                                           "LFO",   "GRAIN GEN", "NOISE",  "PRESET"};
    return std::find(lists.begin(), lists.end(), tab) != lists.end();
}

// Where a page's help lines are: the frame's two, or the page's own.
std::vector<std::pair<int, int>> lowerLines(const std::string& tab) {
    if (tab == "HELP") {
        std::vector<std::pair<int, int>> lines = {{42, 650}};
        for (int i = 1; i <= 8; ++i) lines.emplace_back(42, 198 + 46 * i);
        return lines;
    }
    if (tab == "SETTINGS") return {{32, 650}, {32, 682}, {52, 224}, {52, 279}, {32, 360}, {32, 392}};
    return {{32, 648}, {32, 675}};
}

class NewPlayer : public ProgramTest {
  protected:
    // Every line of `f` that the frame and the page's own list draw reads clean; the failure
    // names the line that does not.
    ::testing::AssertionResult readsClean(const Frame& f, const std::string& where) const {
        const std::string tab = screen().currentTab(f);
        std::vector<std::pair<std::string, std::string>> lines = {
            {"tab", tab}, {"header", screen().header(f)}, {"status", screen().status(f)}};
        for (const auto& [x, y] : lowerLines(tab))
            lines.emplace_back("line at y " + std::to_string(y), screen().text(f, x, y, 76));
        if (listPage(tab))
            for (int i = 0; i < 8; ++i) lines.emplace_back("row " + std::to_string(i), screen().row(f, i));
        for (const auto& [name, text] : lines)
            if (!clean(text) || (name == "tab" && text.empty()))
                return ::testing::AssertionFailure() << where << ": the " << name << " reads \"" << text << "\"";
        return ::testing::AssertionSuccess();
    }

    bool onTab(const std::string& tab) {
        return waitForScreen("the " + tab + " page", [&](const Frame& f) { return screen().currentTab(f) == tab; });
    }

    // Presses `open`, waits until the screen changes, checks it, presses `close` and waits for
    // `back` to be true again.
    void overlay(const std::string& what, const std::vector<std::string>& open, const std::string& close,
                 const std::function<bool(const Frame&)>& shows, const std::function<bool(const Frame&)>& back) {
        SCOPED_TRACE(what);
        keys(open);
        ASSERT_TRUE(waitForScreen(what + " open", shows));
        EXPECT_TRUE(readsClean(lastFrame(), what));
        keys(close);
        ASSERT_TRUE(waitForScreen(what + " closed", back));
        EXPECT_TRUE(readsClean(lastFrame(), what + " closed"));
    }

    std::string helpLine(const Frame& f) const { return screen().text(f, 32, 648, 76); }
};

const std::vector<std::string> forward = {"TRACK",  "OSC 1", "OSC 2",   "OSC 3",   "SAMPLE", "FILTER",
                                          "EFFECTS", "LFO",  "DRAW",    "MOD",     "MIX",    "PRESET",
                                          "NOISE",  "DRUMS", "PROJECT", "SONG",    "SCOPE",  "HELP",
                                          "ROLL",   "SETTINGS"};

TEST_F(NewPlayer, TheFirstFiveMinutes) {
    start();
    ASSERT_TRUE(waitForScreen("TRACK page", [&](const Frame& f) { return showsTrackPage(screen(), f, 1); }));
    EXPECT_TRUE(readsClean(lastFrame(), "TRACK"));

    // Every page, forward with R1 and back with L1. The GRAIN GEN page is there only for a sound
    // with a granular oscillator.
    for (const bool ahead : {true, false}) {
        std::vector<std::string> order = forward;
        if (!ahead) std::reverse(order.begin() + 1, order.end());
        for (std::size_t k = 1; k <= order.size(); ++k) {
            const std::string& next = order[k % order.size()];
            keys(ahead ? "e" : "q");
            ASSERT_TRUE(waitForScreen("the " + next + " page", [&](const Frame& f) {
                const std::string tab = screen().currentTab(f);
                if (tab == "GRAIN GEN") return true;
                return tab == next;
            }));
            if (screen().currentTab(lastFrame()) == "GRAIN GEN") {
                EXPECT_TRUE(readsClean(lastFrame(), "GRAIN GEN"));
                keys(ahead ? "e" : "q");
                ASSERT_TRUE(onTab(next));
            }
            EXPECT_TRUE(readsClean(lastFrame(), next)) << (ahead ? "forward" : "back");
        }
    }

    // The overlays, each opened and closed where the player meets it.
    keys("e");
    ASSERT_TRUE(onTab("OSC 1"));
    const std::string oscHelp = helpLine(lastFrame());
    overlay("the WAV browser", {"o"}, "Escape",
            [&](const Frame& f) { return helpLine(f) == "UP/DOWN SELECT   A LOAD   B BACK"; },
            [&](const Frame& f) { return helpLine(f) == oscHelp; });

    keys("q", 3); // TRACK, SETTINGS, ROLL
    const auto rollPlain = [&](const Frame& f) {
        return screen().currentTab(f) == "ROLL" && screen().text(f, 32, 130, 40) == "SYNTH 1";
    };
    ASSERT_TRUE(waitForScreen("the ROLL page of SYNTH 1", rollPlain));
    overlay("the pattern browser", {"F1"}, "Escape",
            [&](const Frame& f) { return screen().text(f, 32, 132, 40) == "<  Club  >"; }, rollPlain);
    overlay("the pattern menu", {"s"}, "Escape",
            [&](const Frame& f) { return screen().text(f, 52, 140, 15, 2) == "PIANO ROLL MENU"; }, rollPlain);
    overlay("the name keyboard of SAVE AS", {"s", "Down", "Return"}, "Escape",
            [&](const Frame& f) { return screen().text(f, 104, 148, 12, 2) == "SAVE PATTERN"; },
            [&](const Frame& f) { return screen().text(f, 104, 148, 12, 2) != "SAVE PATTERN"; });
    keys("Escape");
    ASSERT_TRUE(waitForScreen("the ROLL page again", rollPlain));

    keys("q", 3); // HELP, SCOPE, SONG
    ASSERT_TRUE(onTab("SONG"));
    const std::string songHints = "A CELL MENU   X COPY   Y PASTE";
    const std::string songHelp = "SELECT SONG ON/OFF   START PLAY/STOP   R2 SET LENGTH";
    const auto songPlain = [&](const Frame& f) {
        return screen().currentTab(f) == "SONG" && screen().text(f, 32, 590, 30) == songHints &&
               helpLine(f) == songHelp;
    };
    ASSERT_TRUE(waitForScreen("the SONG page", songPlain));
    overlay("the song cell menu", {"Return"}, "Escape",
            [&](const Frame& f) { return screen().text(f, 32, 590, 30) != songHints; }, songPlain);
    overlay("the XY motion editor", {"Escape"}, "Escape",
            [&](const Frame& f) { return helpLine(f) != songHelp; }, songPlain);

    keys("q");
    ASSERT_TRUE(onTab("PROJECT"));
    overlay("the project name keyboard", {"s"}, "Escape",
            [&](const Frame& f) { return screen().text(f, 104, 148, 12, 2) == "SAVE PROJECT"; },
            [&](const Frame& f) { return screen().pageTitle(f) == "PROJECT SLOT 1"; });

    keys("q");
    ASSERT_TRUE(onTab("DRUMS"));
    const std::string drumBrowserHelp = "UP/DOWN SELECT   A OPEN / LOAD   Y PREVIEW   B BACK";
    const auto drumGrid = [&](const Frame& f) {
        return screen().currentTab(f) == "DRUMS" && screen().text(f, 32, 130, 14) == "DRUM SEQUENCER";
    };
    ASSERT_TRUE(waitForScreen("the drum grid", drumGrid));
    overlay("the drum sample browser", {"o"}, "Escape",
            [&](const Frame& f) { return helpLine(f) == drumBrowserHelp; }, drumGrid);
    overlay("the drum settings", {"bracketright"}, "bracketleft",
            [&](const Frame& f) { return screen().text(f, 32, 130, 14) == "DRUM SETTINGS"; }, drumGrid);

    keys("e", 4); // PROJECT, SONG, SCOPE, HELP
    ASSERT_TRUE(onTab("HELP"));
    const std::string helpTitle = screen().pageTitle(lastFrame());
    overlay("the second help page", {"bracketright"}, "bracketleft",
            [&](const Frame& f) { return screen().pageTitle(f) != helpTitle; },
            [&](const Frame& f) { return screen().pageTitle(f) == helpTitle; });

    // A note on each synth track: C4 from OSC 1 of that track.
    keys("e", 3); // ROLL, SETTINGS, TRACK
    ASSERT_TRUE(onTab("TRACK"));
    for (int track = 1; track <= 3; ++track) {
        SCOPED_TRACE("SYNTH " + std::to_string(track));
        if (track > 1) keys("Down");
        ASSERT_TRUE(waitForScreen("SYNTH " + std::to_string(track),
                                  [&](const Frame& f) { return showsTrackPage(screen(), f, track); }));
        keys("Return");
        ASSERT_TRUE(onTab("OSC 1"));
        const std::size_t on = capturedFrames();
        holdKey("z", true);
        ASSERT_TRUE(waitForCapture(on + framesOf(1.0)));
        holdKey("z", false);
        ASSERT_TRUE(waitForCapture(capturedFrames() + framesOf(0.5)));
        const Capture c = capture();
        const std::optional<std::size_t> sound = firstSound(c, on, c.frames());
        ASSERT_TRUE(sound.has_value()) << "Y played nothing";
        EXPECT_GT(peak(c, *sound, c.frames()), 300);
        keys("q");
        ASSERT_TRUE(onTab("TRACK"));
    }
    keys("Up", 2);
    ASSERT_TRUE(waitForScreen("SYNTH 1", [&](const Frame& f) { return showsTrackPage(screen(), f, 1); }));

    // The first demo: loaded, played from the SONG page, exported.
    keys("q", 6);
    ASSERT_TRUE(onTab("PROJECT"));
    keys("Right", 8);
    ASSERT_TRUE(
        waitForScreen("DEMO 1 / 10", [&](const Frame& f) { return screen().pageTitle(f) == "DEMO 1 / 10"; }));
    keys("Return");
    ASSERT_TRUE(waitForScreen("LOADED Neon Transit",
                              [&](const Frame& f) { return screen().status(f) == "LOADED Neon Transit"; }));
    EXPECT_TRUE(readsClean(lastFrame(), "the demo loaded"));
    keys("e");
    ASSERT_TRUE(onTab("SONG"));
    EXPECT_TRUE(readsClean(lastFrame(), "the demo's song"));
    const std::size_t mark = capturedFrames();
    keys("space");
    ASSERT_TRUE(waitForCapture(mark + framesOf(0.5) + barFramesAt(60), 30000));
    keys("space");
    const Capture c = capture();
    const std::optional<std::size_t> onset = firstSound(c, mark, c.frames());
    ASSERT_TRUE(onset.has_value()) << "the demo played nothing";
    EXPECT_GT(peak(c, *onset, c.frames()), 3000);

    keys("w");
    ASSERT_TRUE(waitForScreen("the song exported",
                              [&](const Frame& f) { return screen().status(f) == "SAVED Exports/Song-1.wav"; },
                              180000));
    EXPECT_TRUE(readsClean(lastFrame(), "after the export"));
    EXPECT_TRUE(fileExists(workDir() + "/Exports/Song-1.wav"));
    ASSERT_EQ(quitWithMenu(), 0);
}

} // namespace
} // namespace e2e
