#include "ui/screen.h"

#include "files/sound_assets.h"
#include "shell/app.h"
#include "shell/audio_stats.h"
#include "shell/microphone.h"
#include "shell/tracks.h"
#include "ui/drum_page.h"
#include "ui/export_progress.h"
#include "ui/file_browser.h"
#include "ui/grain_page.h"
#include "ui/help_page.h"
#include "ui/list_view.h"
#include "ui/mix_page.h"
#include "ui/palette.h"
#include "ui/project_page.h"
#include "ui/roll_page.h"
#include "ui/scope_page.h"
#include "ui/settings_page.h"
#include "ui/signal_view.h"
#include "ui/song_page.h"
#include "ui/text.h"
#include "ui/track_page.h"
#include "ui/xy_editor.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

unsigned meter = 0;
bool grainEditMode = false;

namespace {

constexpr int visibleTabs = 8;
constexpr std::size_t statusChars = 76;
constexpr unsigned meterFall = 40;
// What fits beside the longest panel title ("WAVETABLE / FRAME STACK") with two spaces between.
constexpr std::size_t fileNameChars = 38;
constexpr std::size_t headerNameChars = 21;

constexpr SDL_Color tabFill{24, 37, 48, 255};
constexpr SDL_Color tabText{177, 198, 212, 255};

bool oscPage() { return page >= 0 && page <= 2; }

// Pages whose body belongs to the sequencer, song, mixer and project screens; they draw it
// themselves, so the frame leaves their body area alone.
bool ownBodyPage(int p) {
    return p == mixPage || p == drumPage || p == projectPage || p == songPage || p == rollPage;
}

void drawHeader() {
    drawText(32, 22, "ZANTO / CAIRN 0.46", 2, palette::accent);
    drawText(745, 28, "EDIT SYNTH " + std::to_string(selectedSynthTrack + 1), 1, palette::secondary);
    // The sound under the track number, as far as it fits before the screen's edge.
    const std::string& name = trackSoundNames[static_cast<std::size_t>(selectedSynthTrack)];
    drawText(745, 52, name.substr(0, headerNameChars), 1, palette::statusText);
}

void drawTabs() {
    const std::vector<int> tabs = tabOrder();
    const int first = firstVisibleTab(tabs, page);
    for (int k = 0; k < visibleTabs && first + k < static_cast<int>(tabs.size()); ++k) {
        const int tabPage = tabs[static_cast<std::size_t>(first + k)];
        const bool current = tabPage == page;
        const int x = 32 + 120 * k;
        const SDL_Color fill = current ? palette::accent : tabFill;
        panel(x, 78, 116, 39, fill.r, fill.g, fill.b);
        const std::string label = pages[static_cast<std::size_t>(tabPage)];
        const int width = static_cast<int>(label.size()) * glyphWidth;
        drawText(x + (116 - width) / 2, 87, label, 1, current ? palette::background : tabText);
    }
}

// Which WAV feeds a wavetable or granular source, in the signal view's title row, flush right.
// Under the panel the line had the 21 pixels between the panel and the output meter to itself,
// touching both.
void drawOscillatorFileLine() {
    const std::string text = oscillatorFileLine();
    if (text.empty()) return;
    drawText(signalTitleRight - static_cast<int>(text.size()) * glyphWidth, signalTitleY, text, 1,
             palette::secondary);
}

void drawListPage() {
    drawParameterList(captureDevice != 0);
    if (page == generatorPage) {
        drawGrainHistory(); // the generator's history takes the signal view's place
        return;
    }
    drawSignalView();
    drawOscillatorFileLine();
}

void drawMeter() {
    meter = std::max(meter >= meterFall ? meter - meterFall : 0u, outputPeak.load(std::memory_order_relaxed));
    panel(32, 620, 960, 10, 31, 48, 61);
    const int fill = static_cast<int>(std::min(meter, 1000u) * 960 / 1000);
    panel(32, 620, fill, 10, palette::statusText.r, palette::statusText.g, palette::statusText.b);
}

void drawLowerLines() {
    drawText(32, 648, firstHelpLine(), 1, palette::secondary);
    drawText(32, 675, secondHelpLine(), 1, palette::secondary);
    if (captureDevice)
        drawText(32, 716, recordingStatusText(recordedFrames.load(), captureRate), 1, palette::recording);
    else
        drawText(32, 716, statusLineText(), 1, palette::statusText);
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

std::string oscillatorFileLine() {
    if (!oscPage()) return "";
    const vora::HybridOscillator& osc = editorPatch().osc[static_cast<std::size_t>(page)];
    const bool wavetable = osc.source == vora::OscSource::Wavetable;
    if (!wavetable && osc.source != vora::OscSource::Granular) return "";
    const auto& names = wavetable ? tableFiles : activeFiles;
    const std::string name = osc.bank < names.size() ? names[osc.bank] : std::string();
    if (name.empty()) return "X LOAD WAV   B BUILT-IN / SHARED";
    return "WAV " + name.substr(0, fileNameChars) + "   X LOAD";
}

std::string firstHelpLine() {
    if (browser && midiBrowser) return "LEFT/RIGHT GENRE   UP/DOWN FILE   Y PREVIEW   A LOAD   B BACK";
    // Left and Right do nothing in the file lists, so the hints name Up and Down only.
    if (browser && drumBrowser) return "UP/DOWN SELECT   A OPEN / LOAD   Y PREVIEW   B BACK";
    if (browser) return "UP/DOWN SELECT   A LOAD   B BACK";
    if (page == generatorPage)
        return grainEditMode ? "LEFT/RIGHT STEP   UP/DOWN NOTE   L2/R2 VEL   A MUTE"
                             : "D-PAD SETTINGS   A TOGGLE PLAY   B EDIT STEPS";
    if (page == trackPage) return trackPageHint;
    if (page == mixPage) return mixFirstHint;
    // Y previews the chosen library sound there (the second line says so), not C4.
    if (page == presetPage) return "L1/R1 PAGE   D-PAD EDIT   X WAV";
    return "L1/R1 PAGE   D-PAD EDIT   X WAV   Y PLAY C4";
}

std::string secondHelpLine() {
    if (browser) return "";
    if (page == presetPage) return "Y PREVIEW   A LOAD SOUND   SELECT SAVE SLOT   R2 RECALL";
    if (page == generatorPage) return "Y LOOP PREVIEW   X COPY TO ROLL   B SWITCH EDIT MODE";
    if (page == noisePage) return "L2 RECORD MIC   SELECT SAVE   R2 RECALL";
    if (page == mixPage) return mixSecondHint;
    // L2 and R2 step through the effects, so R2 recalls nothing there; on the TRACK page it does
    // nothing at all.
    if (page == effectsPage) return "L2/R2 EFFECT   SELECT SAVE   START PANIC   MENU EXIT";
    if (page == trackPage) return "SELECT SAVE   START PANIC   MENU EXIT";
    return "SELECT SAVE   R2 RECALL   START PANIC   MENU EXIT";
}

std::string statusLineText() { return std::string(std::string_view(status).substr(0, statusChars)); }

std::string recordingStatusText(unsigned recordedFrames, int captureRate) {
    // A device that reported no rate would divide by zero; the take was asked for at 48 kHz.
    const double rate = captureRate > 0 ? captureRate : 48000.0;
    char text[64];
    std::snprintf(text, sizeof text, "REC %.1f / %.1f S   A/B STOP", recordedFrames / rate,
                  recordingCapacity / rate);
    return text;
}

void draw() {
    // The grain generator only makes sense for a sound with a granular oscillator.
    if (page == generatorPage && !editorCanUseGrainGenerator()) {
        page = noisePage;
        row = 0;
        leaveGrainPage();
    }
    const SDL_Color bg = palette::background;
    SDL_SetRenderDrawColor(renderer, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(renderer);
    drawHeader();
    drawTabs();
    if ((page == scopePage || page == helpPage) && !browser) {
        if (page == scopePage)
            drawScope();
        else
            drawHelp();
        SDL_RenderPresent(renderer);
        return;
    }
    // An open browser replaces the page's body with its list.
    if (browser) {
        drawBrowser();
    } else {
        if (page == settingsPage)
            drawSettings();
        else if (page == trackPage)
            drawTrackSelect();
        else if (page == rollPage)
            drawRollPage();
        else if (page == drumPage)
            drawDrums();
        else if (page == projectPage)
            drawProjectPage();
        else if (page == songPage && xyEditor)
            drawXYAutomation();
        else if (page == songPage)
            drawSong();
        else if (page == mixPage)
            drawTrackMixer();
        else if (!ownBodyPage(page))
            drawListPage();
    }
    drawMeter();
    // The SETTINGS, ROLL, DRUMS, PROJECT and SONG pages bring their own help and status lines where
    // the frame's would go.
    if ((page != settingsPage && page != rollPage && page != drumPage && page != projectPage &&
         page != songPage) ||
        browser)
        drawLowerLines();
    drawExportProgress();
    SDL_RenderPresent(renderer);
}
