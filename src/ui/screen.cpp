#include "ui/screen.h"

#include "shell/app.h"
#include "shell/audio_stats.h"
#include "shell/tracks.h"
#include "ui/palette.h"
#include "ui/text.h"

#include <algorithm>
#include <string>

namespace {

constexpr int visibleTabs = 8;
constexpr int statusChars = 76;
unsigned meter = 0; // decays between frames so short peaks stay visible

void drawHeader() {
    drawText(32, 22, "ZANTO / CAIRN 0.46", 2, palette::accent);
    drawText(745, 28, "EDIT SYNTH " + std::to_string(selectedSynthTrack + 1), 1, palette::secondary);
}

void drawTabs() {
    const std::vector<int> tabs = tabOrder();
    const int first = firstVisibleTab(tabs, page);
    for (int k = 0; k < visibleTabs && first + k < static_cast<int>(tabs.size()); ++k) {
        const int tabPage = tabs[first + k];
        const bool current = tabPage == page;
        const int x = 32 + 120 * k;
        if (current)
            panel(x, 78, 116, 39, palette::accent.r, palette::accent.g, palette::accent.b);
        else
            panel(x, 78, 116, 39, 24, 37, 48);
        const std::string label = pages[tabPage];
        const int width = static_cast<int>(label.size()) * glyphWidth;
        drawText(x + (116 - width) / 2, 87, label, 1,
                 current ? palette::background : SDL_Color{177, 198, 212, 255});
    }
}

void drawMeterAndLines() {
    meter = std::max(meter >= 40 ? meter - 40 : 0u, outputPeak.load(std::memory_order_relaxed));
    panel(32, 620, 960, 10, 31, 48, 61);
    panel(32, 620, static_cast<int>(std::min(meter, 1000u) * 960 / 1000), 10, palette::statusText.r,
          palette::statusText.g, palette::statusText.b);
    drawText(32, 648, "L1/R1 PAGE   D-PAD EDIT   X WAV   Y PLAY C4", 1, palette::secondary);
    drawText(32, 675, "SELECT SAVE   R2 RECALL   START PANIC   MENU EXIT", 1, palette::secondary);
    drawText(32, 716, std::string_view(status).substr(0, statusChars), 1, palette::statusText);
}

} // namespace

std::vector<int> tabOrder() {
    std::vector<int> tabs = {trackPage,   0, 1,        2,       samplePage, 4,
                             effectsPage, 6, drawPage, modPage, mixPage,    presetPage};
    if (editorCanUseGrainGenerator()) tabs.push_back(generatorPage);
    for (int p : {noisePage, drumPage, projectPage, songPage, scopePage, helpPage, rollPage, settingsPage})
        tabs.push_back(p);
    return tabs;
}

int firstVisibleTab(const std::vector<int>& tabs, int currentPage) {
    auto found = std::find(tabs.begin(), tabs.end(), currentPage);
    const int position = found == tabs.end() ? 0 : static_cast<int>(found - tabs.begin());
    const int first = position < 4 ? 0 : position - 4;
    return std::max(0, std::min(first, static_cast<int>(tabs.size()) - visibleTabs));
}

void drawTrackSelect() {
    drawText(32, 145, "SELECT SYNTH", 2, palette::accent);
    for (int i = 0; i < 3; ++i) {
        if (i == selectedSynthTrack)
            panel(32, 233 + 108 * i, 960, 84, 92, 56, 65);
        else
            panel(32, 233 + 108 * i, 960, 84, 29, 56, 65);
        drawText(53, 251 + 108 * i, "SYNTH " + std::to_string(i + 1), 2, SDL_Color{245, 246, 248, 255});
    }
    drawText(32, 632, "UP/DOWN SELECT   A OPEN OSC 1   L1/R1 PAGE", 1, palette::secondary);
}

void draw() {
    // The grain generator only makes sense for a sound with a granular oscillator.
    if (page == generatorPage && !editorCanUseGrainGenerator()) {
        page = noisePage;
        row = 0;
    }
    const SDL_Color bg = palette::background;
    SDL_SetRenderDrawColor(renderer, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(renderer);
    drawHeader();
    drawTabs();
    if (page == trackPage) drawTrackSelect();
    drawMeterAndLines();
    SDL_RenderPresent(renderer);
}
