/*
 * Runs the on-screen keyboard used to name a pattern or a project. handleNameInput turns each
 * button into a cursor move, a key press, a delete, a cancel or a commit, and drawPatternKeyboard
 * paints the title, the draft and the 40-key grid. The state they share is nameKey, the cursor,
 * and patternDraft, the text so far; namingPattern and namingProject decide whether the keyboard
 * is open and which title shows. startPatternNaming resets both the cursor and the draft when a
 * pattern name is begun.
 */
#include "ui/name_keyboard.h"

#include "sequencer/pattern_file.h"
#include "sequencer/pattern_naming.h"
#include "shell/app.h"
#include "ui/buttons.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <vora/floor_mod.h>

int nameKey = 0;

namespace {

// The space sits at index 37 of nameKeys; its label is spelled out since a blank would not show.
constexpr int spaceKey = 37;

// Key boxes: 92 x 47, 100 and 54 pixels apart, the first at (104, 288).
constexpr int keyLeft = 104;
constexpr int keyTop = 288;
constexpr int keyWidth = 92;
constexpr int keyHeight = 47;
constexpr int keyPitchX = 100;
constexpr int keyPitchY = 54;

constexpr SDL_Color keyFill{31, 48, 61, 255};
constexpr SDL_Color keyText{212, 228, 238, 255};

// Wraps across the whole grid: up from key 2 gives -6, which becomes 34 on the bottom row, and
// right from a row's last key lands on the next row's first.
void moveKey(int step) { nameKey = vora::floorMod(nameKey + step, nameKeyCount); }

void deleteLast() {
    if (!patternDraft.empty()) patternDraft.pop_back();
}

void pressKey() {
    // Wrapped again so a cursor set out of range elsewhere still picks a real key.
    const int key = vora::floorMod(nameKey, nameKeyCount);
    if (key == deleteKey) {
        deleteLast();
    } else if (key == saveKey) {
        commitName();
    } else if (patternDraft.size() < maxPatternNameLength) {
        patternDraft += nameKeys[static_cast<std::size_t>(key)];
    }
}

} // namespace

bool nameEntryOpen() { return namingPattern || namingProject; }

void startPatternNaming(const char* prompt) {
    namingPattern = true;
    nameKey = 0;
    patternDraft.clear();
    status = prompt;
}

void handleNameInput(int action) {
    switch (action) {
    case upAction:
        moveKey(-nameKeysPerRow);
        break;
    case downAction:
        moveKey(nameKeysPerRow);
        break;
    case leftAction:
        moveKey(-1);
        break;
    case rightAction:
        moveKey(1);
        break;
    case aAction:
        pressKey();
        break;
    case xAction:
        deleteLast();
        break;
    case bAction:
        // Cancel closes either kind of naming and leaves the draft as it is.
        namingPattern = namingProject = false;
        break;
    case startAction:
    case selectAction:
        commitName();
        break;
    default:
        break;
    }
}

std::string nameKeyLabel(int key) {
    switch (key) {
    case spaceKey:
        return "SPACE";
    case deleteKey:
        return "DEL";
    case saveKey:
        return "SAVE";
    default:
        return std::string(1, nameKeys[static_cast<std::size_t>(vora::floorMod(key, nameKeyCount))]);
    }
}

void drawPatternKeyboard() {
    const SDL_Color panelColour = palette::panels;
    panel(84, 132, 856, 446, panelColour.r, panelColour.g, panelColour.b);
    // The project title only when a project, and not a pattern, is being named.
    drawText(104, 148, namingProject && !namingPattern ? "SAVE PROJECT" : "SAVE PATTERN", 2, palette::accent);
    // The cursor mark shows where the next character goes, and that the draft may be empty.
    drawText(104, 214, patternDraft + "_", 2, SDL_Color{245, 246, 248, 255});
    for (int key = 0; key < nameKeyCount; ++key) {
        // Key 13 is column 5 of row 1, at (604, 342).
        const int x = keyLeft + keyPitchX * (key % nameKeysPerRow);
        const int y = keyTop + keyPitchY * (key / nameKeysPerRow);
        const bool selected = key == nameKey;
        const SDL_Color fill = selected ? palette::accent : keyFill;
        panel(x, y, keyWidth, keyHeight, fill.r, fill.g, fill.b);
        const std::string label = nameKeyLabel(key);
        const int width = static_cast<int>(label.size()) * glyphWidth;
        // Centres the label in its box using the fixed glyph size.
        drawText(x + (keyWidth - width) / 2, y + (keyHeight - glyphHeight) / 2, label, 1,
                 selected ? palette::background : keyText);
    }
    drawText(32, 648, "D-PAD SELECT   A TYPE   X DELETE", 1, palette::secondary);
    drawText(32, 675, "SELECT / START SAVE   B CANCEL", 1, palette::secondary);
    drawText(32, 716, statusLineText(), 1, palette::statusText);
}
