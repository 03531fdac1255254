/*
 * Builds and draws the scrolling lists of the parameter pages and the file browsers. Text is made
 * first as plain lines: controlLines aligns labels and values, sampleLines gives the SAMPLE page's
 * fixed lines, parameterLines picks between them by the current page, and browserLines cuts a
 * window of file names. drawParameterList and drawBrowserList turn those lines into ListLine rows
 * for drawListRows, which paints the boxes and text; only the parameter list also gets
 * drawScrollMarker. The scroll position is not stored: firstListRow works it out again from the
 * selected row on each draw.
 */
#include "ui/list_view.h"

#include "shell/app.h"
#include "shell/sample_layer.h"
#include "ui/controls.h"
#include "ui/palette.h"
#include "ui/text.h"

#include <algorithm>
#include <string_view>

namespace {

// The 4-pixel difference from rowHeight is the gap between boxes; drawScrollMarker takes it off so
// its track ends at the last box's bottom edge.
constexpr int rowPitch = 44;
constexpr int rowHeight = 40;
// The marker beside a long list, in the margin right of the rows (which end at x 992).
constexpr int scrollMarkerX = 1000;
constexpr int scrollMarkerWidth = 6;
constexpr int shortestThumb = 12;
constexpr int largeChars = 38; // 38 glyphs of 24 pixels from x 52 end at 964, inside the row
// Twice largeChars, for scale-1 text in the same row width as scale-2 text.
constexpr int smallChars = 76;
// Where values start, unless a long value pulls the column left (see controlLines).
constexpr std::size_t labelColumn = 19;
constexpr int scrollAfter = 6; // rows 0..6 show from the top; later ones keep the selection 7th

constexpr SDL_Color selectedFill{43, 57, 64, 255};
constexpr SDL_Color rowFill{17, 28, 39, 255};
constexpr SDL_Color selectedText{255, 218, 160, 255};
constexpr SDL_Color rowText{191, 211, 222, 255};

const char* emptyBrowserText(BrowserKind kind) {
    switch (kind) {
    case BrowserKind::Pattern:
        return "NO PATTERNS FOUND";
    case BrowserKind::Drum:
        return "NO WAV FILES IN DrumSamples/";
    default:
        return "NO WAV FILES IN Samples/";
    }
}

} // namespace

// Selection 10 gives first row 4, which puts it at index 6 of the eight shown; selections 0 to 6
// give 0.
int firstListRow(int selected) { return selected <= scrollAfter ? 0 : selected - scrollAfter; }

// The column is the smallest of 19 and the room each value leaves inside width, then pushed right
// to sit one space past the longest label. With width 38, a 22-character value leaves room 16, so
// the column is 16; a 17-character label then raises it to 18.
std::vector<std::string> controlLines(const std::vector<Control>& controls, int width) {
    std::size_t column = labelColumn;
    std::size_t longestLabel = 0;
    for (const Control& control : controls) {
        longestLabel = std::max(longestLabel, control.label.size());
        const std::size_t room =
            static_cast<std::size_t>(std::max(0, width - static_cast<int>(control.value.size())));
        column = std::min(column, room);
    }
    // Applied after the minimum, so when a long label and a long value clash the label keeps its
    // space and the line may run past width.
    column = std::max(column, longestLabel + 1);
    std::vector<std::string> lines;
    for (const Control& control : controls) {
        std::string text = control.label;
        // Only pads, since column is at least the label's size plus one.
        text.resize(std::max(column, text.size() + 1), ' ');
        lines.push_back(text + control.value);
    }
    return lines;
}

std::vector<std::string> sampleLines(bool recordingMic) {
    // The level stands in the value column of every other page, shown as their knobs show values.
    const std::string level = controlLines({sampleLevelControl()}, largeChars).front();
    return {sampleEnabled ? "SAMPLE ON" : "SAMPLE OFF",
            level,
            recordingMic ? "STOP MIC RECORDING" : "RECORD MIC (A)",
            "X: OPEN WAV BROWSER",
            "8 SAMPLE VOICES",
            "ROOT NOTE C4"};
}

std::vector<std::string> parameterLines(bool recordingMic) {
    if (page == samplePage) return sampleLines(recordingMic);
    // The MOD page is drawn in small text (see drawParameterList), so its lines may be twice as
    // wide.
    return controlLines(editControls(), page == modPage ? smallChars : largeChars);
}

std::vector<ListLine> browserLines(const std::vector<std::string>& files, unsigned fileIndex,
                                   BrowserKind kind) {
    if (files.empty()) return {{emptyBrowserText(kind), false}};
    std::vector<ListLine> lines;
    // The selection stays fifth once past index 4, and near the end fewer than eight rows show:
    // index 10 of 12 files shows 6 to 11.
    const std::size_t first = fileIndex > 4 ? fileIndex - 4 : 0;
    for (std::size_t i = first; i < files.size() && lines.size() < listRowsShown; ++i) {
        std::string name = files[i];
        // With no '/', rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
        if (kind == BrowserKind::Pattern) name = name.substr(name.rfind('/') + 1);
        lines.push_back({name, i == fileIndex});
    }
    return lines;
}

void drawListRows(const std::vector<ListLine>& lines, int top, bool smallText) {
    for (std::size_t i = 0; i < lines.size() && i < listRowsShown; ++i) {
        const ListLine& entry = lines[i];
        const int y = top + rowPitch * static_cast<int>(i);
        const SDL_Color fill = entry.selected ? selectedFill : rowFill;
        panel(32, y, 960, 40, fill.r, fill.g, fill.b);
        // A 4-pixel accent bar over the left edge of the selected box.
        if (entry.selected) panel(32, y, 4, 40, palette::accent.r, palette::accent.g, palette::accent.b);
        const SDL_Color ink = entry.selected ? selectedText : rowText;
        const std::string_view text = entry.text;
        // A line too long for large text switches to scale 1, cut at 76 characters and drawn 10
        // pixels lower in the row.
        if (smallText || text.size() > static_cast<std::size_t>(largeChars))
            drawText(52, y + 10, text.substr(0, smallChars), 1, ink);
        else
            drawText(52, y, text, 2, ink);
    }
}

void drawScrollMarker(int top, int first, int total) {
    if (total <= listRowsShown) return;
    // Eight rows of 44 less the last gap: 348 pixels.
    const int height = rowPitch * listRowsShown - (rowPitch - rowHeight);
    panel(scrollMarkerX, top, scrollMarkerWidth, height, rowFill.r, rowFill.g, rowFill.b);
    // With 20 rows from first 4, the thumb starts 348 * 4 / 20 = 69 pixels down and is 348 * 8 /
    // 20 = 139 tall.
    const int clampedFirst = std::clamp(first, 0, total - listRowsShown);
    const int thumbTop = top + height * clampedFirst / total;
    const int thumbHeight = std::max(height * listRowsShown / total, shortestThumb);
    // The minimum length can make the thumb longer than its share, so its top is pulled up to keep
    // it inside the track.
    panel(scrollMarkerX, std::min(thumbTop, top + height - thumbHeight), scrollMarkerWidth, thumbHeight,
          palette::secondary.r, palette::secondary.g, palette::secondary.b);
}

void drawParameterList(bool recordingMic) {
    const std::vector<std::string> all = parameterLines(recordingMic);
    const int first = firstListRow(row);
    std::vector<ListLine> shown;
    for (int i = first; i < static_cast<int>(all.size()) && i < first + listRowsShown; ++i)
        shown.push_back({all[static_cast<std::size_t>(i)], i == row});
    drawListRows(shown, listTop, page == modPage);
    drawScrollMarker(listTop, first, static_cast<int>(all.size()));
}

void drawBrowserList(const std::string& header, const std::vector<ListLine>& lines) {
    if (!header.empty()) drawText(32, listTop, header, 1, palette::accent);
    // A header moves the rows down from 132 to 161.
    drawListRows(lines, header.empty() ? listTop : listTopBelowHeader, false);
}
