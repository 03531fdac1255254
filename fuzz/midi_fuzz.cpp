// The Standard MIDI File reader on arbitrary bytes: it must accept or refuse without crashing,
// throwing or hanging, leave the pattern and the count alone when it refuses, and never build a
// pattern beyond 64 bars. What it accepts, written and read again, must settle after one pass:
// the writer cuts notes at the loop's end and at the next note of their pitch, and what it wrote
// reads back to exactly the same bytes.
#include "files/roll_midi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Something other than a fresh pattern, so that a refusal which still changed a field shows. Built
// once: copying it is all a refusal costs the harness.
const PianoRoll& marked() {
    static const PianoRoll roll = [] {
        PianoRoll made;
        made.resizeBars(2);
        made.bpm = 77;
        made.resolution = 2;
        made.notes[5][7] = {9, 11};
        return made;
    }();
    return roll;
}

// The checks below are the harness's own: coverage of them would only slow the fuzzer and feed it
// comparisons that say nothing about the reader.
#define HARNESS_ONLY __attribute__((no_sanitize("coverage")))

// Rows that are equal byte for byte are equal; only rows whose bytes differ (a copy need not keep
// the padding) are compared cell by cell.
HARNESS_ONLY bool sameStored(const PianoRoll& a, const PianoRoll& b) {
    if (a.bpm != b.bpm || a.resolution != b.resolution || a.notes.size() != b.notes.size()) return false;
    return std::memcmp(a.notes.data(), b.notes.data(), a.notes.size() * sizeof(PianoRoll::Row)) == 0 ||
           a.notes == b.notes;
}

// Every note starts inside the pattern and ends by its last tick.
HARNESS_ONLY bool fits(const PianoRoll& roll) {
    if (roll.bars() < 1 || roll.bars() > PianoRoll::maxBars || roll.ticks() % PianoRoll::steps != 0)
        return false;
    for (int tick = 0; tick < roll.ticks(); ++tick) {
        const PianoRoll::Row& row = roll.notes[static_cast<std::size_t>(tick)];
        unsigned any = 0; // folded over the row first: most rows are empty
        for (const PianoRoll::Note& note : row) any |= note.velocity;
        if (any == 0) continue;
        for (const PianoRoll::Note& note : row)
            if (note.velocity != 0 &&
                (note.velocity > 127 || note.length < 1 || tick + note.length > roll.ticks()))
                return false;
    }
    return roll.bpm >= PianoRoll::minBpm && roll.bpm <= PianoRoll::maxBpm;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const rollMidi::Bytes bytes(data, data + size);
    // Most inputs are refused and leave the pattern as it was, so it is set back only after an
    // accepted one: a fresh copy per input would map and fault in new pages every time.
    static PianoRoll roll = [] {
        PianoRoll made = marked();
        // Room for the longest pattern, which the reader reuses; restoring keeps it.
        made.notes.reserve(rollMidi::limit);
        return made;
    }();
    int ignored = -7;
    if (!rollMidi::decode(bytes, roll, ignored)) {
        if (!sameStored(roll, marked()) || ignored != -7) __builtin_trap();
        return 0;
    }
    struct Restore {
        ~Restore() { roll = marked(); }
    } restore;
    if (ignored < 0 || !fits(roll)) __builtin_trap();
    // Long patterns cost megabytes per pass; the writer's paths are all reached within a few bars,
    // so the round trip stays on short ones and the fuzzer keeps its pace.
    if (roll.bars() > 8) return 0;

    // Kept between inputs for their storage only: every accepted decode replaces all of them.
    static PianoRoll settled;
    static PianoRoll last;
    const rollMidi::Bytes first = rollMidi::encode(roll, roll.bars());
    int again = -1;
    if (!rollMidi::decode(first, settled, again) || again != 0 || settled.bars() != roll.bars())
        __builtin_trap();
    const rollMidi::Bytes second = rollMidi::encode(settled, settled.bars());
    if (second != first || !rollMidi::decode(second, last, again) || !sameStored(last, settled))
        __builtin_trap();
    return 0;
}
