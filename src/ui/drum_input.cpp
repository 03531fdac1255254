#include "ui/drum_input.h"

#include "sequencer/drum_file.h"
#include "sequencer/drums.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "ui/buttons.h"
#include "ui/drum_page.h"
#include "ui/file_browser.h"

#include <vora/file_io.h>

#include <exception>
#include <optional>
#include <string>

namespace {

bool onDrumPage() { return page == drumPage && !browser; }

bool settingsRowPress(int action, bool down, int settingsRow) {
    return down && action == aAction && onDrumPage() && drumSettings && drumRow == settingsRow;
}

// What the song shows for the slot: the kit character and the factory beat it started from.
std::string slotName() {
    return std::string(drums.kit == 0 ? "808" : "909") + " KIT - BEAT " + std::to_string(drumFactory + 1);
}

void saveSlot() {
    const std::string path = drumSlotPath();
    // Only the main thread changes the pattern and the names, so they are read without the lock.
    // The slot is saved only with its name beside it (the song lists it by that name), or not at all.
    bool saved = false;
    try {
        saved = vora::writeFilesReplacing({{path, encodeDrumFile(drums, drumFiles)}, {path + ".name", slotName() + "\n"}});
    } catch (const std::exception&) {}
    status = saved ? "DRUM PATTERN SAVED" : drumSaveFailed;
}

void recallSlot() {
    DrumPattern pattern;
    DrumFileNames names;
    DrumSamples samples;
    if (!readDrumFile(drumSlotPath(), pattern, names, samples)) {
        status = drumRecallFailed;
        return;
    }
    lockPlayback();
    restoreDrums(pattern, names, samples);
    unlockPlayback();
    // The replaced pattern and samples are freed on return, outside the lock.
    drumCursor = 0;
    status = "DRUM PATTERN LOADED";
}

} // namespace

bool drumKitRule(int action, bool down) {
    if (!settingsRowPress(action, down, drumSampleKitRow)) return false;
    std::optional<PreparedDrumKit> kit = loadPylonKit(pylonKit);
    if (!kit) {
        status = pylonKitFailed;
        return true;
    }
    lockPlayback();
    installDrumKit(*kit, drumSamples, drumFiles, drumEngine, drums);
    unlockPlayback();
    // `kit` now holds the replaced samples; they are freed on return, outside the lock.
    status = pylonKitLoaded(pylonKit);
    return true;
}

bool drumTriggerRule(int action) {
    if (page != drumPage) return false;
    drumSettings = action == r2Action;
    return true;
}

int drumRecallAlias(int action, bool down) {
    return settingsRowPress(action, down, drumSlotRow) ? recallAction : action;
}

bool drumCommandRule(int action, bool down) {
    if (!down || !onDrumPage()) return false;
    switch (action) {
    case startAction:
        sharedTransportButton(false, true);
        return true;
    case selectAction:
        saveSlot();
        return true;
    case recallAction:
        recallSlot();
        return true;
    case xAction:
        openDrumBrowser();
        return true;
    default:
        return false;
    }
}
