// Button actions of the handheld and the keyboard, and the generic handler that navigates pages
// and rows and steps parameters.
#pragma once

// Button actions; -1 means none. The numbers are shared by every page handler.
constexpr int noAction = -1;
constexpr int upAction = 0;
constexpr int downAction = 1;
constexpr int leftAction = 2;
constexpr int rightAction = 3;
constexpr int aAction = 4;  // confirm, increment
constexpr int bAction = 5;  // back
constexpr int l1Action = 6; // previous page
constexpr int r1Action = 7; // next page
constexpr int xAction = 8;
constexpr int startAction = 9;
constexpr int yAction = 10;
constexpr int menuAction = 11;   // quit
constexpr int selectAction = 12; // save
constexpr int recallAction = 13; // load
constexpr int recordAction = 14;
constexpr int exportAction = 15;
constexpr int l2Action = 16;
constexpr int r2Action = 17;
constexpr int buttonActionCount = 18;

// Page-navigation state of the SCOPE page, which the screen reads.
extern int scopeGain;    // 0..4: index into the display gains 1, 2, 4, 8, 16
extern int scopeWindow;  // 0..3: 256 << scopeWindow frames on screen
extern bool scopeFrozen; // the screen keeps drawing the last captured trace

// Action of a joystick button; -1 for buttons the handheld does not use.
int mappedButton(int button);
// Action of a keyboard key (an SDL key code); -1 for keys without one.
int keyboard(int key);

// The previous (-1) or next (+1) synth track, as Up/Down on the TRACK page select it.
void selectTrack(int step);

// The generic handler at the end of the dispatch: page and row navigation, value steps, the SCOPE
// and TRACK pages, panic and quit. Call it with the audio lock held.
void button(int action, bool down);
