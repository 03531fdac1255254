// The list view of the parameter pages and the file browsers: up to eight rows of 960 x 40.
#pragma once

#include <string>
#include <vector>

struct ListLine {
    std::string text;
    bool selected = false;
};

constexpr int listRowsShown = 8;
constexpr int listTop = 132;            // first row when the list has no header
constexpr int listTopBelowHeader = 161; // first row under a browser header

// Index of the first row shown: the list scrolls only once the selection passes the seventh row.
int firstListRow(int selected);

struct Control;

// "LABEL              VALUE" per row: labels padded to 19 characters so values line up. When a
// long value would not fit `width` characters, the value column moves left for all rows (so they
// stay aligned), but never closer than one space after the longest label.
std::vector<std::string> controlLines(const std::vector<Control>& controls, int width);

// The six fixed lines of the SAMPLE page.
std::vector<std::string> sampleLines(bool recordingMic);
// One line per row of the current page (the SAMPLE page's six fixed lines there).
std::vector<std::string> parameterLines(bool recordingMic);

enum class BrowserKind { Wav, Drum, Pattern };

// The browser's window: at most eight entries from max(fileIndex - 4, 0), the one at `fileIndex`
// selected; the pattern browser shows only the part after the last '/'. An empty list gives the
// kind's one-line message instead.
std::vector<ListLine> browserLines(const std::vector<std::string>& files, unsigned fileIndex,
                                   BrowserKind kind);

// Rows from `top`, 44 pixels apart: large text (38 characters), or small text (76 characters)
// when `smallText` is set or a line is too long for large text.
void drawListRows(const std::vector<ListLine>& lines, int top, bool smallText);
// Beside a list of `total` rows of which eight are shown from `first`: a track as tall as the
// rows, and on it a thumb whose position and length show which part of the list is in view.
// Nothing for a list that fits.
void drawScrollMarker(int top, int first, int total);
// The rows of the current parameter page around the selected `row`, with the scroll marker.
void drawParameterList(bool recordingMic);
// A browser: an optional header line at (32, 132) in the accent colour, then its lines.
void drawBrowserList(const std::string& header, const std::vector<ListLine>& lines);
