/*
 * Edits the track mixer's XY motion, a list of points kept in tick order with no two on one tick,
 * and draws it as an x lane and a y lane against song time. editXYAutomation routes each press:
 * zoom, back and the insert-mode toggle first, then either the point-mode handlers (select, nudge,
 * move, delete) or the insert-mode handlers (cursor, add). Point edits are refused while the
 * transport plays. Each frame, drawXYAutomation copies the motion under the playback lock, picks a
 * tick window centred on the cursor or the selected point, and maps ticks to columns and values to
 * rows. The globals carry the state between presses and frames, so xyPointIndex is clamped before
 * each use.
 */
#include "ui/xy_editor.h"

#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "ui/buttons.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

bool xyEditor = false;
bool xyEditY = false;
int xyPointIndex = 0;
int xyCursor = 0;
int xyZoom = 0;
bool xyPlaceMode = false;

namespace {

// Each up or down press moves a value by 0.025, so crossing the whole -1..1 range takes 80
// presses.
constexpr float valueStep = 0.025f;
// How far left/right move the insert cursor at each zoom level: a beat, an eighth, a 32nd, a tick.
constexpr std::array<int, 4> cursorSteps = {48, 24, 6, 1};

// Edits change the live list in place. The header says presses arrive with the audio lock held.
std::vector<XYPoint>& points() { return trackMixer.xyMotion; }
int pointCount() { return static_cast<int>(points().size()); }
// For a song of 0 ticks this is -1, which is why moveCursor takes max(lastTick(), 0).
int lastTick() { return song.ticks() - 1; }

// A binary search, so it depends on the list staying in tick order. It returns end() when every
// point is earlier, and it serves both to find a point on a tick and as the insert position that
// keeps the order.
std::vector<XYPoint>::iterator firstAtOrAfter(int tick) {
    return std::lower_bound(points().begin(), points().end(), tick,
                            [](const XYPoint& p, int t) { return p.tick < t; });
}

// There is no bounds check here; callers clamp xyPointIndex before calling it.
XYPoint& selectedPoint() { return points()[static_cast<std::size_t>(xyPointIndex)]; }

// ---- point mode ----

void nudgeValue(float step) {
    // A reference to the selected point's x or y, chosen by xyEditY. The clamp holds it in -1..1,
    // so 0.99 + 0.025 gives 1.0.
    float& value = xyEditY ? selectedPoint().y : selectedPoint().x;
    value = std::clamp(value + step, -1.0f, 1.0f);
}

void deletePoint() {
    points().erase(points().begin() + xyPointIndex);
    // After deleting the last of three points (index 2), the index becomes 1. Deleting the only
    // point leaves 0 on an empty list, which pointInput then refuses.
    xyPointIndex = std::clamp(xyPointIndex, 0, std::max(pointCount() - 1, 0));
}

// Ticks stay unique: a point never lands on another one's tick.
void movePoint(int step) {
    // A copy, because the erase below would leave a reference dangling.
    XYPoint moved = selectedPoint();
    const int target = std::clamp(moved.tick + step, 0, lastTick());
    // A point already at tick 0 or at the last tick, pushed outward, stays where it is.
    if (target == moved.tick) return;
    const auto occupant = firstAtOrAfter(target);
    if (occupant != points().end() && occupant->tick == target) {
        status = "TIME OCCUPIED - DELETE OR MOVE THAT POINT FIRST";
        return;
    }
    // A point beyond a shortened song comes back inside it in one step, past its neighbours, so
    // it is put back in order rather than only given its new tick.
    points().erase(points().begin() + xyPointIndex);
    moved.tick = target;
    // Inserting at the first tick at or after the target keeps the list in order. The index is
    // then recomputed from the returned iterator.
    const auto placed = points().insert(firstAtOrAfter(target), moved);
    xyPointIndex = static_cast<int>(placed - points().begin());
}

void pointInput(int action) {
    if (points().empty()) return;
    // The list may have shrunk since the last press, so the index is brought back into range
    // first.
    xyPointIndex = std::clamp(xyPointIndex, 0, pointCount() - 1);
    switch (action) {
    case leftAction:
    case rightAction:
        // Selection stops at either end and does not wrap.
        xyPointIndex = std::clamp(xyPointIndex + (action == rightAction ? 1 : -1), 0, pointCount() - 1);
        break;
    case upAction:
    case downAction:
        nudgeValue(action == upAction ? valueStep : -valueStep);
        break;
    case aAction:
        xyEditY = !xyEditY;
        break;
    case xAction:
        deletePoint();
        break;
    case l2Action:
    case r2Action:
        movePoint(action == r2Action ? 1 : -1);
        break;
    default:
        break;
    }
}

// ---- insert mode ----

void moveCursor(int step) { xyCursor = std::clamp(xyCursor + step, 0, std::max(lastTick(), 0)); }

void addPoint() {
    // Insert mode ends whether a point is added or an existing one is selected.
    xyPlaceMode = false;
    const auto at = firstAtOrAfter(xyCursor);
    // A point already on the cursor's tick is selected rather than duplicated, which keeps the
    // ticks unique.
    if (at != points().end() && at->tick == xyCursor) {
        xyPointIndex = static_cast<int>(at - points().begin());
        status = "EXISTING XY POINT SELECTED";
        return;
    }
    // The new point sits on the curve as it plays there, so adding it changes nothing yet.
    const XYPosition value = trackMixer.positionAt(xyCursor);
    // No point sits on the cursor's tick and `at` is the first one after it, so inserting there
    // keeps the order.
    const auto placed = points().insert(at, {xyCursor, value.x, value.y});
    xyPointIndex = static_cast<int>(placed - points().begin());
    status = "XY POINT ADDED";
}

void insertInput(int action) {
    switch (action) {
    case leftAction:
    case rightAction: {
        // At zoom 1 a press moves 24 ticks. The clamp keeps an out-of-range xyZoom from indexing
        // past the table.
        const int step = cursorSteps[static_cast<std::size_t>(std::clamp(xyZoom, 0, 3))];
        moveCursor(action == rightAction ? step : -step);
        break;
    }
    case l2Action:
    case r2Action:
        moveCursor(action == r2Action ? 1 : -1);
        break;
    case aAction:
        addPoint();
        break;
    default:
        break;
    }
}

void toggleInsertMode() {
    xyPlaceMode = !xyPlaceMode;
    // Entering insert mode puts the cursor on the selected point's tick.
    if (xyPlaceMode && !points().empty()) {
        xyPointIndex = std::clamp(xyPointIndex, 0, pointCount() - 1);
        xyCursor = selectedPoint().tick;
    }
    // A zero step clamps the cursor into the song in either mode, for example after the song was
    // shortened.
    moveCursor(0);
}

// Only these keys reach the edit handlers. editXYAutomation swallows every other key it has not
// already handled.
bool editsPoints(int action) {
    return action == upAction || action == downAction || action == leftAction || action == rightAction ||
           action == aAction || action == xAction || action == yAction || action == l2Action ||
           action == r2Action;
}

// ---- drawing ----

constexpr int laneTop[2] = {196, 352};
constexpr int textY = 504;

constexpr SDL_Color laneFill{18, 29, 38, 255};
constexpr SDL_Color barLine{32, 48, 60, 255};
constexpr SDL_Color zeroLine{45, 66, 80, 255};
constexpr SDL_Color curveColour{97, 210, 185, 255};
constexpr SDL_Color curveDim{60, 120, 108, 255};
constexpr SDL_Color pointColour{191, 211, 222, 255};
constexpr SDL_Color selectedColour{246, 176, 94, 255};
constexpr SDL_Color cursorColour{250, 240, 220, 255};

// The ticks shown: from `first`, `width` of them, at least 1.
struct View {
    int first = 0;
    int width = 1; // ticks
};

// What one frame draws: a copy of the motion taken under the audio lock, since a recording in
// progress grows the list from the audio thread, and the selection held inside it.
struct Shown {
    SongMixer mixer;
    int selected = 0;
    int count() const { return static_cast<int>(mixer.xyMotion.size()); }
    const XYPoint& point(int k) const { return mixer.xyMotion[static_cast<std::size_t>(k)]; }
};

Shown& takeShown() {
    static Shown shown; // kept between frames so that its list is not allocated anew each time
    lockPlayback();
    // Only xyX, xyY and the motion are refreshed each frame.
    shown.mixer.xyX = trackMixer.xyX;
    shown.mixer.xyY = trackMixer.xyY;
    shown.mixer.xyMotion.assign(trackMixer.xyMotion.begin(), trackMixer.xyMotion.end());
    unlockPlayback();
    // The selection is clamped to the copy. On an empty copy it is 0, and viewOf and drawInfo
    // check count() before using it as a point.
    shown.selected = std::clamp(xyPointIndex, 0, std::max(shown.count() - 1, 0));
    return shown;
}

View viewOf(const Shown& shown) {
    // At least 1, so the width is at least 1 and the clamp range below is never inverted.
    const int total = std::max(song.ticks(), 1);
    const int bars = xyZoomBars[static_cast<std::size_t>(std::clamp(xyZoom, 0, 3))];
    // The window never exceeds the song. At zoom 0, 64 bars of a shorter song show the whole song.
    const int width = std::min(bars * songTicksPerBar, total);
    const bool onCursor = xyPlaceMode || shown.count() == 0;
    const int focus = onCursor ? xyCursor : shown.point(shown.selected).tick;
    // Centres the focus and keeps the window inside the song: a width of 21 around tick 100 gives
    // first 90 and last 110.
    return {std::clamp(focus - (width - 1) / 2, 0, total - width), width};
}

int columnOf(const View& view, int tick) {
    // The first tick maps to xyGraphX and the last shown tick (first + width - 1) to the last
    // column. The product is taken in long, and the max covers a width of 1.
    const long offset = static_cast<long>(tick - view.first) * (xyGraphWidth - 1);
    return xyGraphX + static_cast<int>(offset / std::max(view.width - 1, 1));
}

int tickOf(const View& view, int column) {
    // The inverse of columnOf, truncating: column 0 gives `first` and column 919 gives the last
    // shown tick.
    return view.first + static_cast<int>(static_cast<long>(column) * (view.width - 1) / (xyGraphWidth - 1));
}

int heightOf(int lane, float value) {
    const float clamped = std::clamp(value, -1.0f, 1.0f);
    // Value 1 lands on the lane's top row and -1 on its bottom row (top + 131). 0 lands on row 65,
    // since 65.5 truncates.
    return laneTop[lane] + static_cast<int>((1 - clamped) / 2 * (xyGraphHeight - 1));
}

float laneValue(XYPosition p, int lane) { return lane == 0 ? p.x : p.y; }
// Lane 0 (x) is edited when xyEditY is false and lane 1 (y) when it is true.
bool editedLane(int lane) { return (lane == 1) == xyEditY; }

void drawBarLines(const View& view, int lane) {
    // Bar lines are drawn only when the window shows at most xyZoomBars[1] (16) whole bars.
    if (view.width / songTicksPerBar > xyZoomBars[1]) return; // too dense to help
    const int bottom = laneTop[lane] + xyGraphHeight - 1;
    // Starts at the first bar boundary at or after view.first (rounding up), then steps one bar at
    // a time.
    for (int tick = (view.first + songTicksPerBar - 1) / songTicksPerBar * songTicksPerBar;
         tick < view.first + view.width; tick += songTicksPerBar)
        line(columnOf(view, tick), laneTop[lane], columnOf(view, tick), bottom, barLine);
}

void drawLane(const Shown& shown, const View& view, int lane) {
    panel(xyGraphX, laneTop[lane], xyGraphWidth, xyGraphHeight, laneFill);
    drawBarLines(view, lane);
    line(xyGraphX, heightOf(lane, 0), xyGraphX + xyGraphWidth - 1, heightOf(lane, 0), zeroLine);
    drawText(32, laneTop[lane] + (xyGraphHeight - glyphHeight) / 2, lane == 0 ? "X" : "Y", 1,
             editedLane(lane) ? palette::accent : palette::secondary);
    // The curve as it plays: one sample per pixel column, joined by straight lines.
    const SDL_Color colour = editedLane(lane) ? curveColour : curveDim;
    // Starts from the sample at the first tick, then draws 919 segments, each from one column's
    // sample to the next.
    int lastY = heightOf(lane, laneValue(shown.mixer.positionAt(view.first), lane));
    for (int column = 1; column < xyGraphWidth; ++column) {
        const int y = heightOf(lane, laneValue(shown.mixer.positionAt(tickOf(view, column)), lane));
        line(xyGraphX + column - 1, lastY, xyGraphX + column, y, colour);
        lastY = y;
    }
}

void drawPoints(const Shown& shown, const View& view, int lane) {
    for (int k = 0; k < shown.count(); ++k) {
        const XYPoint& p = shown.point(k);
        if (p.tick < view.first || p.tick >= view.first + view.width) continue;
        // In insert mode no point is drawn as selected.
        const bool selected = k == shown.selected && !xyPlaceMode;
        const int size = selected ? 9 : 5;
        // Sizes are odd, so subtracting size / 2 centres the square on the point.
        const int x = columnOf(view, p.tick) - size / 2;
        const int y = heightOf(lane, lane == 0 ? p.x : p.y) - size / 2;
        panel(x, y, size, size, selected ? selectedColour : pointColour);
        if (selected && editedLane(lane)) outline(x - 3, y - 3, size + 6, size + 6, 1, cursorColour);
    }
}

std::string barAndTick(int tick) {
    // Bars count from 1, ticks within a bar from 0.
    return "BAR " + std::to_string(tick / songTicksPerBar + 1) + "   TICK " +
           std::to_string(tick % songTicksPerBar);
}

std::string valueText(const char* name, float value, bool edited) {
    char text[24];
    // "> X +1.000" fits easily in 24 bytes, and snprintf cuts anything longer.
    std::snprintf(text, sizeof text, "%s%s %+.3f", edited ? "> " : "", name, static_cast<double>(value));
    return text;
}

void drawInfo(const Shown& shown) {
    // Insert mode shows only the cursor position and its own help lines.
    if (xyPlaceMode) {
        drawText(32, textY, "INSERT AT " + barAndTick(xyCursor), 1, palette::accent);
        drawText(32, 648, "LEFT/RIGHT CURSOR   L2/R2 FINE   A ADD POINT   B CANCEL", 1, palette::secondary);
        drawText(32, 675, "SELECT ZOOM   Y EXIT INSERT", 1, palette::secondary);
        return;
    }
    if (shown.count() == 0) {
        drawText(32, textY, "NO POINTS - PRESS Y TO INSERT A POINT", 1, palette::accent);
    } else {
        const XYPoint& p = shown.point(shown.selected);
        const std::string position = "POINT " + std::to_string(shown.selected + 1) + "/" +
                                     std::to_string(shown.count()) + "   " + barAndTick(p.tick);
        drawText(32, textY, position, 1, palette::accent);
        drawText(32, textY + 28, valueText("X", p.x, !xyEditY) + "   " + valueText("Y", p.y, xyEditY), 1,
                 palette::secondary);
    }
    drawText(32, 648, "LEFT/RIGHT POINT   UP/DOWN VALUE   A X/Y   L2/R2 TIME", 1, palette::secondary);
    drawText(32, 675, "Y INSERT   SELECT ZOOM   X DELETE   B BACK", 1, palette::secondary);
}

} // namespace

void resetXYEditor() {
    xyEditor = false;
    xyEditY = false;
    xyPointIndex = 0;
    xyCursor = 0;
    xyZoom = 0;
    xyPlaceMode = false;
}

// Zoom and the x/y choice carry over from the last session. cursorTick is stored as given and
// clamped on the next cursor move or mode toggle.
void openXYEditor(int cursorTick) {
    xyEditor = true;
    xyPlaceMode = false;
    xyPointIndex = 0;
    xyCursor = cursorTick;
}

// Returns false so that the frame handles page and menu keys. Every other key is taken here.
bool editXYAutomation(int action) {
    switch (action) {
    case l1Action:
    case r1Action:
    case startAction:
    case menuAction:
        return false;
    case selectAction:
        // Cycles the zoom 0, 1, 2, 3, then back to 0.
        xyZoom = (std::clamp(xyZoom, 0, 3) + 1) % static_cast<int>(xyZoomBars.size());
        return true;
    case bAction:
        // The first B leaves insert mode; the next one closes the editor.
        if (xyPlaceMode)
            xyPlaceMode = false;
        else
            xyEditor = false;
        return true;
    default:
        break;
    }
    if (!editsPoints(action)) return true;
    // The audio thread reads the motion while the song plays.
    if (pianoRoll.playing()) {
        status = "STOP SONG TO EDIT XY POINTS";
        return true;
    }
    // Y toggles insert mode in either mode.
    if (action == yAction)
        toggleInsertMode();
    else if (xyPlaceMode)
        insertInput(action);
    else
        pointInput(action);
    return true;
}

void drawXYAutomation() {
    // One snapshot per frame, so lanes, points and text all describe the same list.
    const Shown& shown = takeShown();
    const View view = viewOf(shown);
    drawText(32, 130, "XY AUTOMATION", 2, palette::accent);
    const std::string label =
        xyZoom == 0 ? "VIEW FULL SONG" : "VIEW " + std::to_string(view.width / songTicksPerBar) + " BAR(S)";
    // Right-aligns the label so that it ends at x 992.
    drawText(992 - static_cast<int>(label.size()) * glyphWidth, 144, label, 1, palette::secondary);
    for (int lane = 0; lane < 2; ++lane) {
        drawLane(shown, view, lane);
        drawPoints(shown, view, lane);
    }
    // The cursor line is drawn only inside the window. It spans both lanes, 4 px beyond each
    // lane's outer edge.
    if (xyPlaceMode && xyCursor >= view.first && xyCursor < view.first + view.width) {
        const int x = columnOf(view, xyCursor);
        line(x, laneTop[0] - 4, x, laneTop[1] + xyGraphHeight + 3, cursorColour);
    }
    drawInfo(shown);
    drawText(32, 716, statusLineText(), 1, palette::statusText);
}
