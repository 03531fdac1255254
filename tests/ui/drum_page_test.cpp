// The DRUMS page: its settings rows at their limits, the grid's hits and accents, the factory
// beats, the sample kit, the user slots with their ".name" files, START, and where the grid, a
// hit and the playhead are drawn.
#include "editor_fixture.h"
#include "ui/frame_fixture.h"

#include "sequencer/drums.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "support/wave_bytes.h"
#include "ui/buttons.h"
#include "ui/drum_page.h"
#include "ui/drum_settings.h"
#include "ui/input.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Returns a reference into the global pattern, so a test both reads and edits the live part;
// callers pass an index from 0 to drumParts - 1.
DrumTrack& part(int index) { return drums.tracks[static_cast<std::size_t>(index)]; }

// Makes the parent folders first, so nested paths such as DrumSamples/mine/clap.wav can be
// written. The stream is a temporary that is destroyed at the end of the statement, so the file is
// closed and complete before the next line reads it.
void writeBytes(const std::string& path, const wave_bytes::Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A built-in kit of short ramps in the working folder, all files but `missing` (-1: none).
void writeKit(int kit, int missing = -1) {
    // Part i gets a ramp of 100 + i frames at 44100 Hz, so each file has its own length. Part 7's
    // file, for example, is 107 frames, which the kit test checks after loading.
    for (int i = 0; i < drumParts; ++i)
        if (i != missing)
            writeBytes(std::string("DrumSamples/") + pylonKitFolder +
                           pylonKitFiles[static_cast<std::size_t>(kit)][static_cast<std::size_t>(i)],
                       wave_bytes::simpleWave(100 + static_cast<unsigned>(i), 44100));
}

// Every test starts from resetEditor's state, with the drum page shown.
class DrumPageTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        page = drumPage;
    }
    // Opens the settings view with row r selected, so the next Left, Right, A or Y acts on that
    // row rather than on the grid.
    static void settingsRow(int r) {
        drumSettings = true;
        drumRow = r;
    }
};

// Each case starts from a fresh editor with part 3 selected, presses one key a number of times on
// one settings row, and checks the value, the row's text and that part 2 is untouched. Number rows
// clamp: LEVEL moves by 0.05, so 0.38 plus one step is 0.43; seven Right presses end at 1; and
// 0.04999 minus one step stops at 0. Choice rows wrap: Left from beat 1 gives beat 6 (index 5),
// and Left from slot 1 gives slot 8 (index 7).
TEST_F(DrumPageTest, SettingsRowsStopAtTheirLimitsAndChoicesWrap) {
    struct Case {
        int row;
        std::function<void()> scene;
        int action;
        int times;
        std::function<float()> value;
        float expected;
        std::string text; // what the row shows afterwards
    };
    const auto level = [] { return part(3).level; };
    const Case cases[] = {
        {3, [] {}, rightAction, 7, level, 1, val("LEVEL", 1)},
        {3, [] {}, leftAction, 30, level, 0, val("LEVEL", 0)},
        {3, [] { part(3).level = 0.04999f; }, leftAction, 1, level, 0, val("LEVEL", 0)},
        {3, [] { part(3).level = 0.38f; }, rightAction, 1, level, 0.43f, val("LEVEL", 0.43f)},
        {4, [] {}, rightAction, 13, [] { return part(3).tune; }, 12, val("TUNE", 12)},
        {4, [] {}, leftAction, 13, [] { return part(3).tune; }, -12, val("TUNE", -12)},
        {5, [] {}, leftAction, 10, [] { return part(3).decay; }, 0, val("DECAY", 0)},
        {6, [] {}, rightAction, 11, [] { return part(3).tone; }, 1, val("TONE", 1)},
        {7, [] {}, leftAction, 11, [] { return part(3).pan; }, -1, val("PAN", -1)},
        {7, [] {}, rightAction, 10, [] { return part(3).pan; }, 1, val("PAN", 1)},
        {8, [] {}, rightAction, 7, [] { return drums.volume; }, 1, val("MASTER", 1)},
        {0, [] {}, leftAction, 1, [] { return drums.kit; }, 1, "KIT 909 STYLE"},
        {0, [] {}, rightAction, 2, [] { return drums.kit; }, 0, "KIT 808 STYLE"},
        {1, [] {}, leftAction, 1, [] { return drumFactory; }, 5, "FACTORY BEAT 6  A LOAD"},
        {1, [] { drumFactory = 5; }, rightAction, 1, [] { return drumFactory; }, 0, "FACTORY BEAT 1  A LOAD"},
        {2, [] {}, leftAction, 1, [] { return drumSlot; }, 7, "USER SLOT 8  A RECALL"},
        {2, [] { drumSlot = 7; }, rightAction, 1, [] { return drumSlot; }, 0, "USER SLOT 1  A RECALL"},
        {9, [] {}, rightAction, 1, [] { return drums.enabled; }, 0, "DRUMS MUTED"},
        {10, [] {}, leftAction, 1, [] { return pylonKit; }, 1, "PYLON PUNCH KIT  A LOAD"},
        {11, [] {}, leftAction, 1, [] { return drums.resolution; }, 5, "RESOLUTION 1/64T"},
        {11, [] { drums.resolution = 5; }, rightAction, 1, [] { return drums.resolution; }, 0,
         "RESOLUTION 1/16"},
        {12, [] {}, rightAction, 5, [] { return drums.bars; }, 4, "PATTERN LENGTH 4 BAR(S)"},
        {12, [] { drums.bars = 3; }, leftAction, 5, [] { return drums.bars; }, 1, "PATTERN LENGTH 1 BAR(S)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The cases share the editor globals, so each one starts from start-up state. resetEditor
        // sets the page to 0, which is why the page is set again next.
        resetEditor();
        page = drumPage;
        // Part 3 is the selected part, so the per-part rows edit part(3).
        drumTrack = 3;
        settingsRow(c.row);
        // The scene runs after the row is chosen, so values it sets, such as drumFactory = 5 or
        // level 0.38, are where the presses start from.
        c.scene();
        // A copy of a neighbouring part, compared after the presses, proves the edit stays on part
        // 3.
        const DrumTrack otherPart = part(2);
        press(c.action, c.times);
        EXPECT_EQ(c.value(), c.expected);
        EXPECT_EQ(drumSettingText(c.row), c.text);
        EXPECT_EQ(part(2), otherPart) << "only the selected part changes";
    }
}

// Changing the grid keeps the cursor on the same tick where that tick is a step, and otherwise
// puts it on the step before. The cases give 12 ticks a step at 1/16, 8 at 1/16T, 6 at 1/32 and 2
// at 1/64T. So 1/16T step 15 is tick 120, which is 1/32 step 20. 1/16 step 15 is tick 180, which
// falls between 1/16T steps 22 and 23 and gives 22. 1/64T step 95 is tick 190, which at 1/16 gives
// step 15.
TEST_F(DrumPageTest, TheCursorKeepsItsTimeAcrossGridAndLengthChanges) {
    struct Case {
        const char* name;
        int bars, resolution, cursor;
        int row, action;
        int expectedCursor;
    };
    const Case cases[] = {
        {"1/16T step 15 to 1/32 keeps tick 120", 1, 1, 15, 11, rightAction, 20},
        {"1/16 step 15 to 1/16T is the step before its tick", 1, 0, 15, 11, rightAction, 22},
        {"1/64T step 95 to 1/16 wraps the grid", 1, 5, 95, 11, rightAction, 15},
        {"two bars to one holds the cursor on the last step", 2, 0, 28, 12, leftAction, 15},
    };
    // The cases run without a reset: each sets bars, resolution and cursor itself, and settingsRow
    // reopens the settings each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drums.bars = c.bars;
        drums.resolution = c.resolution;
        drumCursor = c.cursor;
        settingsRow(c.row);
        press(c.action);
        EXPECT_EQ(drumCursor, c.expectedCursor);
        // Whatever the change, the cursor must land inside the new grid.
        EXPECT_LT(drumCursor, drums.steps());
    }

    // Two bars of 1/16T have 48 steps, and the cursor wraps at either end.
    drums = DrumPattern{};
    drums.bars = 2;
    drums.resolution = 1;
    // Back on the grid, the D-pad moves the cursor and selects parts instead of editing rows.
    drumSettings = false;
    drumCursor = 47;
    press(rightAction);
    EXPECT_EQ(drumCursor, 0);
    press(leftAction);
    EXPECT_EQ(drumCursor, 47);
    drumTrack = 0;
    press(upAction);
    // Up from part 0 wraps to part 7, the last one.
    EXPECT_EQ(drumTrack, 7);
    press(downAction);
    EXPECT_EQ(drumTrack, 0);
}

// On the grid, Y on an empty step places an accented hit and plays the part at full level. A
// second Y drops only the accent and plays at unaccentedVelocity. A toggles the hit and takes any
// accent with it. Step 5 at 1/32 is tick 30, so every check reads index 30 of the part's bitsets.
TEST_F(DrumPageTest, AHitsAndYAccentsTheStepUnderTheCursor) {
    drums.resolution = 2; // 1/32: step 5 is tick 30
    // Starting muted shows that Y unmutes the drums, so the played hit is heard.
    drums.enabled = false;
    drumTrack = 4;
    drumCursor = 5;

    press(yAction);
    EXPECT_TRUE(part(4).hits[30]);
    EXPECT_TRUE(part(4).accents[30]);
    EXPECT_TRUE(drums.enabled) << "Y unmutes the drums to be heard";
    EXPECT_FLOAT_EQ(drumEngine.voices[4].amplitude, 1.0f);

    press(yAction);
    EXPECT_TRUE(part(4).hits[30]) << "the hit stays";
    EXPECT_FALSE(part(4).accents[30]);
    EXPECT_FLOAT_EQ(drumEngine.voices[4].amplitude, unaccentedVelocity);

    press(yAction);
    press(aAction);
    EXPECT_FALSE(part(4).hits[30]);
    EXPECT_FALSE(part(4).accents[30]) << "an accent never outlives its hit";
    press(aAction);
    EXPECT_TRUE(part(4).hits[30]);
    EXPECT_FALSE(part(4).accents[30]);
    // Only one tick of part 4 and none of part 3 are set, so the presses touched no other step or
    // part.
    EXPECT_EQ(part(4).hits.count(), 1u);
    EXPECT_EQ(part(3).hits.count(), 0u);

    // In the settings Y plays the part at 0.9 and changes no step.
    drumEngine.reset();
    drums.enabled = false;
    // With a settings row selected, Y auditions the selected part instead of editing the grid.
    settingsRow(5);
    press(yAction);
    EXPECT_FLOAT_EQ(drumEngine.voices[4].amplitude, 0.9f);
    EXPECT_TRUE(drums.enabled);
    EXPECT_EQ(part(4).accents.count(), 0u);
}

// R2 and L2 switch to the settings and back, and B toggles between them. X opens the drum sample
// browser over the drum page without turning the page.
TEST_F(DrumPageTest, TriggersBAndXSwitchViewsOrExplain) {
    press(r2Action);
    EXPECT_TRUE(drumSettings);
    EXPECT_EQ(status, "") << "R2 shows the settings here rather than recalling a slot";
    press(l2Action);
    EXPECT_FALSE(drumSettings);
    press(bAction);
    EXPECT_TRUE(drumSettings);
    press(bAction);
    EXPECT_FALSE(drumSettings);
    press(xAction);
    EXPECT_TRUE(browser && drumBrowser);
    EXPECT_EQ(page, drumPage);
}

// Every pattern field is moved away from the factory values first and a voice is sounding, so the
// load must replace the pattern, move the cursor to 0 and silence voice 1.
TEST_F(DrumPageTest, AOnTheFactoryRowLoadsTheWholeBeatAndSilencesTheVoices) {
    drums.bars = 3;
    drums.resolution = 2;
    drums.volume = 0.2f;
    drums.enabled = false;
    part(0).hits.set(500);
    drumCursor = 70;
    // Starts voice 1, so there is a sound for the load to cut.
    drumEngine.trigger(1, drums, 1);
    settingsRow(1);
    // Three Right presses from beat index 0 select index 3, shown as FACTORY BEAT 4.
    press(rightAction, 3);
    press(aAction);
    EXPECT_EQ(drums, factoryDrums(3));
    // Factory beat index 3 uses kit 1, the one the KIT row shows as 909 STYLE.
    EXPECT_EQ(drums.kit, 1);
    EXPECT_EQ(drumCursor, 0);
    EXPECT_EQ(drumEngine.voices[1].amplitude, 0);

    drums = DrumPattern{};
    // Row 0 is the KIT row, where A must leave the pattern alone.
    settingsRow(0);
    press(aAction);
    EXPECT_EQ(drums, DrumPattern{}) << "A loads only on the factory row";
    drumSettings = false;
    drumCursor = 0;
    press(aAction);
    EXPECT_TRUE(part(0).hits[0]) << "on the grid A is a hit";
}

// The first press starts the transport, unmutes the drums and ends any audition; the second press
// stops the transport and must not unmute.
TEST_F(DrumPageTest, STARTUnmutesTheDrumsOnlyWhenItStartsTheTransport) {
    drums.enabled = false;
    auditionActive = true;
    press(startAction);
    EXPECT_TRUE(pianoRoll.playing());
    EXPECT_TRUE(drums.enabled);
    EXPECT_FALSE(auditionActive);

    drums.enabled = false;
    press(startAction);
    EXPECT_FALSE(pianoRoll.playing());
    EXPECT_FALSE(drums.enabled) << "stopping leaves the mute as it is";
}

// Kit 1 is written without part 5's file, so the first load must fail as a whole: no names, no
// samples, and the mute kept. Once every file exists, the same press loads each part and unmutes.
TEST_F(DrumPageTest, TheSampleKitLoadsWholeOrNotAtAll) {
    writeKit(1, 5);
    drums.enabled = false;
    settingsRow(drumSampleKitRow);
    press(rightAction); // the punch kit
    press(aAction);
    EXPECT_EQ(status, pylonKitFailed);
    EXPECT_EQ(drumFiles, DrumFileNames{});
    EXPECT_TRUE(drumSamples[0].pcm.empty());
    EXPECT_FALSE(drums.enabled);

    writeKit(1);
    press(aAction);
    EXPECT_EQ(status, "LOADED PYLON PUNCH KIT");
    // Names are kept relative to the DrumSamples folder.
    EXPECT_EQ(drumFiles[0], "Pylon House Core/kicks/punch-02.wav");
    // Part 7's ramp was written as 107 frames at 44100 Hz by writeKit.
    EXPECT_EQ(drumSamples[7].pcm.size(), 107u);
    EXPECT_EQ(drumSamples[7].rate, 44100u);
    EXPECT_TRUE(drums.enabled);
}

// The saved slot must bring back the pattern with its edits, each part's sample name and the
// sample data itself; parts with no name come back empty.
TEST_F(DrumPageTest, AUserSlotKeepsPatternSamplesAndName) {
    writeBytes("DrumSamples/mine/clap.wav", wave_bytes::simpleWave(321));
    ASSERT_TRUE(readDrumSample("mine/clap.wav", drumSamples[4]));
    drumFiles[4] = "mine/clap.wav";
    drums = factoryDrums(1);
    drums.bars = 2;
    part(4).hits.set(200);
    part(6).tune = -7;
    // drumSlot 2 saves to drums-3.zanto with a .name file beside it, and drumFactory 4 appears in
    // the name as BEAT 5: both count from 1.
    drumFactory = 4;
    drumSlot = 2;
    press(selectAction);
    EXPECT_EQ(status, "DRUM PATTERN SAVED");
    EXPECT_EQ(readTextFile("drums-3.zanto.name"), "909 KIT - BEAT 5\n");

    const DrumPattern saved = drums;
    const DrumSample clap = drumSamples[4];
    // Both ways to recall are tried, each from a cleared pattern with no names, no samples and
    // cursor 9, so every checked value has to come from the slot.
    for (int via : {recallAction, aAction}) {
        SCOPED_TRACE(via == aAction ? "A on the slot row" : "recall");
        drums = DrumPattern{};
        drumFiles = {};
        drumSamples = {};
        drumCursor = 9;
        if (via == aAction) settingsRow(drumSlotRow);
        press(via);
        EXPECT_EQ(status, "DRUM PATTERN LOADED");
        EXPECT_EQ(drums, saved);
        EXPECT_EQ(drumFiles[4], "mine/clap.wav");
        EXPECT_EQ(drumSamples[4].pcm, clap.pcm);
        EXPECT_TRUE(drumSamples[3].pcm.empty());
        EXPECT_EQ(drumCursor, 0);
    }
}

// Slot 1 is saved once with a sample in part 0. Each case then spoils the recall a different way,
// fills the editor with factory beat 2 and marker values, and expects the recall to fail with none
// of them changed.
TEST_F(DrumPageTest, AFailedRecallChangesNothing) {
    writeBytes("DrumSamples/gone.wav", wave_bytes::simpleWave(50));
    drumFiles[0] = "gone.wav";
    press(selectAction);
    ASSERT_EQ(status, "DRUM PATTERN SAVED");
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"an empty slot", [] { drumSlot = 5; }},
        {"a sample gone missing", [] { std::filesystem::remove("DrumSamples/gone.wav"); }},
        {"a damaged file", [] { writeTextFile("drums-1.zanto", "ZANTO-DRUMS-2 0 1 0.7 1 0\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot 0 is set before the damage, so the empty-slot case can point at slot 5 instead.
        drumSlot = 0;
        // The cases run in order and their damage stays: the sample deleted by the second case is
        // still gone in the third.
        c.damage();
        drums = factoryDrums(2);
        drumFiles = {"a.wav"};
        drumSamples[0].pcm = {0.5f};
        drumCursor = 7;
        press(recallAction);
        EXPECT_EQ(status, drumRecallFailed);
        EXPECT_EQ(drums, factoryDrums(2));
        EXPECT_EQ(drumFiles[0], "a.wav");
        EXPECT_EQ(drumSamples[0].pcm, std::vector<float>{0.5f});
        EXPECT_EQ(drumCursor, 7);
    }
}

// Each pass clears both paths, puts a folder at one of them and saves to slot 1; a block at either
// path must turn the save into drumSaveFailed.
TEST_F(DrumPageTest, ASaveThatCannotBeCompletedIsReported) {
    for (const char* blocked : {"drums-1.zanto", "drums-1.zanto.name"}) {
        SCOPED_TRACE(blocked);
        // remove_all also takes away the folder that the previous pass made.
        std::filesystem::remove_all("drums-1.zanto");
        std::filesystem::remove_all("drums-1.zanto.name");
        // A folder where the file would go makes its rename fail.
        ASSERT_EQ(mkdir(blocked, 0755), 0);
        press(selectAction);
        EXPECT_EQ(status, drumSaveFailed);
    }
}

// ---- drawing ----

class DrumDrawing : public FrameTest {};

// Cell (step, part) has its top-left corner at x = 116 + 54 * step and y = 170 + 47 * part, so
// part 2's step 3 starts at (278, 264); inside reads the cell's middle at (+24, +17).
TEST_F(DrumDrawing, GridHitsPlayheadAndCursorSitWhereTheGeometrySays) {
    page = drumPage;
    drums = factoryDrums(0);
    drumTrack = 2;
    drumCursor = 3;
    // The factory beat is one bar of 16 steps, 192 ticks at 12 ticks a step, so 292 wraps to tick
    // 100, which lies in step 8 (ticks 96 to 107).
    drumPlayhead = 192 + 100; // the second time round: tick 100 is step 8
    status = "DRUM PATTERN LOADED";
    draw();
    const auto cell = [](int step, int partIndex) {
        return std::pair{116 + 54 * step, 170 + 47 * partIndex};
    };
    const auto inside = [this, &cell](int step, int partIndex) {
        const auto [x, y] = cell(step, partIndex);
        return at(x + 24, y + 17);
    };

    EXPECT_EQ(textMismatch(32, 130, "DRUM SEQUENCER", 1, palette::accent), 0);
    // The header follows the 14-character title at 12 px a character, and cursor 3 shows as STEP
    // 4/16.
    EXPECT_EQ(textMismatch(32 + 14 * 12, 130, "  STEP 4/16   1 BARS", 1, palette::secondary), 0);
    EXPECT_EQ(textMismatch(32, 170 + 7, "KICK", 1, palette::secondary), 0);
    // Part 2's label is 94 px below part 0's, and the selected part's label is drawn in the accent
    // colour.
    EXPECT_EQ(textMismatch(32, 170 + 47 * 2 + 7, "CH", 1, palette::accent), 0) << "the selected part";

    // The kick on step 0 is accented, the closed hat's step 2 a plain hit, the kick's step 1 empty.
    const SDL_Color accent = inside(0, 0);
    const SDL_Color hit = inside(2, 2);
    const SDL_Color empty = inside(1, 0);
    EXPECT_GT(accent.r, accent.g);
    EXPECT_GT(hit.g, hit.r);
    EXPECT_NE(accent, hit);
    EXPECT_NE(hit, empty);
    EXPECT_EQ(inside(4, 0), accent);
    EXPECT_EQ(inside(6, 2), hit);
    // A cell is 48 x 35 and the next one starts 54 px on.
    const auto [hx, hy] = cell(2, 2);
    // The cell's first and last pixels, (+0, +0) and (+47, +34), are in the hit colour; one pixel
    // past either edge is not.
    EXPECT_EQ(at(hx, hy), hit);
    EXPECT_EQ(at(hx + 47, hy + 34), hit);
    EXPECT_NE(at(hx + 48, hy + 17), hit);
    EXPECT_NE(at(hx + 24, hy + 35), hit);

    // The playhead's column: its empty cells are lighter than empty cells elsewhere.
    const SDL_Color playing = inside(8, 5);
    EXPECT_NE(playing, inside(9, 5));
    EXPECT_NE(playing, inside(4, 5)) << "nor a beat's first step";
    // Lighter is measured as the sum of the three channels.
    EXPECT_GT(playing.r + playing.g + playing.b, inside(9, 5).r + inside(9, 5).g + inside(9, 5).b);
    EXPECT_NE(inside(8, 2), hit) << "a hit under the playhead shows it too";

    // The cursor outline on step 3 of the closed hat: on its edge, not inside.
    const auto [cx, cy] = cell(3, 2);
    const SDL_Color cursor = at(cx, cy + 17);
    EXPECT_EQ(at(cx + 47, cy + 17), cursor);
    EXPECT_EQ(at(cx + 24, cy), cursor);
    EXPECT_EQ(at(cx + 24, cy + 34), cursor);
    EXPECT_NE(inside(3, 2), cursor);
    // Top and bottom give 2 rows of 48 px each, 192 pixels; the two sides give 2 columns each over
    // the 31 px between, 124 pixels; 316 in all. Finding exactly that many in the grid area means
    // no other pixel uses the cursor colour.
    EXPECT_EQ(count(100, 160, 900, 400, cursor), 2 * 2 * 48 + 2 * 2 * (35 - 4)) << "a 2 px outline, once";

    // Part 2 has no entry in drumFiles, and its line reads SYNTH.
    EXPECT_EQ(textMismatch(32, 590, "CH: SYNTH", 1, palette::secondary), 0);
    EXPECT_EQ(
        textMismatch(32, 648, "D-PAD CURSOR   A HIT   Y ACCENT   START TRANSPORT", 1, palette::secondary), 0);
    EXPECT_EQ(textMismatch(32, 675, "X WAV   L2/R2 GRID OR SETTINGS   SELECT SAVE", 1, palette::secondary),
              0);
    EXPECT_EQ(textMismatch(32, 716, "DRUM PATTERN LOADED", 1, palette::statusText), 0);
}

// Rows start at y 163 and sit 28 px apart. The selected row, 4, is drawn in a warm colour on an
// accent bar whose left edge at x 33 the row above lacks. The part line names part 6's file.
TEST_F(DrumDrawing, SettingsListTheRowsWithTheSelectedOneOnABar) {
    page = drumPage;
    drumSettings = true;
    drumRow = 4;
    drumTrack = 6;
    drumFiles[6] = "Pylon House Core/percs/tom-03.wav";
    draw();
    EXPECT_EQ(textMismatch(32, 130, "DRUM SETTINGS", 1, palette::accent), 0);
    EXPECT_EQ(textMismatch(52, 163, "KIT 808 STYLE", 1, SDL_Color{191, 211, 222, 255}), 0);
    EXPECT_EQ(textMismatch(52, 163 + 28 * 4, val("TUNE", 0), 1, SDL_Color{255, 218, 160, 255}), 0);
    EXPECT_EQ(textMismatch(52, 163 + 28 * 12, "PATTERN LENGTH 1 BAR(S)", 1, SDL_Color{191, 211, 222, 255}),
              0);
    EXPECT_EQ(at(33, 160 + 28 * 4 + 1), palette::accent);
    EXPECT_NE(at(33, 160 + 28 * 3 + 1), palette::accent);
    EXPECT_EQ(textMismatch(32, 590, "TOM: Pylon House Core/percs/tom-03.wav", 1, palette::secondary), 0);
    EXPECT_EQ(textMismatch(32, 648, "LEFT/RIGHT EDIT   A LOAD FACTORY BEAT", 1, palette::secondary), 0);
}

} // namespace
