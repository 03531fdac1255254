#include "ui/sound_slot_input.h"

#include "library/patch_slots.h"
#include "library/preset_paths.h"
#include "library/sound_browser.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/tracks.h"
#include "ui/buttons.h"

#include <exception>
#include <sys/stat.h>

namespace {

constexpr int soundRow = 1; // the SOUND (A LOAD) row of the PRESET page

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

void saveSoundSlot() {
    const int track = selectedSynthTrack;
    const std::string path = userSoundPath(track, presetSlot);
    // The sound and its name go in together, so that a slot never shows a name of another sound.
    bool saved = false;
    try {
        std::vector<vora::FileContent> files = soundSlotFiles(path, -1);
        files.push_back({path + ".name", trackSoundNames[static_cast<std::size_t>(track)] + "\n"});
        saved = vora::writeFilesReplacing(files);
    } catch (const std::exception&) {}
    status = saved ? "PRESET SAVED" : "PRESET SAVE FAILED";
}

void recallSoundSlot() {
    const int track = selectedSynthTrack;
    std::string path = userSoundPath(track, presetSlot);
    // Layer tracks kept their sounds under "layer-" names before they had slots of their own.
    if (track != 0 && !fileExists(path)) path = "layer-" + presetPath(presetSlot);
    if (loadPatchSlot(path))
        trackSoundNames[static_cast<std::size_t>(track)] = storedName(path, "USER SOUND");
}

} // namespace

bool soundSlotRule(int action, bool down) {
    if (!down || (action != selectAction && action != recallAction)) return false;
    // The SONG page declines both buttons; the PROJECT page claims them for its own slots.
    if (page == songPage || page == projectPage) return false;
    if (action == selectAction)
        saveSoundSlot();
    else
        recallSoundSlot();
    return true;
}

void presetPagePreviewRule(int action, bool down) {
    if (page != presetPage || !down || action == yAction) return;
    lockPlayback();
    stopPresetPreview();
    unlockPlayback();
}

bool presetPageButton(int action, bool down) {
    if (page != presetPage || browser) return false;
    if (action == yAction) {
        if (down) startPresetPreview();
        return true;
    }
    if (down && action == aAction && row == soundRow) {
        loadSelectedSound();
        return true;
    }
    return false;
}
