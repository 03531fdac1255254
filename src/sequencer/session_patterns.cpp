/*
 * Keeps the three tracks' rolls and the current pattern name across restarts. Reading loads each
 * valid file into its track's roll and the name from a side file. Writing encodes stopped copies
 * of all three rolls plus the name and replaces them together.
 */
#include "sequencer/session_patterns.h"

#include "sequencer/pattern_file.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/transport.h"

#include <vora/file_io.h>

#include <exception>
#include <utility>
#include <vector>

namespace {
constexpr std::size_t maxNameBytes = 256;
const std::string nameSuffix = ".name";
} // namespace

std::string sessionPatternPath(int track) {
    // Any other track, track 0 included, uses quick slot 0's file.
    if (track == 1 || track == 2) return "pattern-synth-" + std::to_string(track + 1) + ".zanto";
    return patternPath(0);
}

void readSessionPatterns() {
    for (int track = 0; track < 3; ++track) {
        PianoRoll loaded;
        // A file that fails to read leaves that track's roll as it was.
        if (!readPattern(loaded, sessionPatternPath(track))) continue;
        trackPattern(track) = std::move(loaded);
    }
    exportBars = pianoRoll.bars();
    std::string name;
    if (vora::readWholeFile(sessionPatternPath(0) + nameSuffix, name, maxNameBytes)) {
        // Only the first line counts; a name failing validPatternName leaves currentPatternName
        // unchanged.
        name = name.substr(0, name.find('\n'));
        if (validPatternName(name)) currentPatternName = name;
    }
}

bool writeSessionPatterns() {
    try {
        std::vector<vora::FileContent> files;
        for (int track = 0; track < 3; ++track) {
            PianoRoll copy = trackPattern(track);
            // The clock is not part of the pattern: it starts stopped next time.
            copy.stop([](int, int) {});
            files.push_back({sessionPatternPath(track), encodePattern(copy)});
        }
        files.push_back({sessionPatternPath(0) + nameSuffix, currentPatternName + "\n"});
        // One session: a failure part way keeps the previous three patterns and their name.
        return vora::writeFilesReplacing(files);
    } catch (const std::exception&) { return false; }
}
