// The pattern reader on arbitrary bytes: it must accept or refuse without crashing, leave the
// pattern alone when it refuses, and whatever it accepts must come back unchanged through the writer.
#include "sequencer/pattern_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// The harness's own check: coverage of it would only slow the fuzzer and feed it comparisons that
// say nothing about the reader. Rows equal byte for byte are equal; only rows whose bytes differ
// (a copy need not keep the padding) are compared cell by cell.
__attribute__((no_sanitize("coverage"))) bool samePattern(const PianoRoll& a, const PianoRoll& b) {
    if (a.bpm != b.bpm || a.resolution != b.resolution || a.countInBars != b.countInBars ||
        a.notes.size() != b.notes.size())
        return false;
    return std::memcmp(a.notes.data(), b.notes.data(), a.notes.size() * sizeof(PianoRoll::Row)) == 0 ||
           a.notes == b.notes;
}

// What a refused text must leave behind, built once.
const PianoRoll& fresh() {
    static const PianoRoll roll;
    return roll;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Most inputs are refused and leave the pattern as it was, so it is set back only after an
    // accepted one: a fresh copy per input would cost more than many a refusal.
    static PianoRoll pattern = fresh();
    if (!decodePatternText(bytes, pattern)) {
        if (!samePattern(pattern, fresh())) __builtin_trap();
        return 0;
    }
    struct Restore {
        ~Restore() { pattern = fresh(); }
    } restore;
    // Kept between inputs for its storage only: an accepted decode replaces what it compares.
    static PianoRoll again;
    if (!decodePatternText(encodePattern(pattern), again) || !samePattern(again, pattern)) __builtin_trap();
    return 0;
}
