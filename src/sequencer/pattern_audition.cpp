#include "sequencer/pattern_audition.h"

#include "files/file_lists.h"
#include "files/roll_midi.h"
#include "sequencer/pattern_file.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/tracks.h"

#include <vora/synth.h>

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

const std::string savedPrefix = "Saved/";
const std::string slotPrefix = "Slot ";
const std::string slotSuffix = ".zanto";
constexpr int quickSlots = 8;

// The file name of a saved entry comes from a folder listing; it must name one file in
// "Patterns/" and nothing beyond it.
bool plainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Quick slot number 1..8 of a "Slot n.zanto" entry, else 0.
int quickSlotOf(const std::string& entry) {
    if (entry.size() <= slotPrefix.size() + slotSuffix.size() || entry.rfind(slotPrefix, 0) != 0 ||
        !entry.ends_with(slotSuffix))
        return 0;
    const char* first = entry.data() + slotPrefix.size();
    const char* last = entry.data() + entry.size() - slotSuffix.size();
    int slot = 0;
    const auto [end, error] = std::from_chars(first, last, slot);
    return error == std::errc() && end == last && slot >= 1 && slot <= quickSlots ? slot : 0;
}

} // namespace

bool decodePattern(const std::string& selected, PianoRoll& pattern, int& ignored) {
    ignored = 0;
    if (selected.rfind(savedPrefix, 0) == 0) {
        const std::string name = selected.substr(savedPrefix.size());
        return plainFileName(name) && readPattern(pattern, "Patterns/" + name);
    }
    if (selected.rfind(slotPrefix, 0) == 0) {
        const int slot = quickSlotOf(selected);
        return slot > 0 && readPattern(pattern, patternPath(slot - 1));
    }
    return midiEntryAllowed(selected) && rollMidi::read("MIDI/" + selected, pattern, ignored);
}

void previewPattern(const std::string& selected) {
    if (auditionActive) {
        stopAudition();
        status = "PREVIEW STOPPED";
        return;
    }
    PianoRoll pattern;
    int ignored = 0;
    if (!decodePattern(selected, pattern, ignored)) {
        status = "CANNOT PREVIEW THIS PATTERN";
        return;
    }
    lockPlayback();
    // Swapped in, so the previous audition's rows are freed below, outside the lock.
    std::swap(audition, pattern);
    // The transport holds still while the audition plays: notes its rolls hold would hang on
    // every track, not only on track 0, until the audition ends.
    for (int track = 0; track < 3; ++track)
        if (vora::Synth* engine = engineFor(track)) {
            engine->panicChannel(PianoRoll::channel);
            if (track == 0) engine->panicChannel(vora::Synth::grainGeneratorChannel);
        }
    audition.start(false);
    auditionActive = true;
    if (vora::Synth* engine = selectedMidiSynth()) engine->setTempo(PianoRoll::engineTempo(audition.bpm));
    unlockPlayback();
    status = "PREVIEW " + selected;
}
