// The Standard MIDI File reader on arbitrary bytes: it must accept or refuse without crashing,
// throwing or hanging, leave the pattern and the count alone when it refuses, and never build a
// pattern beyond 64 bars. What it accepts, written and read again, must settle after one pass:
// the writer cuts notes at the loop's end and at the next note of their pitch, and what it wrote
// reads back to exactly the same bytes.
#include "files/roll_midi.h"

#include <cstddef>
#include <cstdint>

namespace {

// Something other than a fresh pattern, so that a refusal which still changed a field shows.
PianoRoll marked() {
    PianoRoll roll;
    roll.resizeBars(2);
    roll.bpm = 77;
    roll.resolution = 2;
    roll.notes[5][7] = {9, 11};
    return roll;
}

bool sameStored(const PianoRoll& a, const PianoRoll& b) {
    return a.notes == b.notes && a.bpm == b.bpm && a.resolution == b.resolution;
}

// Every note starts inside the pattern and ends by its last tick.
bool fits(const PianoRoll& roll) {
    if (roll.bars() < 1 || roll.bars() > PianoRoll::maxBars || roll.ticks() % PianoRoll::steps != 0)
        return false;
    for (int tick = 0; tick < roll.ticks(); ++tick)
        for (const PianoRoll::Note& note : roll.notes[static_cast<std::size_t>(tick)])
            if (note.velocity != 0 &&
                (note.velocity > 127 || note.length < 1 || tick + note.length > roll.ticks()))
                return false;
    return roll.bpm >= PianoRoll::minBpm && roll.bpm <= PianoRoll::maxBpm;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const rollMidi::Bytes bytes(data, data + size);
    const PianoRoll before = marked();
    PianoRoll roll = before;
    int ignored = -7;
    if (!rollMidi::decode(bytes, roll, ignored)) {
        if (!sameStored(roll, before) || ignored != -7) __builtin_trap();
        return 0;
    }
    if (ignored < 0 || !fits(roll)) __builtin_trap();
    // Long patterns cost megabytes per pass; the writer's paths are all reached within a few bars,
    // so the round trip stays on short ones and the fuzzer keeps its pace.
    if (roll.bars() > 8) return 0;

    const rollMidi::Bytes first = rollMidi::encode(roll, roll.bars());
    PianoRoll settled;
    int again = -1;
    if (!rollMidi::decode(first, settled, again) || again != 0 || settled.bars() != roll.bars())
        __builtin_trap();
    const rollMidi::Bytes second = rollMidi::encode(settled, settled.bars());
    PianoRoll last;
    if (second != first || !rollMidi::decode(second, last, again) || !sameStored(last, settled))
        __builtin_trap();
    return 0;
}
