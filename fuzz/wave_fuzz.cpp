// The WAV reader on arbitrary bytes: it must answer with audio or one of its codes, never crash,
// hang or read outside the buffer, and what it accepts must be a plausible signal.
#include <vora/wavetable_io.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that AddressSanitizer flags even a one-byte over-read.
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::vector<float> mono;
    unsigned rate = 0;
    std::string error = "stale";
    if (!vora::decodeWave(std::span<const std::uint8_t>(bytes), mono, rate, error)) {
        // A failure names its reason and reports no rate.
        if (error.empty() || rate != 0) __builtin_trap();
        return 0;
    }
    // Success: at least 32 frames, never more than the data could hold, a rate in range, values
    // finite and within the float limit, and no code left behind.
    if (!error.empty() || mono.size() < 32 || mono.size() > size || rate < 8000 || rate > 192000)
        __builtin_trap();
    for (float v : mono)
        if (!std::isfinite(v) || std::fabs(v) > 16) __builtin_trap();
    return 0;
}
