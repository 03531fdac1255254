/*
 * Storage for the audio thread's timing counters, each starting at zero.
 */
#include "shell/audio_stats.h"

std::atomic<std::uint64_t> callbackStarts{0};
std::atomic<std::uint64_t> callbacks{0};
std::atomic<std::uint64_t> slowBlocks{0};
std::atomic<std::uint32_t> peakMicros{0};
std::atomic<std::uint32_t> outputPeak{0};
