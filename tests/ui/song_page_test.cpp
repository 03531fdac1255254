// The SONG page and its XY editor: the cursor and move mode, copy and paste, the song length,
// the cell menu and the names it shows from the stored files, what is refused while the
// transport plays, the editing of the recorded XY points, and where the page draws them.
#include "editor_fixture.h"
#include "ui/frame_fixture.h"

#include "library/patch_slots.h"
#include "sequencer/drum_file.h"
#include "sequencer/pattern_file.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "ui/buttons.h"
#include "ui/input.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/song_input.h"
#include "ui/xy_editor.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Tick counts in the XY editor tests are written in bars of this many ticks.
constexpr int bar = songTicksPerBar;

// Returns a reference, so a test can both place a cell and read it back.
int& patternAt(int track, int b) {
    return song.patterns[static_cast<std::size_t>(track)][static_cast<std::size_t>(b)];
}
// Callers only pass the synth tracks 0 to 2, which are the tracks with sound cells.
int& clipAt(int track, int b) {
    return song.clips[static_cast<std::size_t>(track)][static_cast<std::size_t>(b)];
}
// The drum track has no sound cells: 0 there.
int soundOf(const SongArrangement& arrangement, int track, int b) {
    return track < 3 ? arrangement.clips[static_cast<std::size_t>(track)][static_cast<std::size_t>(b)] : 0;
}
int soundOf(int track, int b) { return soundOf(song, track, b); }

// Clears the arrangement, the mixer's XY points and pad, and the page's cursor and menu state. It
// also stops the transport, because a playhead of -1 counts as stopped.
void resetSongState() {
    song = SongArrangement{};
    trackMixer = SongMixer{};
    resetSongPage();
    pianoRoll.playhead = -1;
}

// A playhead of 0 counts as playing, which is what makes the page refuse edits.
void startPlaying() { pianoRoll.playhead = 0; }

// Stores an empty roll of the given length in the slot's file. A failed ASSERT inside this void
// helper returns from the helper only, not from the test.
void writeSongPattern(int track, int slot, int bars) {
    PianoRoll roll;
    roll.resizeBars(bars);
    ASSERT_TRUE(writePattern(roll, songPatternPath(track, slot)));
}

// Drum slots are stored as drums-<slot>.zanto, with their length in the pattern's bars field.
void writeDrumSlot(int slot, int bars) {
    DrumPattern pattern;
    pattern.bars = bars;
    ASSERT_TRUE(writeDrumFile("drums-" + std::to_string(slot) + ".zanto", pattern, DrumFileNames{}));
}

// The ticks come out in stored order, so comparing them to a vector checks the order as well as
// the values.
std::vector<int> pointTicks() {
    std::vector<int> ticks;
    for (const XYPoint& p : trackMixer.xyMotion) ticks.push_back(p.tick);
    return ticks;
}

// Runs the editor fixture first and then fresh(). On teardown it clears the song before the editor
// fixture tears down.
class SongPageTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        fresh();
    }
    void TearDown() override {
        resetSongState();
        EditorFixture::TearDown();
    }
    // These helpers are static so that the captureless lambdas in the case tables can call them.
    static void fresh() {
        resetEditor();
        resetSongState();
        page = songPage;
    }
    // A on the cell under the cursor opens the cell menu. This only works while stopped, and
    // fresh() leaves the transport stopped.
    static void openMenu(int track, int cursor) {
        songTrack = track;
        songCursor = cursor;
        press(aAction);
        ASSERT_TRUE(songCellMenu);
    }
};

TEST_F(SongPageTest, CursorWrapsTracksStopsAtTheEndsAndMoveModeCarriesTheCell) {
    struct Case {
        const char* name;
        int track, cursor;
        bool move;
        int action, times;
        int expectedTrack, expectedCursor;
    };
    // In move mode, two right presses from bar 2 land on bar 4. Bar 4 then holds the old bar 2,
    // bar 2 holds the old bar 3, and bar 3 holds the old bar 4.
    const Case cases[] = {
        {"up from the first track wraps to the drums", 0, 5, false, upAction, 1, 3, 5},
        {"down from the drums wraps to the first track", 3, 5, false, downAction, 1, 0, 5},
        {"left stops at the first bar", 1, 0, false, leftAction, 2, 1, 0},
        {"right stops at the last bar", 1, 63, false, rightAction, 2, 1, 63},
        {"right in move mode", 1, 2, true, rightAction, 2, 1, 4},
        {"left in move mode stops at the first bar", 3, 1, true, leftAction, 3, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        for (int b = 0; b < SongArrangement::slots; ++b) {
            // Patterns cycle -1 to 7 and sounds cycle -1 to 31, so adjacent cells differ and any
            // shift shows.
            patternAt(c.track, b) = b % 9 - 1;
            if (c.track < 3) clipAt(c.track, b) = b % 33 - 1;
        }
        // This snapshot serves both checks: no change at all without move mode, and the shifted
        // cells with it.
        const SongArrangement before = song;
        songTrack = c.track;
        songCursor = c.cursor;
        songMove = c.move;
        press(c.action, c.times);
        EXPECT_EQ(songTrack, c.expectedTrack);
        EXPECT_EQ(songCursor, c.expectedCursor);
        // Without move mode the arrows only move the cursor.
        if (!c.move) {
            EXPECT_EQ(song, before);
            continue;
        }
        // The cell now sits under the cursor; the cells it passed moved one bar back towards its start.
        const auto t = static_cast<std::size_t>(c.track);
        const int step = c.expectedCursor > c.cursor ? 1 : -1;
        EXPECT_EQ(patternAt(c.track, c.expectedCursor),
                  before.patterns[t][static_cast<std::size_t>(c.cursor)]);
        for (int b = c.cursor; b != c.expectedCursor; b += step) {
            EXPECT_EQ(patternAt(c.track, b), before.patterns[t][static_cast<std::size_t>(b + step)]) << b;
            EXPECT_EQ(soundOf(c.track, b), soundOf(before, c.track, b + step)) << b;
        }
        EXPECT_EQ(soundOf(c.track, c.expectedCursor), soundOf(before, c.track, c.cursor));
        // Moving a cell on one synth track leaves the sounds of the other synth tracks untouched.
        for (int other = 0; other < 3; ++other) {
            if (other == c.track) continue;
            EXPECT_EQ(song.clips[static_cast<std::size_t>(other)],
                      before.clips[static_cast<std::size_t>(other)]);
        }
    }
}

TEST_F(SongPageTest, PasteNeedsACellOfTheSameKind) {
    struct Case {
        const char* name;
        int copyTrack; // -1: nothing copied
        int pasteTrack;
        const char* status;
        int pattern, clip; // at the paste cell afterwards
        int bars;          // a pasted slot with no file counts one bar, placed at bar 10
    };
    // fresh() starts the song at 4 bars. A paste at bar 9 of a slot with no file counts as one
    // bar, so the song grows to 10. A refused paste leaves bar 9 holding pattern 2 and sound 3,
    // and the length at 4.
    const Case cases[] = {
        {"synth to another synth track", 0, 2, "CELL PASTED", 5, 7, 10},
        {"drums to drums", 3, 3, "CELL PASTED", 6, 0, 10},
        {"drums onto a synth track", 3, 1, "COPY A MATCHING CELL FIRST", 2, 3, 4},
        {"a synth cell onto the drums", 0, 3, "COPY A MATCHING CELL FIRST", 2, 0, 4},
        {"nothing copied", -1, 0, "COPY A MATCHING CELL FIRST", 2, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        patternAt(0, 0) = 5;
        clipAt(0, 0) = 7;
        patternAt(3, 0) = 6;
        // Marks bar 9 on every track so that a refused paste visibly leaves the cell as it was.
        for (int t = 0; t < 4; ++t) patternAt(t, 9) = 2;
        for (int t = 0; t < 3; ++t) clipAt(t, 9) = 3;
        // X copies bar 0, where fresh() leaves the cursor.
        if (c.copyTrack >= 0) {
            songTrack = c.copyTrack;
            press(xAction);
            EXPECT_EQ(status, "CELL COPIED");
        }
        songTrack = c.pasteTrack;
        songCursor = 9;
        press(yAction);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(patternAt(c.pasteTrack, 9), c.pattern);
        EXPECT_EQ(soundOf(c.pasteTrack, 9), c.clip);
        EXPECT_EQ(song.bars, c.bars);
    }
}

// Slot 1 of track 0 is stored as 2 bars and slot 3 of track 1 as 5. A pattern placed at bar b
// makes the song at least b plus its length, capped at 64: bar 5 gives 7 and bar 63 gives 64. Slot
// 2 has no file, so bar 9 gives 10. Bar 1 gives 3, which is below the current 4, so the length
// stays.
TEST_F(SongPageTest, SongGrowsOverAPlacedPatternByItsStoredLength) {
    writeSongPattern(0, 1, 2);
    writeSongPattern(1, 3, 5);
    struct Case {
        const char* name;
        std::function<void()> act;
        int expectedBars;
    };
    const Case cases[] = {
        {"picking slot 1 and closing with B",
         [] {
             openMenu(0, 5);
             press(rightAction);
             press(bAction);
         },
         7},
        {"closing with A",
         [] {
             openMenu(0, 5);
             press(rightAction);
             press(aAction);
         },
         7},
        {"at the last bar the song ends at 64",
         [] {
             openMenu(0, 63);
             press(rightAction);
             press(bAction);
         },
         64},
        {"a slot with no file counts one bar",
         [] {
             openMenu(0, 9);
             press(rightAction, 2);
             press(bAction);
         },
         10},
        {"a pattern inside the song changes nothing",
         [] {
             openMenu(0, 1);
             press(rightAction);
             press(bAction);
         },
         4},
        {"Y closes without growing",
         [] {
             openMenu(0, 5);
             press(rightAction);
             press(yAction);
         },
         4},
        {"pasting uses the pasted pattern's length, not the last cell looked at",
         [] {
             // Copies the 5-bar pattern from bar 0 of track 1, then looks at a one-bar cell in the
             // menu. The later paste at bar 10 must give 10 + 5 = 15 rather than 11.
             patternAt(1, 0) = 3;
             songTrack = 1;
             press(xAction);
             openMenu(1, 1); // names a one-bar cell: what a stale length would give
             press(bAction);
             songCursor = 10;
             press(yAction);
         },
         15},
    };
    // Whichever way a case ends, the menu must be closed afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.act();
        EXPECT_FALSE(songCellMenu);
        EXPECT_EQ(song.bars, c.expectedBars);
    }
}

// R2 sets the length to the cursor bar plus one, so cursor 11 gives 12 bars.
TEST_F(SongPageTest, R2SetsTheLengthToTheCursorBar) {
    songCursor = 11;
    press(r2Action);
    EXPECT_EQ(song.bars, 12);
    EXPECT_EQ(status, "SONG LENGTH: 12 BARS");
    songCursor = 0;
    // The recall action also sets the length: cursor 0 gives 1 bar. The status keeps the plural
    // form.
    press(recallAction);
    EXPECT_EQ(song.bars, 1);
    EXPECT_EQ(status, "SONG LENGTH: 1 BARS");
}

TEST_F(SongPageTest, CellMenuFieldsAndRanges) {
    struct Case {
        const char* name;
        int track, field;
        std::vector<int> presses;
        int expectedField;
        int pattern, clip; // the cell afterwards
    };
    // Field 0 is PATTERN, 1 is PRESET and 2 is DELETE. The drums have no PRESET, so they step
    // between 0 and 2. Patterns run from -1 to 8 and presets from -1 to 32, starting from the
    // empty cell's 0; for example, 12 right presses stop at 8.
    const Case cases[] = {
        {"down walks the synth fields", 0, 0, {downAction}, 1, 0, 0},
        {"down wraps after DELETE", 1, 2, {downAction}, 0, 0, 0},
        {"up wraps to DELETE", 2, 0, {upAction}, 2, 0, 0},
        {"the drums skip PRESET", 3, 0, {downAction}, 2, 0, 0},
        {"and go back to PATTERN", 3, 2, {downAction}, 0, 0, 0},
        {"R2 picks PRESET", 0, 0, {r2Action}, 1, 0, 0},
        {"L2 picks PATTERN", 0, 2, {l2Action}, 0, 0, 0},
        {"pattern stops at 8", 0, 0, std::vector<int>(12, rightAction), 0, 8, 0},
        {"pattern stops at -1", 0, 0, std::vector<int>(3, leftAction), 0, -1, 0},
        {"preset stops at 32", 0, 1, std::vector<int>(40, rightAction), 1, 0, 32},
        {"preset stops at -1", 2, 1, std::vector<int>(3, leftAction), 1, 0, -1},
        {"left/right on DELETE change nothing", 0, 2, {rightAction}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        openMenu(c.track, 4);
        cellField = c.field;
        for (int action : c.presses) press(action);
        EXPECT_TRUE(songCellMenu);
        EXPECT_EQ(cellField, c.expectedField);
        EXPECT_EQ(patternAt(c.track, 4), c.pattern);
        EXPECT_EQ(soundOf(c.track, 4), c.clip);
        EXPECT_EQ(song.bars, 4) << "R2 stays in the menu: it is not the length command here";
    }
}

TEST_F(SongPageTest, DeleteSilencesAndXResetsToBase) {
    struct Case {
        int track, field, action;
        bool menuOpen;
        int pattern, clip;
        const char* status;
    };
    // A on DELETE silences the cell as pattern -1 with sound 0 and closes the menu. X resets the
    // cell to 0 and 0 from any field and keeps the menu open.
    const Case cases[] = {
        {0, 2, aAction, false, -1, 0, "CELL DELETED - SILENT"},
        {3, 2, aAction, false, -1, 0, "CELL DELETED - SILENT"},
        {1, 0, xAction, true, 0, 0, "CELL RESET TO BASE"},
        {3, 2, xAction, true, 0, 0, "CELL RESET TO BASE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.track) + " " + c.status);
        fresh();
        patternAt(c.track, 6) = 4;
        if (c.track < 3) clipAt(c.track, 6) = 9;
        openMenu(c.track, 6);
        cellField = c.field;
        press(c.action);
        EXPECT_EQ(songCellMenu, c.menuOpen);
        EXPECT_EQ(patternAt(c.track, 6), c.pattern);
        EXPECT_EQ(soundOf(c.track, 6), c.clip);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(cellPatternName, c.pattern < 0 ? "SILENT" : "BASE") << "names follow every change";
    }
}

// A pattern cell is named "<slot> <name> / <bars>B", with UNTITLED when no name is stored. A sound
// value n reads the sound file at index n - 1: value 2 reads file 1 ("2 PAD"), and value 5 reads
// file 4 ("5 USER SOUND"). A missing file shows EMPTY SLOT, -1 shows SILENT and 0 shows BASE. An
// unreadable pattern, or a name with no pattern file, drops the length suffix and counts one bar.
// Drums have no preset name.
TEST_F(SongPageTest, CellNamesComeFromTheStoredFiles) {
    struct Case {
        const char* name;
        int track, pattern, clip;
        std::function<void()> files;
        std::string patternName, presetName;
        int bars;
    };
    const Case cases[] = {
        {"silent", 0, -1, -1, [] {}, "SILENT", "SILENT", 1},
        {"base", 1, 0, 0, [] {}, "BASE", "BASE", 1},
        {"named two-bar pattern and named sound", 0, 1, 2,
         [] {
             writeSongPattern(0, 1, 2);
             ASSERT_TRUE(writeStoredName(songPatternPath(0, 1), "NAME"));
             writeTextFile(userSoundPath(0, 1), "x");
             ASSERT_TRUE(writeStoredName(userSoundPath(0, 1), "PAD"));
         },
         "1 NAME / 2B", "2 PAD", 2},
        {"files without names", 2, 3, 5,
         [] {
             writeSongPattern(2, 3, 1);
             writeTextFile(userSoundPath(2, 4), "x");
         },
         "3 UNTITLED / 1B", "5 USER SOUND", 1},
        {"empty slots", 1, 8, 32, [] {}, "8 EMPTY SLOT", "32 EMPTY SLOT", 1},
        {"an unreadable pattern has no length", 0, 4, 0,
         [] { writeTextFile(songPatternPath(0, 4), "garbage"); }, "4 UNTITLED", "BASE", 1},
        {"a name file for a slot with no pattern", 1, 2, 0,
         [] { ASSERT_TRUE(writeStoredName(songPatternPath(1, 2), "GONE")); }, "2 GONE", "BASE", 1},
        {"drum slot", 3, 1, 0,
         [] {
             writeDrumSlot(1, 3);
             ASSERT_TRUE(writeStoredName("drums-1.zanto", "909 KIT - BEAT 2"));
         },
         "1 909 KIT - BEAT 2 / 3B", "", 3},
    };
    // Each case looks at bar 20, which is inside no other fixture data.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        c.files();
        patternAt(c.track, 20) = c.pattern;
        if (c.track < 3) clipAt(c.track, 20) = c.clip;
        openMenu(c.track, 20);
        EXPECT_EQ(cellPatternName, c.patternName);
        EXPECT_EQ(cellPresetName, c.presetName);
        EXPECT_EQ(cellPatternBars, c.bars);
    }
}

TEST_F(SongPageTest, CellsAndLengthAreRefusedWhileThePatternPlays) {
    struct Case {
        const char* name;
        std::function<void()> scene;
        int action;
        const char* status;
        int cursor; // afterwards
    };
    // Every case starts stopped with pattern 2 and sound 4 at bar 3. Then it plays and presses one
    // button, and the song must be unchanged afterwards.
    const char* locked = "STOP TO EDIT SONG CELLS";
    const Case cases[] = {
        {"A opens no menu", [] {}, aAction, locked, 3},
        {"X copies nothing", [] {}, xAction, locked, 3},
        {"Y pastes nothing",
         [] {
             clipboardReady = true;
             clipboardPattern = 7;
         },
         yAction, locked, 3},
        {"move mode moves only the cursor", [] { songMove = true; }, rightAction, locked, 4},
        {"R2", [] {}, r2Action, "STOP PLAYBACK TO SET SONG LENGTH", 3},
        {"SELECT does nothing", [] {}, selectAction, "", 3},
        {"the menu changes no cell", [] { songCellMenu = true; }, rightAction, locked, 3},
        {"nor deletes one",
         [] {
             songCellMenu = true;
             cellField = 2;
         },
         aAction, locked, 3},
        {"export", [] {}, exportAction, "STOP PLAYBACK TO EXPORT SONG", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        patternAt(0, 3) = 2;
        clipAt(0, 3) = 4;
        songCursor = 3;
        c.scene();
        // Records the menu state after the scene, since some scenes open the menu. The press while
        // playing must leave it as it was.
        const bool menu = songCellMenu;
        const SongArrangement before = song;
        // Playback starts only after the scene is set, so the scene's own setup is not refused.
        startPlaying();
        press(c.action);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(song, before);
        EXPECT_EQ(songCursor, c.cursor);
        EXPECT_EQ(songCellMenu, menu);
    }
}

// SELECT toggles song mode. L2 and export each render a WAV, numbered Song-1 and Song-2 in order,
// and song mode stays off after each one.
TEST_F(SongPageTest, StoppedPageCommands) {
    press(selectAction);
    EXPECT_TRUE(song.enabled);
    press(selectAction);
    EXPECT_FALSE(song.enabled);
    song.bars = 1;
    pianoRoll.bpm = 240;
    for (int action : {l2Action, exportAction}) {
        const std::string path = "Exports/Song-" + std::to_string(action == l2Action ? 1 : 2) + ".wav";
        press(action);
        EXPECT_EQ(status, "SAVED " + path);
        EXPECT_TRUE(fileExists(path));
        EXPECT_FALSE(song.enabled);
    }
    // B opens the XY editor with its cursor at the start of the cursor bar, 2 * bar ticks.
    songCursor = 2;
    press(bAction);
    EXPECT_TRUE(xyEditor);
    EXPECT_EQ(xyCursor, 2 * bar);
}

class XYEditorTest : public SongPageTest {
  protected:
    // Installs the points and opens the editor on the 4-bar song that fresh() leaves.
    static void withPoints(std::vector<XYPoint> points) {
        trackMixer.xyMotion = std::move(points);
        press(bAction);
        ASSERT_TRUE(xyEditor);
    }
};

TEST_F(XYEditorTest, InsertModeAddsAPointOnTheCurve) {
    struct Case {
        const char* name;
        std::vector<XYPoint> points;
        std::vector<int> presses; // after Y entered insert mode
        std::vector<int> ticks;
        int selected;
        float x, y; // of the selected point
        const char* status;
    };
    // Y enters insert mode with the cursor on point 0. Right steps 48 ticks at zoom 0 and A adds a
    // point whose value is interpolated from its neighbours; on an existing tick, A selects that
    // point instead. In the third case L2 steps from 10 to 9, and the new point there takes the
    // live pad's 0.3 and -0.2, becoming index 0.
    const Case cases[] = {
        {"half way between two points",
         {{0, -1, 1}, {bar, 1, -1}},
         {rightAction, rightAction, aAction},
         {0, 96, bar},
         1,
         0,
         0,
         "XY POINT ADDED"},
        {"on an existing point",
         {{0, -1, 1}, {bar, 1, -1}},
         {aAction},
         {0, bar},
         0,
         -1,
         1,
         "EXISTING XY POINT SELECTED"},
        {"before the first point the live pad plays",
         {{10, 0.5f, 0.5f}},
         {l2Action, aAction},
         {9, 10},
         0,
         0.3f,
         -0.2f,
         "XY POINT ADDED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        trackMixer.xyX = 0.3f; // the live pad: what plays before the first point
        trackMixer.xyY = -0.2f;
        withPoints(c.points);
        press(yAction);
        EXPECT_TRUE(xyPlaceMode);
        EXPECT_EQ(xyCursor, c.points[0].tick) << "the cursor starts on the selected point";
        for (int action : c.presses) press(action);
        EXPECT_FALSE(xyPlaceMode);
        EXPECT_EQ(pointTicks(), c.ticks);
        EXPECT_EQ(xyPointIndex, c.selected);
        EXPECT_FLOAT_EQ(trackMixer.xyMotion[static_cast<std::size_t>(xyPointIndex)].x, c.x);
        EXPECT_FLOAT_EQ(trackMixer.xyMotion[static_cast<std::size_t>(xyPointIndex)].y, c.y);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(XYEditorTest, InsertCursorStepsWithTheZoomAndStaysInTheSong) {
    struct Case {
        int zoom, from, action, times, expected;
    };
    // Right and left step 48, 24, 6 or 1 ticks at zooms 0 to 3, while L2 and R2 always step 1. The
    // cursor is clamped to the range 0 to 4 * bar - 1.
    const Case cases[] = {
        {0, 0, rightAction, 1, 48}, {1, 0, rightAction, 1, 24},
        {2, 0, rightAction, 1, 6},  {3, 0, rightAction, 1, 1},
        {0, 100, l2Action, 1, 99},  {0, 100, r2Action, 1, 101},
        {0, 10, leftAction, 1, 0},  {0, 4 * bar - 10, rightAction, 1, 4 * bar - 1},
        {3, 0, l2Action, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + " " + std::to_string(c.from));
        fresh();
        withPoints({});
        press(yAction);
        xyZoom = c.zoom;
        xyCursor = c.from;
        press(c.action, c.times);
        EXPECT_EQ(xyCursor, c.expected);
        // Moving the insert cursor never adds a point by itself.
        EXPECT_TRUE(trackMixer.xyMotion.empty());
    }
}

TEST_F(XYEditorTest, PointModeEdits) {
    const std::vector<XYPoint> three = {{10, 0.99f, -0.99f}, {11, 0, 0}, {200, -0.5f, 0.5f}};
    struct Case {
        const char* name;
        int selected;
        std::vector<int> presses;
        std::vector<int> ticks;
        int expectedSelected;
        float x0, y0; // the first point afterwards
        const char* status;
    };
    const char* occupied = "TIME OCCUPIED - DELETE OR MOVE THAT POINT FIRST";
    // L2 and R2 move the selected point by one tick, but not onto another point's tick: 0 onto 11
    // and 1 onto 10 are refused. X stops at 1 and Y stops at -1, and the selection stops at both
    // ends. Deleting the last point selects the new last one. When every point is deleted, further
    // presses leave the index at 0.
    const Case cases[] = {
        {"R2 onto the next point's tick", 0, {r2Action}, {10, 11, 200}, 0, 0.99f, -0.99f, occupied},
        {"L2 onto the previous point's tick", 1, {l2Action}, {10, 11, 200}, 1, 0.99f, -0.99f, occupied},
        {"L2 into free time", 0, {l2Action, l2Action}, {8, 11, 200}, 0, 0.99f, -0.99f, ""},
        {"R2 into free time", 2, {r2Action}, {10, 11, 201}, 2, 0.99f, -0.99f, ""},
        {"x stops at 1", 0, {upAction, upAction}, {10, 11, 200}, 0, 1, -0.99f, ""},
        {"A switches to y, which stops at -1",
         0,
         {aAction, downAction, downAction},
         {10, 11, 200},
         0,
         0.99f,
         -1,
         ""},
        {"selection stops at the ends",
         1,
         {rightAction, rightAction, rightAction},
         {10, 11, 200},
         2,
         0.99f,
         -0.99f,
         ""},
        {"deleting the last point selects the new last", 2, {xAction}, {10, 11}, 1, 0.99f, -0.99f, ""},
        {"deleting a middle point keeps the index", 1, {xAction}, {10, 200}, 1, 0.99f, -0.99f, ""},
        {"deleting everything", 2, {xAction, xAction, xAction, xAction, upAction}, {}, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        withPoints(three);
        xyPointIndex = c.selected;
        for (int action : c.presses) press(action);
        EXPECT_EQ(pointTicks(), c.ticks);
        EXPECT_EQ(xyPointIndex, c.expectedSelected);
        if (!c.ticks.empty()) {
            EXPECT_FLOAT_EQ(trackMixer.xyMotion[0].x, c.x0);
            EXPECT_FLOAT_EQ(trackMixer.xyMotion[0].y, c.y0);
        }
        EXPECT_EQ(status, c.status);
        // Inside the editor R2 moves points, so the song length stays at the 4 bars set by
        // fresh().
        EXPECT_EQ(song.bars, 4) << "R2 is not the length command in the editor";
    }
}

// The point at tick 2000 lies past the end of the 4-bar song. L2 moves it to the song's last tick,
// 4 * bar - 1, rather than to 1999, and it keeps index 1 and its value.
TEST_F(XYEditorTest, APointPastAShortenedSongComesBackInOrder) {
    withPoints({{100, 0, 0}, {2000, 0.5f, 0.5f}});
    xyPointIndex = 1;
    press(l2Action);
    EXPECT_EQ(pointTicks(), (std::vector<int>{100, 4 * bar - 1}));
    EXPECT_EQ(xyPointIndex, 1);
    EXPECT_FLOAT_EQ(trackMixer.xyMotion[1].x, 0.5f);
}

TEST_F(XYEditorTest, ZoomBackAndRefusalsWhilePlaying) {
    withPoints({{0, 0, 0}});
    // SELECT cycles the zoom through 1, 2, 3 and back to 0.
    for (int expected : {1, 2, 3, 0}) {
        press(selectAction);
        EXPECT_EQ(xyZoom, expected);
    }
    startPlaying();
    for (int action :
         {upAction, downAction, leftAction, rightAction, aAction, xAction, yAction, l2Action, r2Action}) {
        SCOPED_TRACE(action);
        status = "";
        press(action);
        EXPECT_EQ(status, "STOP SONG TO EDIT XY POINTS");
        EXPECT_EQ(pointTicks(), std::vector<int>{0});
        EXPECT_FALSE(xyPlaceMode);
        EXPECT_FALSE(xyEditY);
    }
    // Zoom only changes the view, so it is still accepted during playback.
    press(selectAction);
    EXPECT_EQ(xyZoom, 1) << "zoom works while playing";
    // Stops again so that insert mode can be entered and then left with B.
    pianoRoll.playhead = -1;
    press(yAction);
    EXPECT_TRUE(xyPlaceMode);
    press(bAction);
    EXPECT_FALSE(xyPlaceMode);
    EXPECT_TRUE(xyEditor) << "B first leaves insert mode";
    press(bAction);
    EXPECT_FALSE(xyEditor);
}

// Runs the song page on the pixel frame, with the song state cleared before and after each test.
class SongDrawing : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        resetSongState();
        page = songPage;
    }
    void TearDown() override {
        resetSongState();
        FrameTest::TearDown();
    }
};

TEST_F(SongDrawing, TitleCellMenuAndXYPoint) {
    song.enabled = true;
    song.bars = 12;
    songCellMenu = true;
    cellPatternName = "1 A NAME FAR LONGER THAN THIRTY-FOUR CHARACTERS / 2B";
    draw();
    EXPECT_EQ(textMismatch(32, 130, "SONG ON  12 BARS", 2, palette::accent), 0);
    EXPECT_EQ(textMismatch(196, 259, "CELL SETTINGS", 2, palette::accent), 0)
        << "below the first track's row";

    // A selected point at tick 96 of four bars and value 0 sits a quarter across the x lane,
    // half way down it.
    song.bars = 4;
    trackMixer.xyMotion = {{96, 0, 1}};
    xyEditor = true;
    draw();
    EXPECT_EQ(textMismatch(32, 130, "XY AUTOMATION", 2, palette::accent), 0);
    // The tick maps linearly across the graph: tick 0 lands on xyGraphX and the song's last tick
    // lands on the last column, using integer division.
    const int x = xyGraphX + 96 * (xyGraphWidth - 1) / (4 * bar - 1);
    // Value 0 on the x lane is drawn at y 261.
    EXPECT_EQ(at(x, 196 + 65), palette::accent);
    EXPECT_EQ(at(x, 352), palette::accent) << "y = 1 is the y lane's top";
}

} // namespace
