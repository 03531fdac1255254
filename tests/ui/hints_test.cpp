// The help lines keep their word: a line names a key's effect exactly when pressing that key on
// that page has it.
#include "editor_fixture.h"

#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/file_browser.h"
#include "ui/help_page.h"
#include "ui/input.h"
#include "ui/roll_page.h"
#include "ui/screen.h"
#include "ui/song_input.h"
#include "ui/xy_editor.h"

#include <functional>
#include <string>

namespace {

class Hints : public EditorFixture {};

// One claim to check: whether a help line names a key's effect must match whether pressing the key
// on that page has that effect.
struct Promise {
    const char* name;
    std::function<void()> setUp;
    std::function<std::string()> line;
    std::string words;              // what the line would say about the key
    bool kept;                      // whether the key does it on that page
    std::function<bool()> pressKey; // presses the key; true when the effect happened
};

// A full press and release; status is cleared first, so only a message set by this key counts.
bool statusAfter(int action) {
    status.clear();
    dispatchAction(action, true);
    dispatchAction(action, false);
    return !status.empty();
}

// Voices are read while Y is held, before the release can end the note.
bool playsC4() {
    dispatchAction(yAction, true);
    const bool sounding = synth->activeVoices() > 0;
    dispatchAction(yAction, false);
    return sounding;
}

// Three files with the cursor on the middle one, so a move in either direction changes fileIndex.
void openWavList(bool drum) {
    page = drum ? drumPage : 4;
    browser = true;
    drumBrowser = drum;
    files = {"a.wav", "b.wav", "c.wav"};
    fileIndex = 1;
}

bool movesFileCursor(int action) {
    // Only the press is sent; any move of the cursor counts as the effect.
    const unsigned before = fileIndex;
    dispatchAction(action, true);
    return fileIndex != before;
}

void onRoll(RollEdit mode) {
    page = rollPage;
    rollEdit = mode;
}

TEST_F(Hints, EachLineNamesWhatItsKeyDoes) {
    const auto first = [] { return firstHelpLine(); };
    const auto second = [] { return secondHelpLine(); };
    // Several keys appear twice, as a kept and an unkept claim, so both a line that promises too
    // much and a key that stops working fail.
    const Promise promises[] = {
        {"OSC R2 recalls the user sound", [] { page = 0; }, second, "R2 RECALL", true,
         [] { return statusAfter(r2Action); }},
        {"EFFECTS R2 steps the effect", [] { page = effectsPage; }, second, "L2/R2 EFFECT", true,
         [] { return !statusAfter(r2Action) && effectPage == 1; }},
        {"EFFECTS R2 recalls nothing", [] { page = effectsPage; }, second, "R2 RECALL", false,
         [] { return statusAfter(r2Action); }},
        {"TRACK R2 recalls nothing", [] { page = trackPage; }, second, "R2 RECALL", false,
         [] { return statusAfter(r2Action); }},
        {"OSC Y plays C4", [] { page = 0; }, first, "Y PLAY C4", true, playsC4},
        {"PRESET Y previews instead", [] { page = presetPage; }, first, "Y PLAY C4", false, playsC4},
        {"WAV list Down", [] { openWavList(false); }, first, "UP/DOWN SELECT", true,
         [] { return movesFileCursor(downAction); }},
        {"WAV list Right", [] { openWavList(false); }, first, "D-PAD", false,
         [] { return movesFileCursor(rightAction); }},
        {"drum list Up", [] { openWavList(true); }, first, "UP/DOWN SELECT", true,
         [] { return movesFileCursor(upAction); }},
        {"drum list Left", [] { openWavList(true); }, first, "D-PAD", false,
         [] { return movesFileCursor(leftAction); }},
        {"ROLL R2 opens the menu", [] { onRoll(RollEdit::Grid); }, rollSecondHint, "R2 ROLL MENU", true,
         [] { return !statusAfter(r2Action) && rollMenu; }},
        {"ROLL SLOT R2 loads the slot", [] { onRoll(RollEdit::Slot); }, rollSecondHint, "R2 LOAD", true,
         [] { return statusAfter(r2Action) && status == "EMPTY SONG PATTERN SLOT"; }},
        {"ROLL SLOT R2 opens no menu", [] { onRoll(RollEdit::Slot); }, rollSecondHint, "R2 ROLL MENU", false,
         [] { return !statusAfter(r2Action) && rollMenu; }},
        {"SONG B opens the XY curve", [] { page = songPage; }, [] { return quickStart[2][6]; },
         "B TOGGLES MOVE MODE", false,
         [] {
             // On the song page B must set move mode without opening the XY editor; the line does
             // not name this, so kept is false.
             dispatchAction(bAction, true);
             return songMove && !xyEditor;
         }},
        {"SONG cell menu Y toggles move mode", [] { page = songPage; }, [] { return quickStart[2][6]; },
         "Y IN THE CELL MENU: MOVE MODE", true,
         [] {
             // A first opens the cell menu; Y in it must switch on move mode and close the menu.
             dispatchAction(aAction, true);
             dispatchAction(yAction, true);
             return songMove && !songCellMenu;
         }},
    };
    for (const Promise& p : promises) {
        SCOPED_TRACE(p.name);
        // Each claim starts from a reset editor so earlier presses do not leak into it.
        resetEditor();
        p.setUp();
        const std::string line = p.line();
        // The line is read before the key is pressed.
        EXPECT_EQ(line.find(p.words) != std::string::npos, p.kept) << line;
        EXPECT_EQ(p.pressKey(), p.kept);
    }
}

// The first roll line follows the mode: the cursor keys and A are named only in the modes that give
// them to the cursor and the notes.
TEST_F(Hints, RollLineFollowsTheEditMode) {
    for (int m = 0; m < rollEditCount; ++m) {
        const auto mode = static_cast<RollEdit>(m);
        SCOPED_TRACE(rollEditNames[static_cast<std::size_t>(m)]);
        resetEditor();
        onRoll(mode);
        const std::string line = rollFirstHint();
        // A hint line may be at most 76 characters.
        EXPECT_LE(line.size(), 76u);

        // The line was read before this press; Right moves rollStep off 0 only in modes that give
        // the D-pad to the cursor.
        dispatchAction(rightAction, true);
        EXPECT_EQ(line.find("D-PAD CURSOR") != std::string::npos, rollStep != 0) << line;

        // A renders or writes a file in the export modes; there the line must not promise a note.
        if (mode == RollEdit::Export || mode == RollEdit::MidiExport) {
            EXPECT_EQ(line.find("A NOTE"), std::string::npos) << line;
            continue;
        }
        // Reset again, because the Right press above may have moved the cursor.
        resetEditor();
        onRoll(mode);
        dispatchAction(aAction, true);
        const auto& cells = editPattern().notes[static_cast<std::size_t>(rollStep)];
        // A wrote a note exactly when the cell under the cursor now has a velocity above zero.
        const bool noted = cells[static_cast<std::size_t>(rollPitch)].velocity > 0;
        EXPECT_EQ(line.find("A NOTE") != std::string::npos, noted) << line;
    }
}

} // namespace
