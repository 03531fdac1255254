// The one shared sample pool of the granular oscillators and the sample noise: 41 slots of mono
// samples back to back in one preallocated block, and the view of one slot that the sources read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace vora {

// "ZANGRAN2" read as a big-endian number.
inline constexpr std::uint64_t granularBankMagic = 0x5A414E4752414E32ull;

// A view of one sample: `frames` mono floats at `data`, recorded at `rate`.
struct GrainSample {
    const float* data = nullptr;
    unsigned frames = 0;
    float rate = 44100;
};

// Trivially constructible on purpose: the record is about 21 MB and is made by
// `makeGranularBank()` from zeroed memory, so its pages stay unallocated until slots are filled.
// The filler keeps frames[i] <= capacity and offsets[i] + frames[i] <= poolCapacity for every
// slot below `count`; the sources read slot data without further checks.
struct GranularBank {
    static constexpr unsigned capacity = 262144;      // frames per slot
    static constexpr unsigned poolCapacity = 5242880; // floats in the pool: 20 full slots
    static constexpr unsigned slotCount = 41;

    std::uint64_t magic;
    unsigned count; // valid slots, 1..41
    std::array<unsigned, slotCount> frames;
    std::array<unsigned, slotCount> rates;
    std::array<unsigned, slotCount> offsets;
    std::array<unsigned, 2> reserved;
    std::array<float, poolCapacity> samples; // starts 512 bytes in, so it keeps the 64-byte alignment

    // Slot `slot`, or slot 0 when it is not a valid slot. A `count` above 41 (a damaged record)
    // is treated as 41 so that the arrays are never read past their end.
    GrainSample sample(unsigned slot) const {
        const unsigned valid = count < slotCount ? count : slotCount;
        const unsigned i = slot < valid ? slot : 0;
        return {samples.data() + offsets[i], frames[i], static_cast<float>(rates[i])};
    }
};

struct GranularBankDeleter {
    void* block = nullptr; // what the allocator returned; the bank sits aligned inside it
    void operator()(GranularBank*) const;
};

using GranularBankPtr = std::unique_ptr<GranularBank, GranularBankDeleter>;

// A new bank: 64-byte aligned, all zero except the magic and `count` 1 (slot 0 empty). The
// memory comes zeroed from the system (calloc of a block this large maps fresh pages), and only
// the header is written, so resident memory grows only as slots are filled. Null when the
// allocation fails.
GranularBankPtr makeGranularBank();

} // namespace vora
