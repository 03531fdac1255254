// The drum file reader (pattern text and quoted sample names) on arbitrary bytes: refusals change
// nothing, and what it accepts survives the writer, names included.
#include "sequencer/drum_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DrumPattern pattern;
    DrumFileNames names;
    names[2] = "untouched";
    if (!decodeDrumFile(bytes, pattern, names)) {
        if (!(pattern == DrumPattern{}) || names[2] != "untouched" || !names[0].empty()) __builtin_trap();
        return 0;
    }
    for (const std::string& name : names)
        if (name.size() > maxDrumNameLength) __builtin_trap();
    DrumPattern patternAgain;
    DrumFileNames namesAgain;
    if (!decodeDrumFile(encodeDrumFile(pattern, names), patternAgain, namesAgain) ||
        !(patternAgain == pattern) || namesAgain != names)
        __builtin_trap();
    return 0;
}
