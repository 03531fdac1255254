// Every file a run of the program saved in its working folder, read back with the program's own
// readers: patterns, song pattern slots, drum slots, sound slots with their assets, projects and
// the settings. A long run saves hundreds of files through every save path; one that the program
// cannot read again is data the player lost.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct SavedFilesReport {
    std::map<std::string, int> loaded;  // kind ("pattern", "drum slot", ...) -> files that loaded
    std::vector<std::string> failures;  // "path: what went wrong"
    std::vector<std::string> leftovers; // temporary files or commit records a save left behind

    int checked() const;
};

// Reads every saved file under `workDir`, which the program no longer runs in. Changes into the
// folder while it reads (the readers take paths relative to it) and back again; loads projects
// into this process's own engines, which it makes as the program makes them.
SavedFilesReport checkSavedFiles(const std::string& workDir);

} // namespace e2e
