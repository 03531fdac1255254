// The ROLL page: its edit modes at their edges, the roll menu, the song pattern slots, the page's
// dispatch rules, and where the grid, a note and the cursor are drawn.
#include "editor_fixture.h"
#include "ui/frame_fixture.h"

#include "files/roll_midi.h"
#include "sequencer/pattern_file.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/input.h"
#include "ui/name_keyboard.h"
#include "ui/palette.h"
#include "ui/roll_menu.h"
#include "ui/roll_page.h"
#include "ui/screen.h"

#include <vora/voice.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Ticks in one bar. At the default 1/16 grid a step is 12 ticks, so bar - 12 is the last grid step
// of a bar; the drawing tests treat a bar as 192 ticks.
constexpr int bar = PianoRoll::steps;

// Reaches the selected track's pattern through editPattern, indexed by step, then pitch.
PianoRoll::Note& cell(int step, int pitch) {
    return editPattern().notes[static_cast<std::size_t>(step)][static_cast<std::size_t>(pitch)];
}

// The defaults match the note A writes at 1/16: velocity 100, length 9.
void putNote(int step, int pitch, int velocity = 100, int length = 9) {
    cell(step, pitch) = {static_cast<std::uint8_t>(velocity), static_cast<std::uint16_t>(length)};
}

// True when any voice of engine holds note, which is how the preview test sees a key still down.
bool heldOn(vora::Synth& engine, int note) {
    for (int v = 0; v < vora::Synth::voiceCount; ++v)
        if (engine.voice(v).held && engine.voice(v).note == note) return true;
    return false;
}

class RollPageTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        page = rollPage;
    }
    // Used between table cases so each starts from a reset editor on the roll page.
    static void fresh() {
        resetEditor();
        page = rollPage;
    }
};

TEST_F(RollPageTest, MoveTakesTheNoteAndTheCursorOnlyIntoAnEmptyCell) {
    struct Case {
        const char* name;
        std::function<void()> scene;
        int action;
        int step, pitch; // the cursor afterwards
        std::vector<std::pair<int, int>> notes;
    };
    // The cursor starts at step 24, pitch 60. RIGHT moves the note one 12-tick grid step to 36 and
    // UP moves it one semitone to 61. A target holding a note, an edge, or an empty cell under the
    // cursor leaves both the note and the cursor in place.
    const Case cases[] = {
        {"right one grid step", [] { putNote(24, 60); }, rightAction, 36, 60, {{36, 60}}},
        {"up one semitone", [] { putNote(24, 60); }, upAction, 24, 61, {{24, 61}}},
        {"onto an occupied cell",
         [] {
             putNote(24, 60);
             putNote(36, 60, 50);
         },
         rightAction,
         24,
         60,
         {{24, 60}, {36, 60}}},
        {"onto an occupied cell below",
         [] {
             putNote(24, 60);
             putNote(24, 59, 50);
         },
         downAction,
         24,
         60,
         {{24, 60}, {24, 59}}},
        {"no note under the cursor: not even the cursor moves",
         [] { putNote(36, 60); },
         rightAction,
         24,
         60,
         {{36, 60}}},
        {"no note, up", [] {}, upAction, 24, 60, {}},
        {"left edge",
         [] {
             rollStep = 0;
             putNote(0, 60);
         },
         leftAction,
         0,
         60,
         {{0, 60}}},
        {"top pitch",
         [] {
             rollPitch = 127;
             putNote(24, 127);
         },
         upAction,
         24,
         127,
         {{24, 127}}},
        {"last grid step",
         [] {
             rollStep = bar - 12;
             putNote(bar - 12, 60);
         },
         rightAction,
         bar - 12,
         60,
         {{bar - 12, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        rollEdit = RollEdit::Move;
        rollStep = 24;
        rollPitch = 60;
        c.scene();
        // The listed cells are copied before the press so unchanged ones can be compared.
        std::vector<PianoRoll::Note> before;
        for (auto [step, pitch] : c.notes) before.push_back(cell(step, pitch));
        // The note under the cursor; its velocity is 0 when the cell is empty.
        const PianoRoll::Note moved = cell(rollStep, rollPitch);
        press(c.action);
        EXPECT_EQ(rollStep, c.step);
        EXPECT_EQ(rollPitch, c.pitch);
        // Counting every note catches a move that copies without clearing, or one that loses the
        // note.
        int notes = 0;
        for (const auto& row : editPattern().notes)
            for (const auto& note : row) notes += note.velocity != 0;
        EXPECT_EQ(notes, static_cast<int>(c.notes.size()));
        for (std::size_t k = 0; k < c.notes.size(); ++k) {
            const auto [step, pitch] = c.notes[k];
            SCOPED_TRACE(testing::Message() << step << "/" << pitch);
            // A note that moved keeps its velocity and length; one that stayed is unchanged.
            const bool arrived = step == c.step && pitch == c.pitch;
            EXPECT_EQ(cell(step, pitch), arrived && moved.velocity ? moved : before[k]);
        }
    }
}

TEST_F(RollPageTest, BarsGrowAndShrinkWithinOneToSixtyFour) {
    struct Case {
        const char* name;
        int bars;
        std::function<void()> scene;
        int action;
        int barsAfter;
        const char* status;
        int exportBarsAfter;
        bool stopsTransport;
    };
    // Each case starts the transport before pressing. Growth stops at 64 and shrinking stops at 1.
    // exportBars follows the length only when it changes and stays at its starting 4 otherwise. A
    // note at 3 * bar + 100 lies in the last of 4 bars and blocks the shrink; one at 3 * bar - 1
    // is bar 3's last tick and does not. Only a real shrink stops the transport.
    const Case cases[] = {
        {"grows by a bar", 4, [] {}, rightAction, 5, "", 5, false},
        {"64 bars do not grow", 64, [] {}, rightAction, 64, "", 4, false},
        {"shrinks by a bar, the master roll stops", 4, [] {}, leftAction, 3, "", 3, true},
        {"1 bar does not shrink", 1, [] {}, leftAction, 1, "", 4, false},
        {"notes in the last bar refuse", 4, [] { putNote(3 * bar + 100, 0, 1, 1); }, leftAction, 4,
         "DELETE NOTES IN LAST BAR FIRST", 4, false},
        {"notes before the last bar do not", 4, [] { putNote(3 * bar - 1, 127); }, leftAction, 3, "", 3,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        rollEdit = RollEdit::Bars;
        editPattern().resizeBars(c.bars);
        c.scene();
        press(startAction);
        ASSERT_TRUE(pianoRoll.playing());
        press(c.action);
        EXPECT_EQ(editPattern().bars(), c.barsAfter);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(exportBars, c.exportBarsAfter);
        EXPECT_EQ(pianoRoll.playing(), !c.stopsTransport);
    }
}

TEST_F(RollPageTest, ShrinkingKeepsTheCursorInsideThePattern) {
    editPattern().resizeBars(2);
    rollEdit = RollEdit::Bars;
    // The last grid step of bar 2. After the shrink it lands on the last step of bar 1.
    rollStep = 2 * bar - 12;
    press(leftAction);
    EXPECT_EQ(rollStep, bar - 12);
    // A in Bars mode jumps to the start of the next bar and wraps to the first.
    editPattern().resizeBars(3);
    // Step 100 lies in bar 1, so A goes to bar, then 2 * bar, then wraps to 0 in a 3-bar pattern.
    rollStep = 100;
    press(aAction);
    EXPECT_EQ(rollStep, bar);
    press(aAction, 2);
    EXPECT_EQ(rollStep, 0);
}

TEST_F(RollPageTest, ANoteLastsThreeQuartersOfAGridStep) {
    // Each length is three quarters of the grid step, rounded down: steps of 12, 8, 6, 4, 3 and 2
    // ticks give 9, 6, 4, 3, 2 and 1.
    const int lengths[] = {9, 6, 4, 3, 2, 1}; // 1/16, 1/16T, 1/32, 1/32T, 1/64, 1/64T
    for (int resolution = 0; resolution < 6; ++resolution) {
        SCOPED_TRACE(drumDivisionNames[static_cast<std::size_t>(resolution)]);
        fresh();
        pianoRoll.resolution = resolution;
        rollStep = 48;
        // A toggles a note at the cursor. The first press writes one at step 48, pitch 60, and the
        // second clears the cell.
        press(aAction);
        EXPECT_EQ(cell(48, 60).velocity, 100);
        EXPECT_EQ(cell(48, 60).length, lengths[resolution]);
        press(aAction);
        EXPECT_EQ(cell(48, 60), PianoRoll::Note{});
    }
}

TEST_F(RollPageTest, ANewGridRoundsTheCursorDown) {
    rollEdit = RollEdit::Resolution;
    rollStep = 36;
    // 36 is no multiple of the triplet step 8, so it rounds down to 32.
    press(rightAction); // 1/16 to 1/16T
    EXPECT_EQ(pianoRoll.resolution, 1);
    EXPECT_EQ(rollStep, 32);
    // Back at 1/16 (step 12), 32 rounds down to 24. The resolution then wraps from 0 to 5, where
    // 24 already lies on the 2-tick grid.
    press(leftAction, 2); // back through 1/16, which rounds again, and round to 1/64T
    EXPECT_EQ(pianoRoll.resolution, 5);
    EXPECT_EQ(rollStep, 24);
}

TEST_F(RollPageTest, SettingsStopAtTheirLimitsAndSlotsWrap) {
    struct Case {
        RollEdit mode;
        std::function<void()> scene;
        int action, times;
        std::function<int()> value;
        int expected;
    };
    // Grid moves stop at 0, bar - 12 and pitch 127. A note's length stays between 1 and one bar,
    // and on an empty cell no note is made. Velocity stays within 1 to 127. Tempo stops at 240 and
    // 40, and count-in stays within 1 to 3. The eight slots wrap between 0 and 7, and export bars
    // stay within 1 to 64. UP leaves exportGrains at 0 in Export and the pitch at 60 in
    // MidiImport.
    const Case cases[] = {
        {RollEdit::Grid, [] { rollStep = 0; }, leftAction, 1, [] { return rollStep; }, 0},
        {RollEdit::Grid, [] { rollStep = bar - 24; }, rightAction, 3, [] { return rollStep; }, bar - 12},
        {RollEdit::Grid, [] { rollPitch = 126; }, upAction, 3, [] { return rollPitch; }, 127},
        {RollEdit::Length, [] { putNote(0, 60, 100, 9); }, leftAction, 1,
         [] { return int(cell(0, 60).length); }, 1},
        {RollEdit::Length, [] { putNote(0, 60, 100, bar - 5); }, rightAction, 1,
         [] { return int(cell(0, 60).length); }, bar},
        {RollEdit::Length, [] {}, rightAction, 1, [] { return int(cell(0, 60).velocity); }, 0},
        {RollEdit::Velocity, [] { putNote(0, 60, 125); }, rightAction, 1,
         [] { return int(cell(0, 60).velocity); }, 127},
        {RollEdit::Velocity, [] { putNote(0, 60, 3); }, leftAction, 1,
         [] { return int(cell(0, 60).velocity); }, 1},
        {RollEdit::Tempo, [] {}, rightAction, 30, [] { return pianoRoll.bpm; }, 240},
        {RollEdit::Tempo, [] { pianoRoll.bpm = 42; }, leftAction, 1, [] { return pianoRoll.bpm; }, 40},
        {RollEdit::CountIn, [] {}, rightAction, 5, [] { return pianoRoll.countInBars; }, 3},
        {RollEdit::CountIn, [] {}, leftAction, 1, [] { return pianoRoll.countInBars; }, 1},
        {RollEdit::Slot, [] {}, leftAction, 1, [] { return patternSlot; }, 7},
        {RollEdit::Slot, [] { patternSlot = 7; }, rightAction, 1, [] { return patternSlot; }, 0},
        {RollEdit::Export, [] {}, rightAction, 70, [] { return exportBars; }, 64},
        {RollEdit::MidiExport, [] {}, leftAction, 5, [] { return exportBars; }, 1},
        {RollEdit::Export, [] {}, upAction, 1, [] { return int(exportGrains); }, 0},
        {RollEdit::MidiImport, [] {}, upAction, 1, [] { return rollPitch; }, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << rollEditNames[static_cast<std::size_t>(c.mode)] << " action "
                                        << c.action << " x" << c.times);
        fresh();
        rollEdit = c.mode;
        c.scene();
        press(c.action, c.times);
        EXPECT_EQ(c.value(), c.expected);
    }
}

TEST_F(RollPageTest, TempoReachesTrackZerosEngine) {
    rollEdit = RollEdit::Tempo;
    // One press in Tempo mode raises 120 to 125.
    press(rightAction);
    EXPECT_EQ(pianoRoll.bpm, 125);
    EXPECT_FLOAT_EQ(synth->tempo(), 125.0f);
}

TEST_F(RollPageTest, BCyclesTheTwelveModes) {
    // After the last mode, B wraps back to mode 0, which k % rollEditCount expects on the final
    // press.
    for (int k = 1; k <= rollEditCount; ++k) {
        press(bAction);
        EXPECT_EQ(static_cast<int>(rollEdit), k % rollEditCount);
    }
}

TEST_F(RollPageTest, YPreviewsTheCursorPitchUntilReleasedOrThePageTurns) {
    for (const int track : {0, 1}) {
        SCOPED_TRACE(track);
        fresh();
        selectedSynthTrack = track;
        vora::Synth& engine = track == 0 ? *synth : *extraSynths[0];
        rollPitch = 64;
        // The pressed flag sends the press and the release separately, as a held button would.
        dispatchAction(yAction, true);
        EXPECT_EQ(previewPitch, 64);
        EXPECT_TRUE(heldOn(engine, 64));
        dispatchAction(yAction, false);
        EXPECT_EQ(previewPitch, -1);
        EXPECT_FALSE(heldOn(engine, 64));

        dispatchAction(yAction, true);
        // R1 turns to the next page while Y is still held, which must release the note and clear
        // previewPitch.
        dispatchAction(r1Action, true);
        EXPECT_EQ(page, rollPage + 1);
        EXPECT_FALSE(heldOn(engine, 64));
        EXPECT_EQ(previewPitch, -1);
    }
}

TEST_F(RollPageTest, TriggersOpenAndCloseTheMenuAndR2LoadsASlotInSlotMode) {
    press(r2Action);
    EXPECT_TRUE(rollMenu);
    press(r2Action); // stays open, and is no recall
    EXPECT_TRUE(rollMenu);
    EXPECT_EQ(status, "");
    press(l2Action);
    EXPECT_FALSE(rollMenu);
    press(l2Action);
    EXPECT_FALSE(rollMenu);

    // In Slot mode R2 loads the song slot instead of opening the menu; slot 0 is empty here.
    rollEdit = RollEdit::Slot;
    press(r2Action);
    EXPECT_FALSE(rollMenu);
    EXPECT_EQ(status, "EMPTY SONG PATTERN SLOT");
}

TEST_F(RollPageTest, MenuRowsWrapAndTakeOnlyTheirButtons) {
    press(r2Action);
    // UP from row 0 wraps to row 12, so the menu has 13 rows.
    press(upAction);
    EXPECT_EQ(menuRow, 12);
    press(downAction);
    EXPECT_EQ(menuRow, 0);
    // While the menu is open the page's own buttons do nothing.
    for (int action : {startAction, xAction, yAction, selectAction, l1Action, recallAction}) {
        SCOPED_TRACE(action);
        press(action);
        EXPECT_TRUE(rollMenu);
        EXPECT_FALSE(pianoRoll.playing());
        EXPECT_EQ(page, rollPage);
        EXPECT_FALSE(namingPattern);
        EXPECT_EQ(previewPitch, -1);
        EXPECT_EQ(status, "");
    }
    // B closes the menu and leaves the edit mode on Grid.
    press(bAction);
    EXPECT_FALSE(rollMenu);
    EXPECT_EQ(static_cast<int>(rollEdit), static_cast<int>(RollEdit::Grid));
}

TEST_F(RollPageTest, MenuRowsChangeWhatTheirLabelsSay) {
    struct Case {
        const char* label;
        std::function<void()> scene;
        int action, times;
        std::function<int()> value;
        int expected;
    };
    // In the menu, tempo moves by 1 per press (120 to 123), unlike Tempo mode's step of 5. A note
    // at bar in a 2-bar pattern blocks the shrink. Grid resolution wraps from 0 to 5, and the
    // synth track wraps between 0 and 2.
    const Case cases[] = {
        {"TEMPO BPM", [] {}, rightAction, 3, [] { return pianoRoll.bpm; }, 123},
        {"TEMPO BPM", [] { pianoRoll.bpm = 41; }, leftAction, 3, [] { return pianoRoll.bpm; }, 40},
        {"PATTERN BARS", [] {}, rightAction, 2, [] { return editPattern().bars(); }, 3},
        {"PATTERN BARS",
         [] {
             editPattern().resizeBars(2);
             putNote(bar, 1);
         },
         leftAction, 1, [] { return editPattern().bars(); }, 2},
        {"GRID RESOLUTION", [] {}, leftAction, 1, [] { return pianoRoll.resolution; }, 5},
        {"COUNT IN BARS", [] {}, rightAction, 4, [] { return pianoRoll.countInBars; }, 3},
        {"EXPORT BARS", [] {}, rightAction, 100, [] { return exportBars; }, 64},
        {"EXPORT BARS", [] {}, leftAction, 5, [] { return exportBars; }, 1},
        {"EXPORT GRAIN GEN", [] {}, leftAction, 1, [] { return int(exportGrains); }, 0},
        {"SYNTH TRACK", [] {}, leftAction, 1, [] { return selectedSynthTrack; }, 2},
        {"SYNTH TRACK", [] { selectedSynthTrack = 2; }, rightAction, 1, [] { return selectedSynthTrack; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label << " action " << c.action << " x" << c.times);
        fresh();
        // No row uses the Velocity mode, so finding it after the press shows that a row borrowing
        // a mode gave it back.
        rollEdit = RollEdit::Velocity;
        rollMenu = true;
        // Looking the row up by its label keeps the table independent of row order.
        for (int k = 0; k < rollMenuRowCount; ++k)
            if (std::string(rollItems[static_cast<std::size_t>(k)].label) == c.label) menuRow = k;
        c.scene();
        press(c.action, c.times);
        EXPECT_EQ(c.value(), c.expected);
        EXPECT_TRUE(rollMenu);
        // Rows that borrow a mode of the page give the page its own mode back.
        EXPECT_EQ(static_cast<int>(rollEdit), static_cast<int>(RollEdit::Velocity));
    }
}

TEST_F(RollPageTest, ChoosingAnotherTrackMovesTheCursorAndTheExportLength) {
    struct Case {
        const char* name;
        std::function<void()> choose; // goes from track 0 to track 2
    };
    // Row 11 is SYNTH TRACK. LEFT there and UP on the TRACK page both go from track 0 to track 2.
    const Case cases[] = {
        {"SYNTH TRACK in the roll menu",
         [] {
             rollMenu = true;
             menuRow = 11;
             press(leftAction);
         }},
        {"the TRACK page",
         [] {
             page = trackPage;
             press(upAction);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Track 2's pattern gets 7 bars so the export length shows it was taken over; the cursor
        // at 96 shows the reset to 0.
        extraRolls[1].resizeBars(7);
        rollStep = 96;
        c.choose();
        EXPECT_EQ(selectedSynthTrack, 2);
        // Compared by address: the edited pattern is the second extra roll itself.
        EXPECT_EQ(&editPattern(), &extraRolls[1]);
        EXPECT_EQ(rollStep, 0);
        EXPECT_EQ(exportBars, 7);
    }
    // A on the row only closes the menu.
    page = rollPage;
    rollMenu = true;
    menuRow = 11;
    press(aAction);
    EXPECT_FALSE(rollMenu);
    EXPECT_EQ(selectedSynthTrack, 2);
}

TEST_F(RollPageTest, RecordingCountsInAndClosesTheMenu) {
    struct Case {
        const char* name;
        std::function<void()> scene;
    };
    const Case cases[] = {
        {"X on the page", [] { press(xAction); }},
        {"RECORD MIDI in the menu",
         [] {
             rollMenu = true;
             // Row 10 is RECORD MIDI.
             menuRow = 10;
             press(aAction);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // Two count-in bars become 2 * bar ticks of count-in.
        pianoRoll.countInBars = 2;
        c.scene();
        EXPECT_TRUE(pianoRoll.recording);
        EXPECT_TRUE(pianoRoll.playing());
        EXPECT_EQ(pianoRoll.countInTicks, 2 * bar);
        EXPECT_FALSE(rollMenu);
    }
}

TEST_F(RollPageTest, StartPlaysAndStopsTheTransport) {
    press(startAction);
    EXPECT_TRUE(pianoRoll.playing());
    EXPECT_FALSE(pianoRoll.recording);
    press(startAction);
    EXPECT_FALSE(pianoRoll.playing());
}

TEST_F(RollPageTest, EveryWavExportTriggerWritesTheNextNumberedFileOfTheSlot) {
    struct Case {
        const char* name;
        std::function<void()> trigger;
    };
    // A in Export mode, the export key and EXPORT WAV at menu row 9 all write a WAV.
    const Case cases[] = {
        {"A in the Export mode",
         [] {
             rollEdit = RollEdit::Export;
             press(aAction);
         }},
        {"the export key", [] { press(exportAction); }},
        {"EXPORT WAV in the menu",
         [] {
             rollMenu = true;
             menuRow = 9;
             press(aAction);
         }},
    };
    // Slot index 2 names files Pattern-3-n. With no notes and no granular source nothing is
    // written.
    patternSlot = 2;
    press(exportAction);
    EXPECT_EQ(status, "NO PATTERN NOTES OR ACTIVE GRANULAR SOURCE");
    EXPECT_FALSE(fileExists("Exports/Pattern-3-1.wav"));
    putNote(0, 60);
    // One bar at 240 BPM keeps each render short.
    exportBars = 1;
    pianoRoll.bpm = 240;
    int number = 0;
    // Each trigger writes the next number, 1, 2, then 3, so none overwrites an earlier file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode and the menu are reset so the previous trigger leaves no state behind.
        rollEdit = RollEdit::Grid;
        rollMenu = false;
        c.trigger();
        const std::string path = "Exports/Pattern-3-" + std::to_string(++number) + ".wav";
        EXPECT_EQ(status, "SAVED " + path);
        EXPECT_TRUE(fileExists(path));
    }
}

TEST_F(RollPageTest, MidiExportWritesANewNumberedFileOfTheEditedTrack) {
    rollEdit = RollEdit::MidiExport;
    // Slot index 1 names files Pattern-2-n.mid; the note goes into track 2's pattern.
    patternSlot = 1;
    selectedSynthTrack = 2;
    exportBars = 2;
    press(aAction); // nothing to write yet
    EXPECT_EQ(status, "EMPTY PATTERN OR MIDI EXPORT FAILED");
    EXPECT_FALSE(fileExists("Exports/Pattern-2-1.mid"));
    // A note at step 12, pitch 64, 30 ticks long.
    putNote(12, 64, 100, 30);
    press(aAction);
    EXPECT_EQ(status, "SAVED Exports/Pattern-2-1.mid");
    press(aAction); // an earlier export is never overwritten
    EXPECT_EQ(status, "SAVED Exports/Pattern-2-2.mid");
    PianoRoll back;
    // Starts at -1 so the read must set it; 0 is expected.
    int ignored = -1;
    ASSERT_TRUE(rollMidi::read("Exports/Pattern-2-2.mid", back, ignored));
    EXPECT_EQ(ignored, 0);
    EXPECT_EQ(back.bars(), 2); // the one-bar pattern repeated to the export length
    EXPECT_EQ(back.notes[12][64], (PianoRoll::Note{100, 30}));
    // The same note one bar later shows the repeat.
    EXPECT_EQ(back.notes[bar + 12][64], (PianoRoll::Note{100, 30}));
}

TEST_F(RollPageTest, SongSlotsKeepThePatternAndItsName) {
    rollEdit = RollEdit::Slot;
    // Song slots belong to a track: track 1 with slot index 2 gives songPatternPath(1, 3). A .name
    // file next to the pattern holds the name and a newline.
    patternSlot = 2;
    selectedSynthTrack = 1;
    currentPatternName = "GROOVE 7";
    editPattern().resizeBars(2);
    putNote(bar + 12, 72, 90, 30);
    press(selectAction);
    EXPECT_EQ(status, "SONG PATTERN SLOT SAVED");
    EXPECT_FALSE(namingPattern);
    EXPECT_EQ(readTextFile(songPatternPath(1, 3) + ".name"), "GROOVE 7\n");

    // The pattern is kept, then cleared, and the cursor and export length are changed so the load
    // must restore them.
    const PianoRoll saved = editPattern();
    editPattern() = PianoRoll{};
    rollStep = 48;
    exportBars = 9;
    press(r2Action);
    EXPECT_EQ(status, "SONG PATTERN SLOT LOADED");
    EXPECT_EQ(extraRolls[0].notes, saved.notes);
    EXPECT_EQ(rollStep, 0);
    // exportBars takes the loaded pattern's 2 bars.
    EXPECT_EQ(exportBars, 2);
    EXPECT_EQ(pianoRoll.ticks(), bar) << "only the selected track's pattern changes";

    patternSlot = 3;
    // Slot index 3 holds nothing, so recall reports that and keeps the pattern.
    press(recallAction);
    EXPECT_EQ(status, "EMPTY SONG PATTERN SLOT");
    EXPECT_EQ(extraRolls[0].notes, saved.notes);
}

TEST_F(RollPageTest, ASongSlotThatCannotBeWrittenIsReported) {
    rollEdit = RollEdit::Slot;
    // A folder where the file would go makes the rename fail.
    ASSERT_EQ(mkdir(songPatternPath(0, 1).c_str(), 0755), 0);
    press(selectAction);
    EXPECT_EQ(status, "SONG PATTERN SAVE FAILED");
}

// ---- drawing ----

class RollDrawing : public FrameTest {};

TEST_F(RollDrawing, GridNoteCursorAndPlayheadSitWhereTheGeometrySays) {
    page = rollPage;
    currentPatternName = "MY BEAT";
    putNote(24, 60, 127, 12); // tick 24 = column 2; one grid step long
    rollStep = 36;            // column 3
    rollPitch = 62;           // top row 67: pitch 62 is row 5, pitch 60 row 7
    visiblePlayhead = 100;    // column 8
    // Renders one frame; at, count and textMismatch read its pixels.
    draw();
    const SDL_Color cursor{255, 183, 99, 255};

    EXPECT_EQ(textMismatch(32, 130, "SYNTH 1  MY BEAT", 1, palette::accent), 0);
    EXPECT_EQ(textMismatch(720, 130, "BAR 1/1", 1, palette::secondary), 0);
    EXPECT_EQ(textMismatch(32, 154, "GRID 1/16 SLOT 1 120BPM LEN 9 VEL 0 COUNT IN 1", 1, palette::secondary),
              0);
    // Pitch 60 is labelled C4 on row 7.
    EXPECT_EQ(textMismatch(36, 180 + 34 * 7 + 6, "C4", 1, palette::secondary), 0);

    // The note bar: from x 102 + 55 x 2, 55 - 3 px wide, inside its row.
    const int noteY = 180 + 34 * 7 + 16;
    // The note colour is read from inside the bar. The bar's first and last pixels, 212 and 263,
    // match it and the pixels just outside do not.
    const SDL_Color note = at(212 + 20, noteY);
    EXPECT_EQ(at(212, noteY), note);
    EXPECT_EQ(at(212 + 51, noteY), note);
    EXPECT_NE(at(211, noteY), note);
    EXPECT_NE(at(212 + 52, noteY), note);
    EXPECT_NE(at(232, 180 + 34 * 6 + 16), note) << "one row up is empty";
    EXPECT_NE(note, at(100 + 55 * 5 + 20, noteY)) << "an empty cell of the same row";

    // The cursor outline on the cell of column 3, row 5, and not inside it.
    const int cellX = 100 + 55 * 3;
    const int cellY = 180 + 34 * 5;
    // The midpoints of the outline's edges, at x offsets 0 and 52 and y offsets 0 and 31, carry
    // the cursor colour; the cell's centre does not.
    for (auto [x, y] : {std::pair{cellX, cellY + 16},
                        {cellX + 52, cellY + 16},
                        {cellX + 26, cellY},
                        {cellX + 26, cellY + 31}})
        EXPECT_EQ(at(x, y), cursor) << x << "," << y;
    EXPECT_NE(at(cellX + 26, cellY + 16), cursor);
    // The cursor colour's total over the whole grid equals the outline's pixels, so nothing else
    // in the grid takes it.
    EXPECT_EQ(count(100, 180, 880, 34 * 12, cursor), 2 * 53 + 2 * 32 + 2 * 49 + 2 * 28);

    // Beat columns (ticks 0, 48, 96, 144) are lighter than the others; the playhead's stands out.
    const int rowY = 180 + 34 * 11 + 16;
    const SDL_Color plain = at(100 + 55 * 1 + 20, rowY);
    // Column 4 holds tick 48, a beat column.
    const SDL_Color beat = at(100 + 55 * 4 + 20, rowY);
    EXPECT_NE(beat, plain);
    EXPECT_EQ(at(100 + 55 * 0 + 20, rowY), beat);
    // Column 8 holds the playhead at tick 100 and differs from both beat and plain columns.
    EXPECT_NE(at(100 + 55 * 8 + 20, rowY), beat);
    EXPECT_NE(at(100 + 55 * 8 + 20, rowY), plain);

    // The page's own footer, not the frame's generic help lines.
    EXPECT_EQ(
        textMismatch(32, 648, "D-PAD CURSOR   A NOTE   Y PREVIEW   START PLAY/STOP", 1, palette::secondary),
        0);
    EXPECT_EQ(textMismatch(32, 675, "R2 ROLL MENU   X REC   B EDIT MODE", 1, palette::secondary), 0);
}

TEST_F(RollDrawing, AnExtraTracksPlayheadIsItsOwnNotTheMastersWrapped) {
    page = rollPage;
    selectedSynthTrack = 1;
    // The master roll has 3 bars while track 1's roll has one.
    pianoRoll.resizeBars(3);
    visiblePlayhead = 2 * 192 + 36; // the master in its third bar: column 3 if wrapped at one bar
    visibleExtraPlayheads[0] = 120; // the 1-bar roll at its own tick 120: column 10
    draw();
    const int rowY = 180 + 34 * 11 + 16;
    const SDL_Color plain = at(100 + 55 * 1 + 20, rowY);
    // Column 3 would change if the master's tick were wrapped into the one-bar roll. It stays
    // plain, while column 10, at the extra track's own tick 120, does not.
    EXPECT_EQ(at(100 + 55 * 3 + 20, rowY), plain);
    EXPECT_NE(at(100 + 55 * 10 + 20, rowY), plain);
}

TEST_F(RollDrawing, TheWindowPagesBySixteenGridStepsAndFollowsThePitch) {
    page = rollPage;
    editPattern().resizeBars(2);
    putNote(bar + 12, 120, 100, 400); // column 1 of the second window; long notes stop at the grid's edge
    rollStep = bar + 24;
    rollPitch = 124; // the top row is 127
    draw();
    // Pitch 120 is row 7 below the top row, pitch 127.
    const int noteY = 180 + 34 * 7 + 16;
    const SDL_Color note = at(100 + 55 + 10, noteY);
    // The grid ends at 100 + 55 × 16 = 980. The long note reaches 977 and stops before 979.
    EXPECT_EQ(at(977, noteY), note);
    EXPECT_NE(at(979, noteY), note);
    // The top row's label G9 belongs to pitch 127.
    EXPECT_EQ(textMismatch(36, 186, "G9", 1, palette::secondary), 0);
    // The cursor in bar 2 of 2 puts the second window on screen.
    EXPECT_EQ(textMismatch(720, 130, "BAR 2/2", 1, palette::secondary), 0);
}

TEST_F(RollDrawing, MenuAndKeyboardCoverThePage) {
    page = rollPage;
    rollMenu = true;
    menuRow = 2;
    pianoRoll.bpm = 133;
    draw();
    EXPECT_EQ(textMismatch(52, 140, "PIANO ROLL MENU", 2, palette::accent), 0);
    // Row 0 is drawn in the plain row colour and the selected row 2 in its own colour, with rows
    // 31 px apart.
    EXPECT_EQ(textMismatch(60, 190, "LOAD PATTERN", 1, SDL_Color{191, 211, 222, 255}), 0);
    EXPECT_EQ(textMismatch(60, 190 + 2 * 31, "TEMPO BPM", 1, SDL_Color{255, 218, 160, 255}), 0);
    // The value is right-aligned: three 12-px characters end at x 964.
    EXPECT_EQ(textMismatch(964 - 36, 190 + 2 * 31, "133", 1, SDL_Color{255, 218, 160, 255}), 0);
    EXPECT_EQ(
        textMismatch(32, 648, "UP/DOWN SELECT   LEFT/RIGHT CHANGE   A OPEN   B BACK", 1, palette::secondary),
        0);
    // The menu's help uses only the first help line.
    EXPECT_EQ(count(32, 675, 960, 20, palette::secondary), 0);

    namingPattern = true;
    // The cursor sits on the save key so its filled drawing can be checked.
    nameKey = saveKey;
    status = "TYPE A NAME";
    draw();
    EXPECT_EQ(textMismatch(104, 148, "SAVE PATTERN", 2, palette::accent), 0);
    // Key 39 (SAVE) at column 7, row 4, filled in the accent colour with dark text.
    const int x = 104 + 100 * 7;
    const int y = 288 + 54 * 4;
    EXPECT_EQ(at(x + 1, y + 1), palette::accent);
    EXPECT_EQ(at(x + 91, y + 46), palette::accent);
    // SAVE is four 12-px characters, 48 px, centred in the 92-px key.
    EXPECT_EQ(textMismatch(x + (92 - 48) / 2, y + 13, "SAVE", 1, palette::background), 0);
    EXPECT_NE(at(104 + 1, 288 + 1), palette::accent) << "key A is not selected";
    EXPECT_EQ(textMismatch(32, 648, "D-PAD SELECT   A TYPE   X DELETE", 1, palette::secondary), 0);
    EXPECT_EQ(textMismatch(32, 675, "SELECT / START SAVE   B CANCEL", 1, palette::secondary), 0);
    EXPECT_EQ(textMismatch(32, 716, "TYPE A NAME", 1, palette::statusText), 0);
}

} // namespace
