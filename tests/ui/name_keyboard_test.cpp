// The name keyboard: moving over the keys, typing within the length limit, and saving the edited
// pattern under a name that never overwrites another.
#include "editor_fixture.h"

#include "files/project.h"
#include "sequencer/pattern_file.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "ui/buttons.h"
#include "ui/input.h"
#include "ui/name_keyboard.h"
#include "ui/roll_page.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

class NameKeyboardTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        page = rollPage;
    }
    // SAVE AS in the roll menu opens the keyboard with an empty draft.
    static void openKeyboard() {
        // SELECT opens the roll menu, row 1 is SAVE AS, and A there opens the keyboard. The ASSERT
        // ends only this helper, so a calling test carries on after a failure here.
        press(selectAction); // the menu
        menuRow = 1;
        press(aAction);
        ASSERT_TRUE(namingPattern);
    }
    // Sets the draft directly. This builds long names and runs of spaces that key presses would
    // take many steps to reach.
    static void type(const std::string& text) { patternDraft = text; }
};

TEST_F(NameKeyboardTest, SaveAsStartsANewNameFromTheMenuThatSelectOpens) {
    // The leftover draft "OLD" and key 17 let the test show that SAVE AS clears both instead of
    // editing the last name.
    patternDraft = "OLD";
    nameKey = 17;
    press(selectAction);
    EXPECT_TRUE(rollMenu);
    EXPECT_FALSE(namingPattern);
    menuRow = 1;
    press(aAction);
    EXPECT_TRUE(namingPattern);
    EXPECT_EQ(patternDraft, "");
    EXPECT_EQ(nameKey, 0);
    EXPECT_EQ(status, "TYPE A NAME");
}

TEST_F(NameKeyboardTest, TheDpadWrapsAcrossRowsAndFromTheLastKeyToTheFirst) {
    struct Case {
        int from, action, to;
    };
    // The cases show a 40-key board in rows of eight. 3 down gives 11, 35 up gives 27, 36 down
    // wraps to 4 and 0 up wraps to 32. Left and right walk the index, crossing rows as 7 right
    // does, and wrap between 0 and 39.
    const Case cases[] = {
        {0, upAction, 32},  {0, leftAction, 39}, {39, rightAction, 0}, {7, rightAction, 8},
        {8, leftAction, 7}, {36, downAction, 4}, {3, downAction, 11},  {35, upAction, 27},
    };
    openKeyboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " action " << c.action);
        nameKey = c.from;
        press(c.action);
        EXPECT_EQ(nameKey, c.to);
    }
}

TEST_F(NameKeyboardTest, KeysTypeDeleteAndStopAtTwentyFourCharacters) {
    openKeyboard();
    // openKeyboard leaves the cursor on key 0, so the first A types A.
    press(aAction); // A
    press(rightAction);
    press(aAction); // B
    nameKey = 37;
    press(aAction); // space
    nameKey = 36;
    press(aAction); // -
    EXPECT_EQ(patternDraft, "AB -");
    nameKey = 38;
    press(aAction); // DEL
    // DEL takes the '-' and X takes the space, so "AB -" becomes "AB ", then "AB".
    press(xAction);
    EXPECT_EQ(patternDraft, "AB");

    // 23 characters plus the '9' reach the 24-character limit; the second press at 24 adds
    // nothing.
    type(std::string(23, 'Q'));
    nameKey = 35; // '9'
    press(aAction);
    EXPECT_EQ(patternDraft, std::string(23, 'Q') + "9");
    press(aAction);
    EXPECT_EQ(patternDraft.size(), 24u);

    // B cancels, so no file exists even under the full 24-character draft.
    press(bAction);
    EXPECT_FALSE(namingPattern);
    EXPECT_FALSE(fileExists("Patterns/" + patternDraft + ".zanto"));
}

TEST_F(NameKeyboardTest, SavingANameTwiceKeepsBothFiles) {
    // One note makes the two saved files comparable with the roll.
    pianoRoll.notes[12][64] = {90, 20};
    // Both commits use GROOVE. START saves GROOVE, and SELECT finds that name taken and saves
    // GROOVE-2 instead of replacing it.
    for (const int commit : {startAction, selectAction}) {
        SCOPED_TRACE(commit);
        openKeyboard();
        type("GROOVE");
        press(commit);
    }
    EXPECT_FALSE(namingPattern);
    EXPECT_EQ(status, "SAVED GROOVE-2");
    EXPECT_EQ(currentPatternName, "GROOVE-2");
    for (const char* path : {"Patterns/GROOVE.zanto", "Patterns/GROOVE-2.zanto"}) {
        SCOPED_TRACE(path);
        PianoRoll read;
        ASSERT_TRUE(readPattern(read, path));
        EXPECT_EQ(read.notes, pianoRoll.notes);
    }
}

TEST_F(NameKeyboardTest, SaveKeyDropsTrailingSpacesAndRefusesAnEmptyName) {
    struct Case {
        const char* draft;
        const char* status;
        const char* file; // nullptr: nothing written
    };
    // Only trailing spaces are dropped. " LEAD" keeps its leading space, so the status shows two
    // spaces after SAVED. A draft of only spaces trims to empty and is refused like "".
    const Case cases[] = {
        {"BASS  ", "SAVED BASS", "Patterns/BASS.zanto"},
        {" LEAD", "SAVED  LEAD", "Patterns/ LEAD.zanto"},
        {"   ", "ENTER A NAME FIRST", nullptr},
        {"", "ENTER A NAME FIRST", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft);
        resetEditor();
        page = rollPage;
        openKeyboard();
        type(c.draft);
        // The on-screen save key, pressed with A, is a third way to commit besides START and
        // SELECT.
        nameKey = saveKey;
        press(aAction);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(namingPattern, c.file == nullptr) << "naming ends only with a saved pattern";
        if (c.file) { EXPECT_TRUE(fileExists(c.file)); }
    }
}

TEST_F(NameKeyboardTest, AFailedSaveKeepsTheKeyboardOpen) {
    struct Case {
        const char* name;
        void (*scene)();
        const char* status;
    };
    // Each scene runs after the keyboard is open, so opening succeeds and only the commit meets
    // the broken folder. The folder is blocked either by a plain file named Patterns or by a
    // working folder deleted under the process.
    const Case cases[] = {
        {"Patterns is a file", [] { writeTextFile("Patterns", "x"); }, "SAVE FAILED"},
        // A working folder that was removed: nothing can be created in it, not even as root.
        {"Patterns cannot be created",
         [] {
             ASSERT_EQ(mkdir("gone", 0755), 0);
             ASSERT_EQ(chdir("gone"), 0);
             ASSERT_EQ(rmdir("../gone"), 0);
         },
         "CANNOT CREATE PATTERNS FOLDER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetEditor();
        page = rollPage;
        openKeyboard();
        c.scene();
        type("KEEP");
        press(selectAction);
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(namingPattern);
        EXPECT_EQ(patternDraft, "KEEP");
        // A failed save keeps the draft and does not take it as the current pattern name.
        EXPECT_EQ(currentPatternName, "");
    }
}

TEST_F(NameKeyboardTest, EveryNumberedNameTakenAsksForAnotherName) {
    // The base name plus FULL-2 through FULL-999 use up every numbered name. The save gives up
    // instead of writing FULL-1000.
    ASSERT_EQ(mkdir("Patterns", 0755), 0);
    writeTextFile("Patterns/FULL.zanto", "");
    for (int k = 2; k <= 999; ++k) writeTextFile("Patterns/FULL-" + std::to_string(k) + ".zanto", "");
    openKeyboard();
    type("FULL");
    press(startAction);
    EXPECT_EQ(status, "CHOOSE A DIFFERENT NAME");
    EXPECT_TRUE(namingPattern);
    EXPECT_FALSE(fileExists("Patterns/FULL-1000.zanto"));
}

TEST_F(NameKeyboardTest, MenuQuitsAndOtherButtonsStayOnTheKeyboard) {
    openKeyboard();
    // None of these buttons turns the page, closes the keyboard or changes the status while a name
    // is typed.
    for (int action : {yAction, l1Action, r1Action, l2Action, r2Action, recallAction, exportAction}) {
        SCOPED_TRACE(action);
        press(action);
        EXPECT_TRUE(namingPattern);
        EXPECT_EQ(page, rollPage);
        EXPECT_EQ(status, "TYPE A NAME");
    }
    // MENU still quits the app from inside the keyboard.
    press(menuAction);
    EXPECT_FALSE(running);
}

TEST_F(NameKeyboardTest, SaveAsFromTheMenuAndSelectInSlotModeNameThePattern) {
    // In Slot mode SELECT would otherwise write track 0's song slot 0, which is the path
    // songPatternPath(0, 1).
    rollEdit = RollEdit::Slot;
    rollMenu = true;
    menuRow = 1;
    press(aAction);
    EXPECT_TRUE(namingPattern);
    EXPECT_EQ(status, "TYPE A NAME");
    type("TAKE");
    // SELECT commits the name; the song slot (SELECT in Slot mode) is not written meanwhile.
    press(selectAction);
    EXPECT_EQ(status, "SAVED TAKE");
    EXPECT_FALSE(fileExists(songPatternPath(0, 1)));
    EXPECT_TRUE(rollMenu) << "the menu the naming came from is back";
}

TEST_F(NameKeyboardTest, AProjectNameIsTrimmedBeforeTheProjectIsSaved) {
    namingProject = true;
    // Two spaces trim to nothing, so the project save is refused and naming stays on.
    type("  ");
    press(startAction);
    EXPECT_EQ(status, "ENTER A NAME FIRST");
    EXPECT_TRUE(namingProject);
    type("  SONG  ");
    press(startAction);
    // Project names lose leading spaces as well as trailing ones, and the trimmed text is written
    // back into the draft.
    EXPECT_EQ(patternDraft, "SONG");
    EXPECT_EQ(status, "SAVED SONG");
    EXPECT_FALSE(namingProject);
    EXPECT_EQ(projectSlotName(), "SONG");
}

} // namespace
