// The assets reader on arbitrary bytes: it must never crash, every value it hands on must be a
// usable number, and its reading must be settled: written and read again, the record comes back
// the same. Floats pass through six significant digits, so for them the written text is compared.
#include "library/assets_file.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool allFinite(const SoundAssets& a) {
    const float values[] = {a.tape.mix,      a.tape.saturation, a.tape.tone,     a.tape.wow,   a.tape.flutter,
                            a.tape.hiss,     a.sampleLevel,     a.extra.crusher, a.extra.bits, a.extra.hold,
                            a.extra.tremolo, a.extra.speed,     a.extra.width};
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SoundAssets first = readAssets(bytes);
    if (!allFinite(first)) __builtin_trap();
    const std::string text = writeAssets(first);
    const SoundAssets second = readAssets(text);
    if (second.grainFiles != first.grainFiles || second.tableFiles != first.tableFiles ||
        !(second.generator == first.generator) || second.sampleEnabled != first.sampleEnabled ||
        writeAssets(second) != text)
        __builtin_trap();
    return 0;
}
