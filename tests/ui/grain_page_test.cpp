// The GRAIN GEN page: its rows at their limits, PLAY on row 0, B in and out of step editing,
// the step keys, X and Y, what leaving the page ends, and the panel of the last 16 steps.
#include "editor_fixture.h"
#include "ui/frame_fixture.h"

#include "sequencer/grain_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/grain_page.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// A captured rest is stored with velocity 0 by `capture`.
constexpr int rest = -1;
// Velocity of every non-rest captured step; the edit and roll checks compare against it.
constexpr int noteVelocity = 100;

// Track 0 unless a test selects another synth track.
GrainGenerator& generator(int track = 0) { return grainGenerators[static_cast<std::size_t>(track)]; }

// Steps as the generator writes them, oldest first; `rest` for a silent step.
void capture(const std::vector<int>& notes, int track = 0) {
    // Each note is appended through `remember`, so the last element of `notes` is the newest step.
    for (int note : notes) generator(track).remember(note, note == rest ? 0 : noteVelocity);
}

// The page needs a hybrid sound whose first oscillator is granular; the last drawing test shows
// draw leaving the page for any other source.
void makeGranular(vora::Preset& sound) {
    sound.hybrid = true;
    sound.osc[0].source = vora::OscSource::Granular;
}

class GrainPageTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        openPage();
    }
    // A fresh editor on the page, with a sound the generator can play.
    static void openPage() {
        // openPage runs again inside every case loop, so each case starts from the editor's
        // defaults, not from the previous case's edits.
        resetEditor();
        makeGranular(patch);
        synth->setPreset(patch);
        page = generatorPage;
        row = 0;
    }
};

TEST_F(GrainPageTest, RowsShowTheSelectedGeneratorsSettings) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PLAY", "0"},          {"ROOT MIDI", "60"},  {"SCALE", "MINOR PENTATONIC"},
        {"OCTAVES", "2"},       {"RATE", "1/8"},      {"PROBABILITY", "75"},
        {"GATE PERCENT", "70"}, {"STEP SPREAD", "4"}, {"SEED", "1"}};
    const std::vector<Control> rows = editControls();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k].label, expected[k].first);
        EXPECT_EQ(rows[k].value, expected[k].second) << rows[k].label;
    }
}

TEST_F(GrainPageTest, RowsStopAtTheirLimitsAndChoicesWrap) {
    struct Case {
        std::string label;
        std::function<void()> scene;
        int action;
        int times;
        std::function<int()> value;
        int expected;
        std::string text;
    };
    // Builds a getter for one generator field on one track; it is called after the presses, so it
    // reads the updated value.
    const auto field = [](int GrainGenerator::*f, int track = 0) {
        return [f, track] { return generator(track).*f; };
    };
    const auto none = [] {};
    // Worked limits: ROOT MIDI starts at 60 and 30 presses stop at 84 or 36. SCALE has four
    // choices, so four Rights come back to 0 and one Left from 0 wraps to 3; A steps like Right.
    // RATE wraps too: two Lefts from 1/8 reach 3 (1/2), three Rights reach 0 (1/16). PROBABILITY
    // moves by 5 from 75 and clamps to 0..100, GATE PERCENT to 5..95, STEP SPREAD to 1..10 and
    // SEED to 1..9999.
    const Case cases[] = {
        {"ROOT MIDI", none, rightAction, 30, field(&GrainGenerator::root), 84, "84"},
        {"ROOT MIDI", none, leftAction, 30, field(&GrainGenerator::root), 36, "36"},
        {"ROOT MIDI", [] { selectedSynthTrack = 2; }, rightAction, 1, field(&GrainGenerator::root, 2), 61,
         "61"},
        {"SCALE", none, rightAction, 4, field(&GrainGenerator::scale), 0, "MINOR PENTATONIC"},
        {"SCALE", none, leftAction, 1, field(&GrainGenerator::scale), 3, "MAJOR"},
        {"SCALE", none, aAction, 1, field(&GrainGenerator::scale), 1, "MAJOR PENTATONIC"},
        {"SCALE", none, rightAction, 2, field(&GrainGenerator::scale), 2, "MINOR"},
        {"OCTAVES", none, rightAction, 5, field(&GrainGenerator::octaves), 3, "3"},
        {"OCTAVES", none, leftAction, 5, field(&GrainGenerator::octaves), 1, "1"},
        {"RATE", none, leftAction, 2, field(&GrainGenerator::division), 3, "1/2"},
        {"RATE", none, rightAction, 3, field(&GrainGenerator::division), 0, "1/16"},
        {"PROBABILITY", none, rightAction, 1, field(&GrainGenerator::probability), 80, "80"},
        {"PROBABILITY", none, rightAction, 10, field(&GrainGenerator::probability), 100, "100"},
        {"PROBABILITY", none, leftAction, 20, field(&GrainGenerator::probability), 0, "0"},
        {"GATE PERCENT", none, leftAction, 20, field(&GrainGenerator::gate), 5, "5"},
        {"GATE PERCENT", none, rightAction, 10, field(&GrainGenerator::gate), 95, "95"},
        {"STEP SPREAD", none, rightAction, 10, field(&GrainGenerator::spread), 10, "10"},
        {"STEP SPREAD", none, leftAction, 10, field(&GrainGenerator::spread), 1, "1"},
        {"SEED", none, leftAction, 1, field(&GrainGenerator::seed), 1, "1"},
        {"SEED", [] { generator().seed = 9998; }, rightAction, 3, field(&GrainGenerator::seed), 9999, "9999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + " x" + std::to_string(c.times));
        openPage();
        // The scene runs after openPage so its change (another track, a seed near the top) is not
        // reset before the presses.
        c.scene();
        // Rows are found by label, so the cases do not depend on row order.
        row = rowOf(c.label);
        press(c.action, c.times);
        EXPECT_EQ(c.value(), c.expected);
        EXPECT_EQ(control(c.label).value, c.text);
        // No case here is on row 0, so none may switch the generator on.
        EXPECT_EQ(editorGenerator().enabled, 0) << "only row 0 plays";
    }
}

// A toggles PLAY, Right only switches it on and Left only switches it off; only an off-to-on
// change clears the captured steps and stops the preview loop.
TEST_F(GrainPageTest, PlayOnRowZeroTogglesAndSwitchingOnStartsAFreshPhrase) {
    struct Case {
        const char* name;
        bool playing;
        int action;
        bool expectPlaying;
        bool expectFresh; // history cleared and the preview stopped
    };
    const Case cases[] = {
        {"A from off", false, aAction, true, true},
        {"A from on", true, aAction, false, false},
        {"Right from off", false, rightAction, true, true},
        {"Right from on", true, rightAction, true, false},
        {"Left from on", true, leftAction, false, false},
        {"Left from off", false, leftAction, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openPage();
        capture({60, 62, rest, 67});
        generator().enabled = c.playing ? 1 : 0;
        // A loop can only be running while the generator is off.
        if (!c.playing) {
            grainPreview.track = 0;
            grainPreview.count = 4;
        }
        // The preview may only survive a press when it was running before it.
        const bool previewBefore = grainPreview.playing();
        press(c.action);
        EXPECT_EQ(generator().enabled, c.expectPlaying ? 1 : 0);
        // `written` counts captured steps: 4 from the capture above, or 0 after a fresh start.
        EXPECT_EQ(generator().written, c.expectFresh ? 0u : 4u);
        EXPECT_EQ(grainPreview.playing(), previewBefore && !c.expectFresh);
        EXPECT_EQ(control("PLAY").value, c.expectPlaying ? "1" : "0");
    }
}

TEST_F(GrainPageTest, ThePlayRowItselfAlsoStartsAFreshPhrase) {
    capture({60, 62});
    // Changing the PLAY control directly also clears the two captured steps; a second change(1)
    // holds it on instead of toggling.
    control("PLAY").change(1);
    EXPECT_EQ(generator().enabled, 1);
    EXPECT_EQ(generator().written, 0u);
    control("PLAY").change(1);
    EXPECT_EQ(generator().enabled, 1) << "held at on";
    row = rowOf("ROOT MIDI");
    press(aAction);
    EXPECT_EQ(generator().enabled, 1) << "A off row 0 steps the row";
    // A on the ROOT MIDI row moves the root from 60 to 61, like Right.
    EXPECT_EQ(generator().root, 61);
}

TEST_F(GrainPageTest, BEntersEditModeWithCapturedStepsAndAlwaysLeavesIt) {
    struct Case {
        const char* name;
        std::vector<int> steps;
        bool playing;
        bool enters;
        std::string status;
    };
    // B is refused only when nothing is captured, whether or not the generator plays; with steps
    // it enters edit mode even with PLAY off.
    const Case cases[] = {
        {"nothing captured, off", {}, false, false, "TURN PLAY ON TO GENERATE STEPS"},
        {"nothing captured, playing", {}, true, false, "TURN PLAY ON TO GENERATE STEPS"},
        {"captured, playing", {60, rest, 64}, true, true, "EDIT CAPTURED GRAIN STEPS"},
        {"captured, off", {60, rest, 64}, false, true, "EDIT CAPTURED GRAIN STEPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openPage();
        capture(c.steps);
        GrainGenerator& g = generator();
        g.enabled = c.playing ? 1 : 0;
        // Non-default values so the test can see which ones entering edit mode resets: random back
        // to the seed, degree 0, note -1, no pending release, step 0.
        g.seed = 7;
        g.random = 12345;
        g.degree = 4;
        g.note = 64;
        g.releasePending = true;
        grainEditStep = 2;
        // A copy of the history, so both B presses can be checked to leave the captured steps
        // untouched.
        const auto history = g.history;

        press(bAction);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(grainEditMode, c.enters);
        EXPECT_EQ(g.history, history);
        if (!c.enters) {
            EXPECT_EQ(g.enabled, c.playing ? 1 : 0) << "a refused B changes nothing";
            continue;
        }
        EXPECT_EQ(g.enabled, 0) << "the captured steps stay as they are";
        EXPECT_EQ(g.note, -1);
        EXPECT_FALSE(g.releasePending);
        EXPECT_EQ(g.random, 7u) << "the walk starts again from its seed";
        EXPECT_EQ(g.degree, 0);
        EXPECT_EQ(grainEditStep, 0);

        // The generator is off now; B must still lead back out.
        press(bAction);
        EXPECT_FALSE(grainEditMode);
        EXPECT_EQ(status, "GRAIN GENERATOR SETTINGS");
        EXPECT_EQ(g.history, history);
    }
}

TEST_F(GrainPageTest, EditModeKeysEditTheSelectedStepNotTheRows) {
    struct Case {
        const char* name;
        std::vector<int> actions;
        int selected;
        GrainGenerator::Step step; // the selected step afterwards
    };
    const int ticks = 24, gate = 16; // the default 1/8 step at 70 percent
    const GrainGenerator::Step first{60, noteVelocity, ticks, gate, false};
    // Copies the first step and applies one change, so each case spells out only what differs.
    const auto with = [first](auto change) {
        GrainGenerator::Step s = first;
        change(s);
        return s;
    };
    // Up/Down move the note by 1 and R2/L2 the velocity by 4. Left from step 0 wraps to step 2,
    // the last of three, which holds 64. On the rest at step 1, A leaves the step unmuted with
    // note 60 and velocity 96.
    const Case cases[] = {
        {"Up", {upAction}, 0, with([](auto& s) { s.note = 61; })},
        {"Down", {downAction}, 0, with([](auto& s) { s.note = 59; })},
        {"R2", {r2Action}, 0, with([](auto& s) { s.velocity = noteVelocity + 4; })},
        {"L2", {l2Action}, 0, with([](auto& s) { s.velocity = noteVelocity - 4; })},
        {"A", {aAction}, 0, with([](auto& s) { s.muted = true; })},
        {"Left wraps", {leftAction}, 2, {64, noteVelocity, ticks, gate, false}},
        {"Right, A on a rest", {rightAction, aAction}, 1, {60, 96, ticks, gate, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openPage();
        capture({60, rest, 64});
        press(bAction);
        ASSERT_TRUE(grainEditMode);
        // Cleared after B, so any message from the edit keys, such as an R2 recall, would show
        // below.
        status = "";
        for (int action : c.actions) press(action);
        EXPECT_EQ(grainEditStep, c.selected);
        EXPECT_EQ(generator().phraseStep(c.selected), c.step);
        // The rows keep row 0 while edit mode takes the keys.
        EXPECT_EQ(row, 0);
        EXPECT_EQ(generator().enabled, 0) << "A on row 0 mutes in edit mode";
        EXPECT_EQ(status, "") << "R2 is not a recall here";
    }
}

TEST_F(GrainPageTest, LeavingThePageEndsEditModeAndThePreview) {
    struct Case {
        int action;
        int page;
    };
    // L1 and R1 leave for the preset and noise pages; Start keeps the page at generatorPage yet
    // must still end editing and the loop.
    for (const Case c :
         {Case{l1Action, presetPage}, Case{r1Action, noisePage}, Case{startAction, generatorPage}}) {
        SCOPED_TRACE(c.action);
        openPage();
        capture({60, rest, 64});
        // The preview starts before B so both can be seen ending.
        press(yAction);
        ASSERT_TRUE(grainPreview.playing());
        press(bAction);
        ASSERT_TRUE(grainEditMode);
        press(c.action);
        EXPECT_EQ(page, c.page);
        EXPECT_FALSE(grainEditMode);
        EXPECT_FALSE(grainPreview.playing());
    }
}

TEST_F(GrainPageTest, XCopiesAndYLoopsThePhrase) {
    struct Case {
        const char* name;
        std::vector<int> steps;
        std::vector<int> actions;
        std::string status;
        bool previewing;
        int page;
        // Only the Y-in-edit-mode case expects edit mode to survive its keys.
        bool editing = false;
    };
    // Y is refused with nothing captured or with only rests, and a second Y stops the loop. X with
    // nothing captured is refused; from edit mode while looping it copies, opens the roll and ends
    // both the loop and editing.
    const Case cases[] = {
        {"Y, nothing captured", {}, {yAction}, "TURN PLAY ON TO GENERATE STEPS", false, generatorPage},
        {"Y, only rests", {rest, rest}, {yAction}, "PHRASE HAS ONLY RESTS", false, generatorPage},
        {"Y", {60, rest}, {yAction}, "GRAIN LOOP PREVIEW - Y STOP / X COPY", true, generatorPage},
        {"Y twice", {60, rest}, {yAction, yAction}, "GRAIN LOOP STOPPED", false, generatorPage},
        {"Y in edit mode",
         {60, rest},
         {bAction, yAction},
         "GRAIN LOOP PREVIEW - Y STOP / X COPY",
         true,
         generatorPage,
         true},
        {"X, nothing captured", {}, {xAction}, "TURN PLAY ON TO GENERATE STEPS", false, generatorPage},
        {"X from edit mode while looping",
         {60, rest, 64},
         {yAction, bAction, xAction},
         "GRAIN PHRASE COPIED TO ROLL",
         false,
         rollPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openPage();
        capture(c.steps);
        for (int action : c.actions) press(action);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(grainPreview.playing(), c.previewing);
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(grainEditMode, c.editing);
    }
    // The copy wrote the notes from the bar of the roll's edit position.
    EXPECT_EQ(pianoRoll.notes[0][60].velocity, noteVelocity);
    EXPECT_EQ(pianoRoll.notes[48][64].velocity, noteVelocity);
}

TEST(GrainNoteName, MidiSixtyIsC4AndSharpsAreWrittenWithAHash) {
    const std::pair<int, const char*> cases[] = {{60, "C4"},  {61, "C#4"}, {59, "B3"},  {70, "A#4"},
                                                 {66, "F#4"}, {0, "C-1"},  {127, "G9"}, {72, "C5"}};
    // MIDI 60 is C4, so the octave is note / 12 - 1: 0 gives C-1 and 127 gives G9.
    for (const auto& [note, name] : cases) EXPECT_EQ(grainNoteName(note), name) << note;
}

// ---- drawing ----

constexpr SDL_Color noteInk{191, 211, 222, 255};
constexpr SDL_Color infoInk{255, 218, 160, 255};

class GrainDrawing : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        makeGranular(patch);
        page = generatorPage;
    }
    // Two pixels inside the cell's corner reads its background, clear of the outline and the
    // centred text.
    SDL_Color fill(int cell) const {
        const SDL_Rect r = grainHistoryCell(cell);
        return at(r.x + 2, r.y + 2);
    }
    bool textIn(int cell, const std::string& text, SDL_Color ink) const {
        const SDL_Rect r = grainHistoryCell(cell);
        const int width = static_cast<int>(text.size()) * glyphWidth;
        // Text is centred in the cell: "A#3" is 3 * glyphWidth wide and starts (r.w - width) / 2
        // from the left edge.
        return textMismatch(r.x + (r.w - width) / 2, r.y + (r.h - glyphHeight) / 2, text, 1, ink) == 0;
    }
    int inkIn(int cell, SDL_Color ink) const {
        const SDL_Rect r = grainHistoryCell(cell);
        // Any pixel of this ink in the cell counts, so 0 means the cell shows no text in that
        // colour.
        return count(r.x, r.y, r.w, r.h, ink);
    }
};

// Sums the three components, to rank cells from darker to lighter.
int brightness(SDL_Color c) { return c.r + c.g + c.b; }

TEST_F(GrainDrawing, TheLastSixteenStepsOldestFirstWithRestsMutesPreviewAndSelection) {
    // 20 steps: the first four are gone, the panel starts at the fifth (A3).
    for (int i = 0; i < 20; ++i) generator().remember(i == 6 ? rest : 53 + i, i == 6 ? 0 : 80 + i);
    generator().phraseStep(3).muted = true; // C4
    grainPreview.track = 0;
    grainPreview.count = 16;
    grainPreview.index = 6; // sounding step 5
    grainEditMode = true;
    grainEditStep = 3;
    draw();

    // With step i holding 53 + i at velocity 80 + i (step 6 a rest), cell k shows step k + 4: cell
    // 2 is the rest, cell 3 is 60 at velocity 87 and cell 15 is 72 (C5).
    EXPECT_EQ(textMismatch(grainTextX, grainHeadingY, "LAST 16 STEPS   SYNTH 1", 1, palette::secondary), 0);
    EXPECT_TRUE(textIn(0, "A3", noteInk));
    EXPECT_TRUE(textIn(1, "A#3", noteInk));
    EXPECT_TRUE(textIn(2, "--", noteInk));
    EXPECT_TRUE(textIn(15, "C5", noteInk));
    // The muted step is drawn in another colour, so no note-ink pixels are found in it.
    EXPECT_EQ(inkIn(3, noteInk), 0) << "a muted step's text is dimmer";
    EXPECT_GT(brightness(fill(0)), brightness(fill(2))) << "a rest sits on a darker cell";
    EXPECT_EQ(fill(3), fill(2)) << "and so does a muted step";
    EXPECT_NE(fill(5), fill(0)) << "the step the preview plays stands out";
    EXPECT_NE(fill(5), fill(2));
    EXPECT_EQ(fill(4), fill(0));

    // The info line counts steps from 1, so grainEditStep 3 shows as STEP 4; 87 is that step's
    // velocity, 80 + 7.
    EXPECT_EQ(textMismatch(grainTextX, grainInfoY, "STEP 4   VELOCITY 87   MUTED", 1, infoInk), 0);
    const SDL_Rect selected = grainHistoryCell(3);
    // Samples the outline 3 pixels left of the selected cell at mid-height, then expects the same
    // colour on its right edge but not beside cell 8.
    const SDL_Color frame = at(selected.x - 3, selected.y + selected.h / 2);
    EXPECT_NE(frame, palette::panels) << "the selected cell is outlined";
    EXPECT_EQ(at(selected.x + selected.w + 1, selected.y + selected.h / 2), frame);
    const SDL_Rect other = grainHistoryCell(8);
    EXPECT_NE(at(other.x - 3, other.y + other.h / 2), frame);
}

// Track 2 is headed SYNTH 3. Only three cells get text, and without edit mode no info line is
// drawn.
TEST_F(GrainDrawing, AShortPhraseLeavesTheLaterCellsEmptyAndNoStepLineOutsideEditMode) {
    selectedSynthTrack = 2;
    makeGranular(extraPatches[1]);
    capture({72, rest, 75}, 2);
    draw();
    EXPECT_EQ(textMismatch(grainTextX, grainHeadingY, "LAST 16 STEPS   SYNTH 3", 1, palette::secondary), 0);
    EXPECT_TRUE(textIn(0, "C5", noteInk));
    EXPECT_TRUE(textIn(2, "D#5", noteInk));
    for (int cell = 3; cell < 16; ++cell) EXPECT_EQ(inkIn(cell, noteInk), 0) << cell;
    EXPECT_EQ(count(grainTextX, grainInfoY, 600, glyphHeight, infoInk), 0);
}

TEST_F(GrainDrawing, ASoundWithoutGrainsSendsThePlayerOnAndEndsEditingAndThePreview) {
    capture({60, 64});
    grainPreview.track = 0;
    grainPreview.count = 2;
    grainEditMode = true;
    // The source changes after capture, so it is draw itself that moves to the noise page and ends
    // edit mode and the loop.
    patch.osc[0].source = vora::OscSource::Analog;
    draw();
    EXPECT_EQ(page, noisePage);
    EXPECT_FALSE(grainEditMode);
    EXPECT_FALSE(grainPreview.playing());
}

} // namespace
