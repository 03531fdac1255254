#include "ui/file_browser.h"
#include "ui/roll_input.h"

#include "files/midi_export.h"
#include "sequencer/pattern_file.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/export_progress.h"
#include "ui/name_keyboard.h"
#include "ui/roll_page.h"

#include <vora/file_io.h>

#include <exception>
#include <string>

namespace {

bool onRollPage() { return page == rollPage && !browser; }

std::string songSlotPath() { return songPatternPath(selectedSynthTrack, patternSlot + 1); }

void saveSongSlot() {
    const std::string path = songSlotPath();
    lockPlayback();
    const PianoRoll copy = editPattern();
    unlockPlayback();
    // The slot is saved only with its name beside it (the song shows that name), or not at all.
    bool saved = false;
    try {
        saved = vora::writeFilesReplacing({{path, encodePattern(copy)}, {path + ".name", currentPatternName + "\n"}});
    } catch (const std::exception&) {}
    status = saved ? "SONG PATTERN SLOT SAVED" : "SONG PATTERN SAVE FAILED";
}

void loadSongSlot() {
    PianoRoll loaded;
    if (!readPattern(loaded, songSlotPath())) {
        status = "EMPTY SONG PATTERN SLOT";
        return;
    }
    const int bars = loaded.bars();
    lockPlayback();
    // The replacement stops the transport first, releasing the notes the old pattern holds.
    replaceEditPatternLocked(std::move(loaded));
    unlockPlayback();
    // `loaded` now holds the old rows; they are freed on return, outside the lock.
    rollStep = 0;
    exportBars = bars;
    status = "SONG PATTERN SLOT LOADED";
}

// X: recording restarts the transport, so playback pauses around it rather than rendering a
// half-changed state.
void record() {
    pausePlayback(true);
    // Recording starts the transport, and with it the song when it is on.
    prepareSong();
    lockPlayback();
    editRoll(xAction, true);
    unlockPlayback();
    rollMenu = false;
    pausePlayback(false);
}

} // namespace

bool rollTriggerRule(int action) {
    if (page != rollPage) return false;
    if (action == r2Action && !rollMenu && rollEdit == RollEdit::Slot) return false;
    rollMenu = action == r2Action;
    return true;
}

bool rollKeepsR2() { return page == rollPage && rollMenu; }

bool rollSlotRule(int action, bool down) {
    // Not while the menu or the name keyboard is up: there SELECT belongs to them.
    if (!down || !onRollPage() || rollEdit != RollEdit::Slot || rollMenu || nameEntryOpen()) return false;
    if (action == selectAction) {
        saveSongSlot();
        return true;
    }
    if (action == recallAction) {
        loadSongSlot();
        return true;
    }
    return false;
}

bool rollCommandRule(int action, bool down) {
    if (!down || !onRollPage()) return false;
    switch (action) {
    case aAction:
        if (rollEdit == RollEdit::MidiExport)
            exportMidiPattern(patternSlot);
        else if (rollEdit == RollEdit::MidiImport)
            openMidiBrowser();
        else if (rollEdit == RollEdit::Export)
            startWavExport(false);
        else
            return false;
        return true;
    case exportAction:
        startWavExport(false);
        return true;
    case xAction:
        if (rollMenu) return false;
        record();
        return true;
    case startAction:
        if (rollMenu) return false;
        sharedTransportButton(false, false);
        return true;
    case recallAction:
        openMidiBrowser();
        return true;
    case selectAction:
        // The HELP page teaches SELECT as the way into the pattern menu, where SAVE AS is.
        rollMenu = !rollMenu;
        return true;
    default:
        return false;
    }
}
