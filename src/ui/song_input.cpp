/*
 * Handles presses on the SONG page: a cursor moves over a grid of song tracks by bar, and a cell
 * menu edits the pattern and sound under it, with copy, paste, swap, delete and song length.
 * Presses are handled under the audio lock, and any change to a cell is refused while the roll
 * plays. Work that reads files, such as cell names and a pasted pattern's length, is only flagged
 * there. finishSongInput does it after the lock is released and takes the lock again only to grow
 * the song. While the XY editor is open, it receives every press instead.
 */
#include "ui/song_input.h"

#include "library/patch_slots.h"
#include "sequencer/drum_file.h"
#include "sequencer/pattern_file.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "ui/buttons.h"
#include "ui/export_progress.h"
#include "ui/xy_editor.h"

#include <vora/file_io.h>
#include <vora/floor_mod.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

// The cursor: track row and bar index. holdSelections clamps both before they are used as indices.
int songTrack = 0;
int songCursor = 0;
bool songMove = false;
// While the menu is open, up/down walk cellField through the track's fields and left/right change
// that field's value.
bool songCellMenu = false;
int cellField = patternField;
// The last copied cell. clipboardDrums records whether it came from the drum track, so a cell
// pastes only onto a track of the same kind.
bool clipboardReady = false;
int clipboardPattern = 0;
int clipboardPreset = 0;
bool clipboardDrums = false;
// Texts for the cell under the cursor, filled by refreshCellNames. cellPatternBars is a side
// effect of patternName and is what growOverPattern reads.
std::string cellPatternName;
std::string cellPresetName;
int cellPatternBars = 1;

namespace {

// Last bar slot; the cursor, moves and song length stay within 0..lastBar.
constexpr int lastBar = SongArrangement::slots - 1;
constexpr const char* cellsLocked = "STOP TO EDIT SONG CELLS";

// The fields up/down walk through: the drum track has no sound of its own.
constexpr std::array<int, 3> synthFields = {patternField, presetField, deleteField};
constexpr std::array<int, 2> drumFields = {patternField, deleteField};

// changeField indexes fieldRanges by cellField, so this table relies on patternField and
// presetField being 0 and 1. The low end of -1 is SILENT and 0 is BASE.
struct FieldRange {
    int low;
    int high;
};
// What left/right step on the PATTERN and PRESET fields.
constexpr std::array<FieldRange, 2> fieldRanges = {{{-1, songPatternSlots}, {-1, songSoundSlots}}};

// Left for finishSongInput, which runs outside the audio lock.
bool namesWanted = false;
// Set by pasteCell for a stored pattern slot; finishSongInput clears it once cellPatternBars holds
// the pasted pattern's length.
bool growAfterPaste = false;

// The page's presses run under the audio lock (button), which the playhead needs.
bool playing() { return pianoRoll.playing(); }
bool onDrumTrack() { return songTrack == drumSongTrack; }

// Both arrays are static, so the returned span stays valid after the call.
std::span<const int> trackFields() {
    if (onDrumTrack()) return drumFields;
    return synthFields;
}

// A loaded project or another page may have left values this page never sets; they are held
// to what the page can show before they are used as indices.
void holdSelections() {
    songTrack = std::clamp(songTrack, 0, songTracks - 1);
    songCursor = std::clamp(songCursor, 0, lastBar);
    const auto fields = trackFields();
    // A field the current track lacks, such as PRESET after moving onto the drum track, falls back
    // to PATTERN.
    if (std::find(fields.begin(), fields.end(), cellField) == fields.end()) cellField = patternField;
}

// Expects songTrack and bar already in range; holdSelections does this for the cursor.
int& patternCell(int bar) {
    return song.patterns[static_cast<std::size_t>(songTrack)][static_cast<std::size_t>(bar)];
}

// The sound cell of a synth track; null on the drum track.
int* clipCell(int bar) {
    if (onDrumTrack()) return nullptr;
    return &song.clips[static_cast<std::size_t>(songTrack)][static_cast<std::size_t>(bar)];
}

int clipValue(int bar) {
    const int* clip = clipCell(bar);
    return clip ? *clip : 0;
}

// On the drum track only the pattern cell is written, and `clip` is ignored.
void setCell(int bar, int pattern, int clip) {
    patternCell(bar) = pattern;
    if (int* cell = clipCell(bar)) *cell = clip;
}

// A pattern placed at the cursor plays for its whole stored length, so the song grows to hold it.
void growOverPattern() {
    // Example: cursor at bar 6, a 3-bar pattern and a 4-bar song give max(4, min(9, slots)) = 9
    // bars. BASE (0) and SILENT (-1) cells never grow the song.
    if (patternCell(songCursor) <= 0) return;
    song.bars = std::max(song.bars, std::min(songCursor + cellPatternBars, SongArrangement::slots));
}

int* fieldValue() {
    // Null for the DELETE field and for PRESET on the drum track, so changeField does nothing
    // there.
    if (cellField == patternField) return &patternCell(songCursor);
    if (cellField == presetField) return clipCell(songCursor);
    return nullptr;
}

// ---- the grid ----

void moveCursor(int step) {
    const int target = std::clamp(songCursor + step, 0, lastBar);
    // In move mode the cursor carries its cell along. The target's values are saved before it is
    // overwritten and then written where the cursor was, which swaps the two cells. At either end
    // of the grid the target equals the cursor, so nothing moves. While playing, the cursor still
    // moves but the cells stay.
    if (songMove && target != songCursor) {
        if (playing()) {
            status = cellsLocked;
        } else {
            const int pattern = patternCell(target);
            const int clip = clipValue(target);
            setCell(target, patternCell(songCursor), clipValue(songCursor));
            setCell(songCursor, pattern, clip);
        }
    }
    songCursor = target;
}

void openCellMenu() {
    // The menu always opens on PATTERN and asks finishSongInput for the cell's names.
    songCellMenu = true;
    cellField = patternField;
    namesWanted = true;
}

void copyCell() {
    clipboardPattern = patternCell(songCursor);
    clipboardPreset = clipValue(songCursor);
    clipboardDrums = onDrumTrack();
    clipboardReady = true;
    status = "CELL COPIED";
}

void pasteCell() {
    if (!clipboardReady || clipboardDrums != onDrumTrack()) {
        status = "COPY A MATCHING CELL FIRST";
        return;
    }
    setCell(songCursor, clipboardPattern, clipboardPreset);
    // The length the song grows to comes from the pasted pattern's file, read after the lock.
    namesWanted = true;
    // Only stored slots (above 0) name a file with a length, so only they can grow the song.
    growAfterPaste = clipboardPattern > 0;
    status = "CELL PASTED";
}

void setLength() {
    if (playing()) {
        status = "STOP PLAYBACK TO SET SONG LENGTH";
        return;
    }
    // The song ends after the cursor's bar: a cursor at bar 7 (0-based) gives 8 bars. This can
    // shrink the song as well as grow it.
    song.bars = songCursor + 1;
    status = "SONG LENGTH: " + std::to_string(song.bars) + " BARS";
}

// Presses that change a cell; refused while the transport plays.
void cellCommand(int action) {
    if (playing()) {
        status = cellsLocked;
        return;
    }
    if (action == aAction)
        openCellMenu();
    else if (action == xAction)
        copyCell();
    else
        pasteCell();
}

void gridInput(int action) {
    switch (action) {
    case upAction:
    case downAction:
        // floorMod wraps, so up from track 0 goes to the last track.
        songTrack = vora::floorMod(songTrack + (action == downAction ? 1 : -1), songTracks);
        break;
    case leftAction:
    case rightAction:
        moveCursor(action == rightAction ? 1 : -1);
        break;
    case aAction:
    case xAction:
    case yAction:
        cellCommand(action);
        break;
    case bAction:
        // The XY editor opens at the first tick of the cursor's bar.
        openXYEditor(songCursor * songTicksPerBar);
        break;
    case selectAction:
        // While playing, the press is ignored without a status message.
        if (!playing()) song.enabled = !song.enabled;
        break;
    case recallAction:
        setLength();
        break;
    default:
        break;
    }
}

// ---- the cell menu ----

void stepField(int step) {
    const auto fields = trackFields();
    // holdSelections runs before menuInput, so cellField is always found here. The wrap turns up
    // from the first field into the last.
    const auto at = std::find(fields.begin(), fields.end(), cellField) - fields.begin();
    const int count = static_cast<int>(fields.size());
    cellField = fields[static_cast<std::size_t>(vora::floorMod(static_cast<int>(at) + step, count))];
}

void changeField(int step) {
    int* value = fieldValue();
    if (!value) return;
    // Example: a pattern cell at -1 stepped left stays -1; at songPatternSlots, stepping right
    // stays there.
    const FieldRange range = fieldRanges[static_cast<std::size_t>(cellField)];
    *value = std::clamp(*value + step, range.low, range.high);
    namesWanted = true;
}

void closeCellMenu(bool grow) {
    // The song grows only when asked and not while playing. A and B grow it; Y does not.
    if (grow && !playing()) growOverPattern();
    songCellMenu = false;
}

void menuConfirm() {
    if (cellField != deleteField) {
        closeCellMenu(true);
        return;
    }
    // -1 makes the pattern cell SILENT and 0 clears its sound.
    setCell(songCursor, -1, 0);
    songCellMenu = false;
    namesWanted = true;
    status = "CELL DELETED - SILENT";
}

void resetCell() {
    // 0 on both cells means BASE.
    setCell(songCursor, 0, 0);
    namesWanted = true;
    status = "CELL RESET TO BASE";
}

void menuInput(int action) {
    // Choosing a field and closing change nothing the song plays, so they work while it plays.
    const bool changes = action == leftAction || action == rightAction || action == aAction ||
                         action == xAction || action == yAction;
    // Up, down and B still work while playing; the listed presses only set the locked status.
    if (changes && playing()) {
        status = cellsLocked;
        return;
    }
    switch (action) {
    case upAction:
    case downAction:
        stepField(action == downAction ? 1 : -1);
        break;
    case leftAction:
    case rightAction:
        changeField(action == rightAction ? 1 : -1);
        break;
    case aAction:
        menuConfirm();
        break;
    case bAction:
        closeCellMenu(true);
        break;
    case xAction:
        resetCell();
        break;
    case yAction:
        closeCellMenu(false);
        // Y leaves the menu without growing the song and toggles move mode for the grid.
        songMove = !songMove;
        break;
    default:
        break;
    }
}

// ---- cell names ----

bool fileExists(const std::string& path) {
    std::error_code error;
    // With the error_code overload, a filesystem error does not throw, and such a path counts as
    // absent.
    return std::filesystem::exists(path, error);
}

std::string drumSlotFile(int slot) { return "drums-" + std::to_string(slot) + ".zanto"; }

std::optional<int> storedBars(int track, const std::string& path) {
    if (track == drumSongTrack) {
        // The drum text alone: its samples are not needed to know its length.
        std::string text;
        DrumPattern pattern;
        // A file that cannot be read or parsed gives no length, so patternName omits the bar count
        // and leaves cellPatternBars at 1.
        if (!vora::readWholeFile(path, text, maxDrumFileBytes) || !readDrums(text, pattern))
            return std::nullopt;
        return pattern.bars;
    }
    PianoRoll roll;
    if (!readPattern(roll, path)) return std::nullopt;
    return roll.bars();
}

// -1 and 0 name no stored slot.
std::string plainValue(int value) { return value < 0 ? "SILENT" : "BASE"; }

std::string patternName(int track, int slot) {
    // Reset first, so a cell with no readable length grows the song by one bar.
    cellPatternBars = 1;
    if (slot <= 0) return plainValue(slot);
    const std::string path = track == drumSongTrack ? drumSlotFile(slot) : songPatternPath(track, slot);
    std::string text =
        std::to_string(slot) + " " + storedName(path, fileExists(path) ? "UNTITLED" : "EMPTY SLOT");
    if (const std::optional<int> bars = storedBars(track, path)) {
        cellPatternBars = *bars;
        // Example: slot 3 holding a 2-bar pattern reads "3 <stored name> / 2B".
        text += " / " + std::to_string(*bars) + "B";
    }
    return text;
}

std::string presetName(int track, int clip) {
    if (clip <= 0) return plainValue(clip);
    // Sound cells count from 1; the user sound file index is clip - 1.
    const std::string path = userSoundPath(track, clip - 1);
    return std::to_string(clip) + " " + storedName(path, fileExists(path) ? "USER SOUND" : "EMPTY SLOT");
}

void startSongExport() {
    // START and the export key reach here outside the audio lock.
    if (masterPlaying()) {
        status = "STOP PLAYBACK TO EXPORT SONG";
        return;
    }
    startWavExport(true);
}

} // namespace

void resetSongPage() {
    songTrack = 0;
    songCursor = 0;
    songMove = false;
    songCellMenu = false;
    cellField = patternField;
    clipboardReady = false;
    clipboardPattern = 0;
    clipboardPreset = 0;
    clipboardDrums = false;
    cellPatternName.clear();
    cellPresetName.clear();
    cellPatternBars = 1;
    // The deferred flags are cleared too, so a name read or growth left over from before the reset
    // never runs.
    namesWanted = false;
    growAfterPaste = false;
    resetXYEditor();
}

bool songInput(int action) {
    if (xyEditor) return editXYAutomation(action);
    // L1/R1, MENU and START return false and are left for the caller.
    if (action == l1Action || action == r1Action || action == menuAction || action == startAction)
        return false;
    // Runs before either handler, so every index the handlers use is in range.
    holdSelections();
    if (songCellMenu)
        menuInput(action);
    else
        gridInput(action);
    return true;
}

void refreshCellNames() {
    holdSelections();
    cellPatternName = patternName(songTrack, patternCell(songCursor));
    cellPresetName = onDrumTrack() ? std::string() : presetName(songTrack, clipValue(songCursor));
}

void finishSongInput() {
    // Runs after the press is handled and the lock is released, so file reads happen here. Names
    // are refreshed first so that cellPatternBars holds the pasted pattern's length. std::exchange
    // clears the flag as it tests it, and the lock is retaken only for the change to song.bars.
    if (!namesWanted) return;
    namesWanted = false;
    refreshCellNames();
    if (!std::exchange(growAfterPaste, false)) return;
    lockPlayback();
    growOverPattern();
    unlockPlayback();
}

bool songTriggerRule(int action) {
    // Only a synth-track cell menu claims L2/R2: L2 jumps to PATTERN and any other action to
    // PRESET.
    if (page != songPage || !songCellMenu || xyEditor || songTrack >= drumSongTrack) return false;
    cellField = action == l2Action ? patternField : presetField;
    return true;
}

// R2 belongs to the page while the XY editor or cell menu is open.
bool songKeepsR2() { return page == songPage && (xyEditor || songCellMenu); }

bool songCommandRule(int action, bool down) {
    // Only presses count, and none while a browser is open. On this page, START always goes to the
    // shared transport button.
    if (!down || page != songPage || browser) return false;
    if (action == startAction) {
        sharedTransportButton(true, false);
        return true;
    }
    // The export key or L2 exports only from the grid, since L2 picks the PATTERN field inside the
    // cell menu.
    if ((action == exportAction || action == l2Action) && !songCellMenu && !xyEditor) {
        startSongExport();
        return true;
    }
    return false;
}
