#include "files/project.h"

#include "files/project_manifest.h"
#include "library/patch_slots.h"
#include "sequencer/drums.h"
#include "sequencer/pattern_file.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/song_file.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/midi.h"
#include "shell/tracks.h"

#include <vora/file_io.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

const std::array<const char*, demoCount> demoNames = {
    "Neon Transit", "Night Drive", "Glass Circuit", "Blue Hour",     "Copper Steps",
    "Slow Bloom",   "Afterimage",  "Signal Lost",   "Velvet Breaks", "Orbit House",
};
int projectSlot = 0;

namespace {

const std::string projectsFolder = "Projects";
const std::string demoFolderPrefix = "Projects/Factory/Demo-";
constexpr const char* presetLoaded = "PRESET LOADED";
// The recorded XY motion is the bulk of a song file: at most 12288 points of about 40 bytes. The
// cap leaves ample room and keeps a stray huge file out of memory.
constexpr std::size_t maxSongBytes = 4u << 20;

// Everything a save writes into its folder: a failed save takes these away again, and so does
// the removal of a folder no slot names any more. Nothing else in a folder is ever removed.
constexpr std::array<const char*, 11> projectFiles = {
    "synth1.zanto", "synth1.zanto.wavrefs", "synth2.zanto", "synth2.zanto.wavrefs",
    "synth3.zanto", "synth3.zanto.wavrefs", "roll1.zanto",  "roll2.zanto",
    "roll3.zanto",  "drums.zanto",          "song.zanto",
};

// Holds the audio lock for a scope, so that a copy that runs out of memory still lets it go.
class PlaybackLock {
  public:
    PlaybackLock() { lockPlayback(); }
    ~PlaybackLock() { unlockPlayback(); }
    PlaybackLock(const PlaybackLock&) = delete;
    PlaybackLock& operator=(const PlaybackLock&) = delete;
};

// Playback paused for a scope, as a project load wants while it replaces the running state.
class PausedPlayback {
  public:
    PausedPlayback() { pausePlayback(true); }
    ~PausedPlayback() { pausePlayback(false); }
    PausedPlayback(const PausedPlayback&) = delete;
    PausedPlayback& operator=(const PausedPlayback&) = delete;
};

std::string slotManifestPath(int slot) {
    return projectsFolder + "/Slot-" + std::to_string(slot + 1) + ".zanto";
}

std::optional<ProjectManifest> readSlotManifest(int slot) {
    std::string text;
    if (!vora::readWholeFile(slotManifestPath(slot), text, maxManifestBytes)) return std::nullopt;
    return readManifest(text);
}

std::string inFolder(const std::string& folder, const std::string& file) { return folder + "/" + file; }

std::string trackFile(const std::string& folder, const char* kind, int track) {
    return inFolder(folder, kind + std::to_string(track + 1) + ".zanto");
}

bool realFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Takes away a save folder's own files, then the folder; whatever will not go simply stays. A
// save cut off by a crash may also have left temporaries and the commit record of a group (the
// file layer's first path + ".commit").
void removeSaveFolder(const std::string& folder) {
    for (const char* file : projectFiles) {
        const std::string path = inFolder(folder, file);
        for (const char* suffix : {"", ".tmp", ".commit", ".commit.tmp"}) vora::discardTemporary(path + suffix);
    }
    ::rmdir(folder.c_str());
}

bool namedByAnotherSlot(const std::string& word, int slot) {
    for (int other = 0; other < userProjectCount; ++other) {
        if (other == slot) continue;
        const std::optional<ProjectManifest> manifest = readSlotManifest(other);
        if (manifest && manifest->folder == word) return true;
    }
    return false;
}

// The slot's manifest has moved on to `current`: the folder it named before has no more use,
// unless another slot names it too. A folder word that is not a save folder's, or a link in place
// of a folder, is never followed.
void dropPreviousFolder(const std::optional<ProjectManifest>& previous, const std::string& current,
                        int slot) {
    if (!previous || !validSaveFolder(previous->folder) || previous->folder == current) return;
    if (namedByAnotherSlot(previous->folder, slot)) return;
    const std::string folder = inFolder(projectsFolder, previous->folder);
    if (realFolder(folder)) removeSaveFolder(folder);
}

// Everything a project brings, read and decoded before any of the running state changes.
struct LoadedProject {
    SongMixer mixer;
    SongArrangement arrangement;
    std::array<PianoRoll, 3> rolls;
    DrumPattern drums;
    DrumFileNames drumNames;
    DrumSamples drumSamples;
    std::array<PreparedSoundSlot, 3> sounds;
};

// The folder of the selected place and the name its music takes. False for a user slot whose
// manifest names no save folder.
bool findProject(std::string& folder, std::string& name) {
    if (isDemoProject()) {
        const int demo = demoProjectIndex();
        if (demo >= demoCount) return false;
        folder = demoFolderPrefix + std::to_string(demo + 1);
        name = demoNames[static_cast<std::size_t>(demo)];
        return true;
    }
    if (projectSlot < 0) return false;
    const std::optional<ProjectManifest> manifest = readSlotManifest(projectSlot);
    if (!manifest || !validSaveFolder(manifest->folder)) return false;
    folder = inFolder(projectsFolder, manifest->folder);
    name = projectDisplayName(manifest);
    return true;
}

bool readProjectSong(const std::string& path, SongMixer& mixer, SongArrangement& arrangement) {
    // A project without a song file plays its patterns with an empty arrangement.
    if (::access(path.c_str(), R_OK) != 0) return true;
    std::string text;
    return vora::readWholeFile(path, text, maxSongBytes) && readSong(text, mixer, arrangement);
}

// Track 0's sound is prepared last but, like every other file, before anything is swapped in: a
// project whose first sound does not read leaves the running state exactly as it was.
bool readProject(const std::string& folder, LoadedProject& project) {
    if (!readProjectSong(inFolder(folder, "song.zanto"), project.mixer, project.arrangement) ||
        !readPattern(project.rolls[0], trackFile(folder, "roll", 0)) ||
        !readDrumFile(inFolder(folder, "drums.zanto"), project.drums, project.drumNames, project.drumSamples))
        return false;
    for (int track = 1; track < 3; ++track) {
        const auto t = static_cast<std::size_t>(track);
        if (!readPattern(project.rolls[t], trackFile(folder, "roll", track)) ||
            !prepareSoundSlot(trackFile(folder, "synth", track), track, project.sounds[t]))
            return false;
    }
    return prepareSoundSlot(trackFile(folder, "synth", 0), 0, project.sounds[0]);
}

// Swaps the project in; what was running leaves in `project`, to be freed outside the lock.
void installProjectLocked(LoadedProject& project) {
    resetSong();
    // Live notes held on the selected track would miss their note-off once track 0 is selected.
    clearLiveMidi();
    panic();
    resetDrumTransport();
    for (int track = 1; track < 3; ++track)
        if (vora::Synth* engine = engineFor(track)) engine->panic();
    for (const PreparedSoundSlot& sound : project.sounds) installSoundSlotLocked(sound);
    for (int track = 0; track < 3; ++track)
        std::swap(trackPattern(track), project.rolls[static_cast<std::size_t>(track)]);
    setMasterTempoLocked(pianoRoll.bpm);
    restoreDrums(project.drums, project.drumNames, project.drumSamples);
    std::swap(trackMixer, project.mixer);
    std::swap(song, project.arrangement);
    resetSong();
    selectedSynthTrack = 0;
    exportBars = std::max({pianoRoll.bars(), extraRolls[0].bars(), extraRolls[1].bars()});
}

} // namespace

std::string projectManifest() { return slotManifestPath(projectSlot); }

bool isDemoProject() { return projectSlot >= userProjectCount; }

int demoProjectIndex() { return projectSlot - userProjectCount; }

std::string projectSlotName() {
    try {
        return projectDisplayName(readSlotManifest(projectSlot));
    } catch (const std::exception&) { return projectDisplayName(std::nullopt); }
}

bool saveProjectFolder(const std::string& folder) {
    std::array<PianoRoll, 3> rolls;
    {
        PlaybackLock hold;
        for (int track = 0; track < 3; ++track) rolls[static_cast<std::size_t>(track)] = trackPattern(track);
    }
    if (!savePatchSlot(trackFile(folder, "synth", 0), 0) ||
        !writePattern(rolls[0], trackFile(folder, "roll", 0)) ||
        !saveDrumFile(inFolder(folder, "drums.zanto")))
        return false;
    for (int track = 1; track < 3; ++track)
        if (!savePatchSlot(trackFile(folder, "synth", track), track) ||
            !writePattern(rolls[static_cast<std::size_t>(track)], trackFile(folder, "roll", track)))
            return false;
    SongMixer mixer;
    SongArrangement arrangement;
    {
        PlaybackLock hold;
        mixer = trackMixer;
        arrangement = song;
    }
    return vora::writeFileReplacing(inFolder(folder, "song.zanto"), writeSong(mixer, arrangement));
}

bool saveProject(const std::string& name) {
    if (isDemoProject() || projectSlot < 0) return false;
    if (::mkdir(projectsFolder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    std::string folder = projectsFolder + "/Session-XXXXXX";
    if (!::mkdtemp(folder.data())) return false;
    const std::string word = folder.substr(projectsFolder.size() + 1);
    bool saved = false;
    std::optional<ProjectManifest> previous;
    try {
        previous = readSlotManifest(projectSlot);
        saved = saveProjectFolder(folder) &&
                vora::writeFileReplacing(projectManifest(), writeManifest(word, name));
    } catch (const std::exception&) { saved = false; }
    if (!saved) {
        removeSaveFolder(folder);
        return false;
    }
    // The project is safe in its new folder; an old folder that stays behind is only untidy.
    try {
        dropPreviousFolder(previous, word, projectSlot);
    } catch (const std::exception&) {}
    return true;
}

int dropUnfinishedProjectSaves() {
    try {
        int dropped = 0;
        // A manifest's temporary is never read: the manifest itself is the old one or the new.
        for (int slot = 0; slot < userProjectCount; ++slot) {
            const std::string stale = slotManifestPath(slot) + ".tmp";
            if (::access(stale.c_str(), F_OK) != 0) continue;
            vora::discardTemporary(stale);
            ++dropped;
        }
        std::set<std::string> named;
        for (int slot = 0; slot < userProjectCount; ++slot) {
            struct stat info {};
            if (::lstat(slotManifestPath(slot).c_str(), &info) != 0) {
                if (errno == ENOENT) continue; // an empty slot names nothing
                return dropped;
            }
            const std::optional<ProjectManifest> manifest = readSlotManifest(slot);
            // A manifest that cannot be read might name any folder: then none is touched.
            if (!manifest) return dropped;
            named.insert(manifest->folder);
        }
        std::vector<std::string> unnamed;
        if (DIR* folder = ::opendir(projectsFolder.c_str())) {
            while (const dirent* entry = ::readdir(folder)) {
                const std::string word = entry->d_name;
                if (validSaveFolder(word) && !named.contains(word) && realFolder(inFolder(projectsFolder, word)))
                    unnamed.push_back(word);
            }
            ::closedir(folder);
        }
        for (const std::string& word : unnamed) {
            const std::string folder = inFolder(projectsFolder, word);
            removeSaveFolder(folder);
            if (!realFolder(folder)) ++dropped;
        }
        return dropped;
    } catch (const std::exception&) { return 0; }
}

bool loadProject() {
    try {
        std::string folder;
        std::string name;
        return findProject(folder, name) && loadProjectFolder(folder, name);
    } catch (const std::exception&) { return false; }
}

bool loadProjectFolder(const std::string& folder, const std::string& name) {
    try {
        auto project = std::make_unique<LoadedProject>();
        if (!readProject(folder, *project)) return false;
        {
            PausedPlayback paused;
            PlaybackLock hold;
            installProjectLocked(*project);
        }
        // The first track with a missing WAV is the one the status line reports.
        std::string report = presetLoaded;
        for (const PreparedSoundSlot& sound : project->sounds) {
            const std::string said = finishSoundSlot(sound);
            if (report == presetLoaded) report = said;
        }
        status = report;
        currentPatternName = name;
        // A project keeps no names for its sounds (a folder may bring them, as the demos do), so
        // the screen names them after the project instead of after the sounds they replaced.
        for (int track = 0; track < 3; ++track)
            trackSoundNames[static_cast<std::size_t>(track)] =
                storedName(trackFile(folder, "synth", track), name + " SYNTH " + std::to_string(track + 1));
        return true;
    } catch (const std::exception&) { return false; }
}
