// Program-wide application state: pages, the status line and the flags that steer the main loop.
#pragma once

#include <array>
#include <string>

constexpr int rate = 48000;
constexpr int block = 512;
constexpr int pageCount = 21;

// Page indices; the order is the one stored nowhere but used by every page table.
constexpr int samplePage = 3;
constexpr int effectsPage = 5;
constexpr int drawPage = 7;
constexpr int modPage = 8;
constexpr int mixPage = 9;
constexpr int presetPage = 10;
constexpr int generatorPage = 11;
constexpr int noisePage = 12;
constexpr int drumPage = 13;
constexpr int projectPage = 14;
constexpr int songPage = 15;
constexpr int scopePage = 16;
constexpr int helpPage = 17;
constexpr int rollPage = 18;
constexpr int settingsPage = 19;
constexpr int trackPage = 20;

extern const std::array<const char*, pageCount> pages;

extern bool running;
extern int page;
extern int row;
extern std::string status;
extern std::string midiStatus;
extern bool browser;
extern bool midiBrowser;
extern bool drumBrowser;
extern bool namingPattern;
extern bool namingProject;
extern int quickStartPage;
extern int settingsRow;
