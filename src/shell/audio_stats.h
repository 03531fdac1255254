// Timing statistics the audio thread publishes and the main loop prints on its STAT line.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<std::uint64_t> callbackStarts; // entries into the audio callback
extern std::atomic<std::uint64_t> callbacks;      // calls that finished rendering
extern std::atomic<std::uint64_t> slowBlocks;     // calls slower than the audio they produced
extern std::atomic<std::uint32_t> peakMicros;     // longest call since the last STAT line
extern std::atomic<std::uint32_t> outputPeak;     // peak absolute output of the last call x 1000
