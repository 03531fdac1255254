// The drum text reader on arbitrary bytes: it must accept or refuse without crashing or throwing,
// leave the pattern alone when it refuses, and whatever it accepts must come back unchanged
// through the writer.
#include "sequencer/drum_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const DrumPattern before = factoryDrums(static_cast<int>(size % factoryDrumCount));
    DrumPattern pattern = before;
    std::size_t consumed = 0;
    if (!readDrums(bytes, pattern, &consumed)) {
        if (!(pattern == before)) __builtin_trap();
        return 0;
    }
    if (consumed > bytes.size()) __builtin_trap();
    for (const DrumTrack& track : pattern.tracks)
        if ((track.accents & ~track.hits).any()) __builtin_trap();
    std::string text;
    writeDrums(text, pattern);
    DrumPattern again;
    if (!readDrums(text, again) || !(again == pattern)) __builtin_trap();
    return 0;
}
