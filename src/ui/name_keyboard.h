// The on-screen keyboard that names a pattern (or a project): 40 keys in 5 rows of 8, moved over
// with the d-pad, typed with A.
#pragma once

#include <string>
#include <string_view>

constexpr int nameKeyCount = 40;
constexpr int nameKeysPerRow = 8;
// The character of each key; the last three are space, delete and save.
constexpr std::string_view nameKeys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789- <+";
constexpr int deleteKey = 38;
constexpr int saveKey = 39;

extern int nameKey; // the selected key, 0..39

// A pattern or a project name is being typed: the keyboard takes the buttons.
bool nameEntryOpen();

// Opens the keyboard for a pattern name with an empty draft and the prompt on the status line.
void startPatternNaming(const char* prompt);

// One press while a name is typed (MENU excepted, which quits before it gets here).
void handleNameInput(int action);

// What a key shows: its character, or SPACE, DEL and SAVE for the last three.
std::string nameKeyLabel(int key);

// The keyboard panel over the page, with its hints and the status line.
void drawPatternKeyboard();
