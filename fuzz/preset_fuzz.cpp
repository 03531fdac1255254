// The preset reader on arbitrary bytes: it must answer with a sound or one message, never crash, and
// whatever it accepts must come back unchanged through the writer.
#include <vora/preset_file.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    vora::Preset preset;
    std::string error;
    if (!vora::parsePreset(bytes, preset, error)) {
        // A failure names its reason and leaves the output alone.
        if (error.empty() || !(preset == vora::Preset())) __builtin_trap();
        return 0;
    }
    vora::Preset again;
    if (!vora::parsePreset(vora::formatPreset(preset), again, error) || !(again == preset)) __builtin_trap();
    return 0;
}
