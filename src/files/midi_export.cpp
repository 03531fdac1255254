/*
 * Exports the edited pattern as MIDI: it copies the pattern under the playback lock, encodes it to
 * exportBars bars, then claims the first free numbered name in Exports and writes it there,
 * reporting the outcome on the status line.
 */
#include "files/midi_export.h"

#include "files/roll_midi.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"

#include <vora/file_io.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <sys/stat.h>

namespace {
constexpr int maxExportNumber = 999;
} // namespace

void exportMidiPattern(int patternSlot) {
    // An existing folder counts as success.
    if (::mkdir("Exports", 0755) != 0 && errno != EEXIST) {
        status = "EXPORT FOLDER ERROR";
        return;
    }
    // The copy lets encoding run after the lock is released.
    lockPlayback();
    const PianoRoll copy = editPattern();
    unlockPlayback();
    const rollMidi::Bytes bytes = rollMidi::encode(copy, exportBars);
    const std::string prefix = "Exports/Pattern-" + std::to_string(patternSlot + 1) + "-";
    for (int k = 1; k <= maxExportNumber; ++k) {
        const std::string path = prefix + std::to_string(k) + ".mid";
        const vora::CreateResult claim = vora::createFileExclusive(path);
        // A taken number moves on to the next; a failed claim falls through with nothing written
        // and nothing removed.
        if (claim == vora::CreateResult::Exists) continue;
        const bool written =
            claim == vora::CreateResult::Created && !bytes.empty() &&
            vora::writeClaimedFile(
                path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), true);
        // A claimed file left empty or half written is removed, so the number is free again.
        if (!written && claim == vora::CreateResult::Created) std::remove(path.c_str());
        status = written ? "SAVED " + path : "EMPTY PATTERN OR MIDI EXPORT FAILED";
        return;
    }
    status = "EXPORT NAME LIMIT";
}
