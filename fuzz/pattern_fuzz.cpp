// The pattern reader on arbitrary bytes: it must accept or refuse without crashing, leave the
// pattern alone when it refuses, and whatever it accepts must come back unchanged through the writer.
#include "sequencer/pattern_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool samePattern(const PianoRoll& a, const PianoRoll& b) {
    return a.notes == b.notes && a.bpm == b.bpm && a.resolution == b.resolution &&
           a.countInBars == b.countInBars;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PianoRoll pattern;
    if (!decodePatternText(bytes, pattern)) {
        if (!samePattern(pattern, PianoRoll())) __builtin_trap();
        return 0;
    }
    PianoRoll again;
    if (!decodePatternText(encodePattern(pattern), again) || !samePattern(again, pattern)) __builtin_trap();
    return 0;
}
