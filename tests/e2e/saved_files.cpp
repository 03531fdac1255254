/*
 * Walks the program's working folder after a run and reads each saved file back with the program's
 * own readers, sorting files into kinds by their names. checkSavedFiles changes into the folder,
 * makes the track engines, then runs Checker's topLevel, savedPatterns and projects in that order.
 * All three add to one SavedFilesReport: a count per kind that loaded, a failure line per file
 * that did not, and every name ending in .tmp or .commit seen while listing. A reader that throws
 * ends all three passes with one failure line. Once the folder has been entered, the engines are
 * dropped and the previous folder restored on every path.
 */
#include "e2e/saved_files.h"

#include "files/project.h"
#include "files/project_manifest.h"
#include "files/sound_assets.h"
#include "library/patch_slots.h"
#include "sequencer/drum_file.h"
#include "sequencer/pattern_file.h"
#include "shell/settings.h"
#include "shell/tracks.h"
#include "support/engine_fixture.h"

#include <vora/file_io.h>

#include <filesystem>
#include <functional>
#include <regex>

#include <unistd.h>

namespace e2e {

namespace {

namespace fs = std::filesystem;

// A sound slot's track, from its name: "preset*.zanto" is track 0's, "synth-N-preset*.zanto"
// track N - 1's.
int soundSlotTrack(const std::string& name) {
    std::smatch match;
    static const std::regex synthSlot(R"(synth-([23])-preset(-\d+)?\.zanto)");
    // The captured digit is '2' or '3', so the result is 1 or 2; e.g. "synth-3-preset-4.zanto"
    // gives '3' - '1' = 2, and any name the pattern does not match gives 0.
    if (std::regex_match(name, match, synthSlot)) return match[1].str()[0] - '1';
    return 0;
}

// Reads into a throwaway roll; only whether the reader succeeded matters.
bool readsPattern(const std::string& path) {
    PianoRoll pattern;
    return readPattern(pattern, path);
}

// The drum reader fills the pattern, the sample names and the samples together; all three are
// discarded.
bool readsDrumSlot(const std::string& path) {
    DrumPattern pattern;
    DrumFileNames names;
    DrumSamples samples;
    return readDrumFile(path, pattern, names, samples);
}

// Empty means the slot prepared and every WAV it names was found; the missing flags are looked at
// only after preparation succeeded.
std::string readsSoundSlot(const std::string& path, int track) {
    PreparedSoundSlot slot;
    if (!prepareSoundSlot(path, track, slot)) return "the preset does not read";
    if (slot.missing || slot.sharedMissing) return "a WAV its assets file names is missing";
    return {};
}

// Both values are set to -1 first, so a setting the files did not supply stays negative and is
// reported rather than passing with a value left from earlier.
std::string readsSettings() {
    audioPreference = -1;
    midiInputChannel = -1;
    readSettings();
    if (audioPreference < 0) return "audio-output.txt holds no audio route";
    if (midiInputChannel < 0) return "midi-channel.txt holds no channel";
    return {};
}

class Checker {
  public:
    SavedFilesReport report;

    // An empty error counts the file as loaded under its kind; anything else becomes one "path
    // (kind): error" line.
    void expect(const std::string& kind, const std::string& path, const std::string& error) {
        if (error.empty())
            ++report.loaded[kind];
        else
            report.failures.push_back(path + " (" + kind + "): " + error);
    }
    void expect(const std::string& kind, const std::string& path, bool loads) {
        expect(kind, path, loads ? std::string() : std::string("does not load"));
    }

    void topLevel() {
        static const std::regex pattern(R"(pattern(-\d+|-synth-[23])?\.zanto)");
        static const std::regex songPattern(R"(song-synth-[123]-pattern-\d+\.zanto)");
        static const std::regex drumSlot(R"(drums-\d+\.zanto)");
        static const std::regex soundSlot(R"((synth-[23]-)?preset(-\d+)?\.zanto)");
        // The settings are read once, after the listing, and only if either file exists, because
        // readSettings takes both files in one call.
        bool settings = false;
        for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            // Leftovers are noted for every entry before the regular-file test, so a directory
            // with such a name counts too.
            leftover(name);
            if (!entry.is_regular_file()) continue;
            // The first matching pattern wins, and a name matching none is passed over without a
            // report; e.g. "synth-2-preset.zanto" matches only the sound slot pattern.
            if (std::regex_match(name, pattern))
                expect("pattern", name, readsPattern(name));
            else if (std::regex_match(name, songPattern))
                expect("song pattern", name, readsPattern(name));
            else if (std::regex_match(name, drumSlot))
                expect("drum slot", name, readsDrumSlot(name));
            else if (std::regex_match(name, soundSlot))
                expect("sound slot", name, readsSoundSlot(name, soundSlotTrack(name)));
            else if (name == "audio-output.txt" || name == "midi-channel.txt")
                settings = true;
        }
        if (settings) expect("settings", "audio-output.txt + midi-channel.txt", readsSettings());
    }

    void savedPatterns() {
        // No Patterns folder means no pattern was saved there, which is not a failure.
        if (!fs::is_directory("Patterns")) return;
        for (const fs::directory_entry& entry : fs::directory_iterator("Patterns")) {
            leftover(entry.path().filename().string());
            // Only .zanto files are read; every other name is still checked for leftovers.
            if (entry.is_regular_file() && entry.path().extension() == ".zanto")
                expect("saved pattern", entry.path().string(), readsPattern(entry.path().string()));
        }
    }

    // Each user slot's manifest and the save folder it names, then every save folder on its own
    // (one that no slot names should not be there at all).
    void projects() {
        if (!fs::is_directory("Projects")) return;
        std::vector<std::string> named;
        for (const fs::directory_entry& entry : fs::directory_iterator("Projects")) {
            const std::string name = entry.path().filename().string();
            leftover(name);
            // Only regular files starting with "Slot-" are manifests; the Session- folders are
            // handled in the second pass.
            if (!entry.is_regular_file() || !name.starts_with("Slot-")) continue;
            std::string text;
            std::optional<ProjectManifest> manifest;
            // The read is capped at maxManifestBytes; a failed read leaves manifest empty and is
            // reported the same way as an unparsable one.
            if (vora::readWholeFile(entry.path().string(), text, maxManifestBytes))
                manifest = readManifest(text);
            // A folder name that fails validSaveFolder is never joined to "Projects/" and never
            // added to named.
            if (!manifest || !validSaveFolder(manifest->folder)) {
                expect("project", entry.path().string(), std::string("the manifest does not read"));
                continue;
            }
            // Recorded before loading, so a folder whose load fails still counts as named in the
            // second pass.
            named.push_back(manifest->folder);
            const std::string folder = "Projects/" + manifest->folder;
            expect("project", entry.path().string(), loadProjectFolder(folder, projectDisplayName(manifest)));
        }
        // The second pass needs the complete named list, so it runs only after every manifest has
        // been read.
        for (const fs::directory_entry& entry : fs::directory_iterator("Projects")) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_directory() || !name.starts_with("Session-")) continue;
            // Leftovers inside each session folder are collected; the files themselves are not
            // read here.
            for (const fs::directory_entry& file : fs::directory_iterator(entry.path()))
                leftover(file.path().filename().string());
            // A Session- folder that no manifest named is a failure even when its contents would
            // load.
            if (std::find(named.begin(), named.end(), name) == named.end())
                report.failures.push_back(entry.path().string() + ": a save folder no slot names");
        }
    }

  private:
    void leftover(const std::string& name) {
        if (name.ends_with(".tmp") || name.ends_with(".commit")) report.leftovers.push_back(name);
    }
};

} // namespace

// Each file that was tried ends as either a loaded count or a failure line, so their sum is the
// number checked; failure lines not about one file (a failed chdir, the engines, a throw) count as
// well, and leftovers do not.
int SavedFilesReport::checked() const {
    int total = static_cast<int>(failures.size());
    for (const auto& [kind, count] : loaded) total += count;
    return total;
}

SavedFilesReport checkSavedFiles(const std::string& workDir) {
    Checker checker;
    // The readers take paths relative to the current folder, so the process's own folder is kept
    // to return to.
    const fs::path previous = fs::current_path();
    // Returning here skips makeTrackEngines, so there is nothing to drop.
    if (chdir(workDir.c_str()) != 0) {
        checker.report.failures.push_back(workDir + ": cannot change into it");
        return checker.report;
    }
    // Without engines none of the three passes runs, not even the ones that load no project.
    if (!makeTrackEngines()) {
        checker.report.failures.push_back("the engines for loading projects could not be made");
    } else {
        // One try around all three passes: an exception in topLevel also skips savedPatterns and
        // projects.
        try {
            checker.topLevel();
            checker.savedPatterns();
            checker.projects();
        } catch (const std::exception& e) {
            checker.report.failures.push_back(std::string("a reader threw: ") + e.what());
        }
    }
    // Called on both branches, including after makeTrackEngines failed.
    dropTrackEngines();
    // Not getting back is recorded in the report rather than thrown; the report is still returned.
    if (chdir(previous.c_str()) != 0)
        checker.report.failures.push_back("cannot change back to " + previous.string());
    return checker.report;
}

} // namespace e2e
