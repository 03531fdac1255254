#include "ui/file_browser.h"

#include "files/file_lists.h"
#include "files/sound_assets.h"
#include "sequencer/drum_preview.h"
#include "sequencer/drum_sample_file.h"
#include "sequencer/drums.h"
#include "sequencer/pattern_audition.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/drum_page.h"
#include "ui/list_view.h"
#include "ui/roll_page.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <vora/floor_mod.h>

#include <algorithm>
#include <exception>
#include <utility>

std::vector<std::string> files;
unsigned fileIndex = 0;
std::string drumFolder;
int browserGroup = 1;

namespace {

constexpr std::size_t folderChars = 53;

void loadDrumEntry(const std::string& entry) {
    stopDrumPreview();
    if (entry == "../") {
        drumFolderUp();
        scanFiles();
        return;
    }
    if (drumFolderEntry(entry)) {
        drumFolder += entry;
        scanFiles();
        return;
    }
    DrumSample sample;
    std::string name = drumFolder + entry;
    if (!readDrumSample(name, sample)) {
        status = "DRUM WAV LOAD FAILED";
        return;
    }
    const auto part = static_cast<std::size_t>(std::clamp(drumTrack, 0, drumParts - 1));
    lockPlayback();
    drumEngine.voices[part] = DrumEngine::Voice{};
    std::swap(drumSamples[part], sample);
    std::swap(drumFiles[part], name);
    unlockPlayback();
    // The replaced sample leaves with `sample`, freed outside the lock.
    closeBrowsers();
    status = "DRUM SAMPLE LOADED";
}

// The lowest pitch with a note in the first row that holds any note; -1 for an empty pattern.
int firstNotePitch(const PianoRoll& pattern) {
    for (const PianoRoll::Row& notes : pattern.notes)
        for (int pitch = 0; pitch < PianoRoll::pitches; ++pitch)
            if (notes[static_cast<std::size_t>(pitch)].velocity > 0) return pitch;
    return -1;
}

void loadPatternEntry(const std::string& entry) {
    lockPlayback();
    stopAuditionLocked();
    unlockPlayback();
    PianoRoll loaded;
    int ignored = 0;
    if (!decodePattern(entry, loaded, ignored)) {
        status = "CANNOT LOAD THIS PATTERN";
        return;
    }
    const int bars = loaded.bars();
    const int pitch = firstNotePitch(loaded);
    lockPlayback();
    // The replacement stops the transport first, releasing the notes the old pattern holds.
    replaceEditPatternLocked(std::move(loaded));
    unlockPlayback();
    // `loaded` now holds the old rows; they are freed on return, outside the lock.
    currentPatternName = patternNameOf(entry);
    closeBrowsers();
    rollStep = 0;
    exportBars = bars;
    if (pitch >= 0) rollPitch = pitch;
    rollMenu = false;
    rollEdit = RollEdit::Grid;
    status = ignored > 0 ? "LOADED WITH NOTES BEYOND LIMIT" : "LOADED " + currentPatternName;
}

// The page gives a WAV its role: an oscillator page its oscillator's table or grain source (by
// the source it has), the NOISE page the noise source, every other page the shared sample.
void loadWavEntry(const std::string& entry) {
    int oscillator = sharedAssetTarget;
    vora::OscSource type = vora::OscSource::Off;
    if (page == noisePage) {
        oscillator = noiseAssetTarget;
    } else if (page >= 0 && page < 3) {
        oscillator = page;
        type = editorPatch().osc[static_cast<std::size_t>(page)].source;
    }
    if (loadAsset(entry, oscillator, type)) closeBrowsers();
}

std::vector<std::string> wavBrowserEntries() {
    std::vector<std::string> entries = listWavFiles("Samples", "");
    if (page < 0 || page >= 3) return entries;
    const vora::OscSource source = editorPatch().osc[static_cast<std::size_t>(page)].source;
    std::vector<std::string> factory;
    if (source == vora::OscSource::Wavetable)
        factory = listWavFiles("Samples/Factory-WT", "Factory-WT/");
    else if (source == vora::OscSource::Granular)
        factory = listWavFiles("Samples/Factory-Grain", "Factory-Grain/");
    entries.insert(entries.end(), factory.begin(), factory.end());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Pages where X has a meaning of its own, or where a WAV would have no role.
bool wavBrowserPage(int current) {
    switch (current) {
    case mixPage:
    case projectPage:
    case songPage:
    case helpPage:
    case trackPage:
    case rollPage:
    case drumPage:
    case generatorPage:
        return false;
    default:
        return true;
    }
}

void stepFileIndex(int step) {
    if (files.empty()) return;
    fileIndex = static_cast<unsigned>(
        vora::floorMod(static_cast<int>(fileIndex) + step, static_cast<int>(files.size())));
}

} // namespace

void scanFiles() {
    try {
        files.clear();
        if (drumBrowser) {
            if (!drumFolder.empty()) files.push_back("../");
            const std::vector<std::string> entries =
                listDrumFolder(std::string(drumSampleFolder) + "/" + drumFolder);
            files.insert(files.end(), entries.begin(), entries.end());
        } else {
            files = wavBrowserEntries();
        }
    } catch (const std::exception&) { files.clear(); }
    fileIndex = 0;
}

void openMidiBrowser() {
    try {
        files = midiGroupEntries(browserGroup);
    } catch (const std::exception&) { files.clear(); }
    fileIndex = 0;
    browser = midiBrowser = true;
    drumBrowser = false;
}

void openWavBrowser() {
    browser = true;
    midiBrowser = drumBrowser = false;
    scanFiles();
}

void openDrumBrowser() {
    browser = drumBrowser = true;
    midiBrowser = false;
    drumFolder.clear();
    scanFiles();
}

void drumFolderUp() {
    const std::size_t last =
        drumFolder.size() >= 2 ? drumFolder.rfind('/', drumFolder.size() - 2) : std::string::npos;
    drumFolder = last == std::string::npos ? std::string() : drumFolder.substr(0, last + 1);
}

void closeBrowsers() { browser = midiBrowser = drumBrowser = false; }

void loadFile() {
    if (!browser || files.empty()) return;
    if (fileIndex >= files.size()) fileIndex = 0;
    // A copy: loading can rescan the list the entry came from.
    const std::string entry = files[fileIndex];
    if (drumBrowser)
        loadDrumEntry(entry);
    else if (midiBrowser)
        loadPatternEntry(entry);
    else
        loadWavEntry(entry);
}

void auditionDrumFile() {
    if (!drumBrowser || files.empty() || fileIndex >= files.size()) return;
    const std::string& entry = files[fileIndex];
    if (drumFolderEntry(entry)) return;
    status = startDrumPreview(drumFolder + entry) ? "PREVIEW " + entry : "DRUM WAV LOAD FAILED";
}

bool browserRule(int action, bool down) {
    if (!down) return false;
    if (!browser) {
        // X opens the WAV browser here, before the audio lock: listing folders is file work.
        if (action != xAction || !wavBrowserPage(page)) return false;
        openWavBrowser();
        return true;
    }
    if (drumBrowser && action == yAction) {
        auditionDrumFile();
        return true;
    }
    if (drumBrowser && action == bAction) {
        stopDrumPreview();
        if (drumFolder.empty()) {
            closeBrowsers();
        } else {
            drumFolderUp();
            scanFiles();
        }
        return true;
    }
    if (midiBrowser) {
        switch (action) {
        case yAction:
            if (fileIndex < files.size()) previewPattern(files[fileIndex]);
            return true;
        case leftAction:
        case rightAction:
            stopAudition();
            browserGroup = vora::floorMod(browserGroup + (action == leftAction ? -1 : 1), browserGroups);
            openMidiBrowser();
            status.clear();
            return true;
        case upAction:
        case downAction:
        case bAction:
        case menuAction:
            // The audition belongs to the entry it was started from.
            stopAudition();
            return false;
        default:
            break;
        }
    }
    if (action != aAction) return false;
    status = "LOADING FILE";
    // Reading a file can take a moment on the handheld's card: the message shows first.
    if (renderer) draw();
    loadFile();
    return true;
}

void browserButton(int action) {
    switch (action) {
    case downAction:
        stepFileIndex(1);
        break;
    case upAction:
        stepFileIndex(-1);
        break;
    case bAction:
        closeBrowsers();
        break;
    default:
        break;
    }
}

void drawBrowser() {
    std::string header;
    BrowserKind kind = BrowserKind::Wav;
    if (drumBrowser) {
        kind = BrowserKind::Drum;
        header = std::string(drumNames[static_cast<std::size_t>(std::clamp(drumTrack, 0, drumParts - 1))]) +
                 "  DrumSamples/" + drumFolder.substr(0, folderChars);
    } else if (midiBrowser) {
        kind = BrowserKind::Pattern;
        header = "<  " + browserGroupLabel(browserGroup) + "  >";
    }
    drawBrowserList(header, browserLines(files, fileIndex, kind));
    // The window starts four entries above the cursor, as the lines do.
    drawScrollMarker(header.empty() ? listTop : listTopBelowHeader,
                     fileIndex > 4 ? static_cast<int>(fileIndex) - 4 : 0, static_cast<int>(files.size()));
}
