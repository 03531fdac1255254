// The audio callback.
//
// One call fills the device's buffer in chunks of at most 512 frames. A chunk always ends exactly
// at the next sequencer event (a tick of the transport, a step of a generator, the next note of a
// preview), so every note starts on its own frame while the engines still render whole blocks.
// The sequencer clocks that cut chunks short are advanced at the head of each chunk, then the
// engines render the chunk, and the per-frame mix runs through the sample layer, the master
// chain, the clip at +-0.95 and the conversion to 16 bits.
#include "shell/audio.h"

#include "shell/extra_fx.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

std::atomic<unsigned> ampMeter{0};
std::atomic<unsigned> filterMeter{0};
std::array<std::atomic<int>, 128> scope{};
std::array<std::array<float, 2048>, 2> scopeRing{};
unsigned scopeWrite = 0;

namespace {

constexpr int chunkFrames = 512;
constexpr float outputLimit = 0.95f;

// Denormal numbers in decaying filters and reverbs cost a hundred times a normal multiply on
// many cores; the audio thread never needs them.
void enableFlushToZero() {
#if defined(__aarch64__)
    std::uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    asm volatile("msr fpcr, %0" : : "r"(fpcr | (1ull << 24)));
#elif defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(_mm_getcsr() | 0x8040); // flush-to-zero and denormals-are-zero
#endif
}

unsigned meterValue(float level, int stage) {
    return static_cast<unsigned>(std::clamp(level, 0.0f, 1.0f) * 1000) + static_cast<unsigned>(stage) * 1024;
}

// Whether an extra track's engine has to render this chunk: only what can be heard or is played.
bool extraTrackAudible(int track) { return selectedSynthTrack == track; }

void publishDisplays(float signalPeak) {
    if (vora::Synth* selected = selectedMidiSynth()) {
        const vora::EnvelopeDisplay display = selected->envelopeDisplay();
        ampMeter.store(meterValue(display.amp, display.ampStage), std::memory_order_relaxed);
        filterMeter.store(meterValue(display.filter, display.filterStage), std::memory_order_relaxed);
    }
    outputPeak.store(static_cast<std::uint32_t>(signalPeak * 1000), std::memory_order_relaxed);
}

void recordTiming(std::chrono::steady_clock::time_point start, int frames) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto micros = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    // The main thread swaps the peak for 0 after printing it, hence compare-and-swap.
    std::uint32_t seen = peakMicros.load(std::memory_order_relaxed);
    while (micros > seen && !peakMicros.compare_exchange_weak(seen, micros, std::memory_order_relaxed)) {
    }
    callbacks.fetch_add(1, std::memory_order_relaxed);
    if (static_cast<std::uint64_t>(micros) * 48000 > static_cast<std::uint64_t>(frames) * 1000000)
        slowBlocks.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void audio(void*, unsigned char* stream, int length) {
    callbackStarts.fetch_add(1, std::memory_order_relaxed);
    const auto start = std::chrono::steady_clock::now();
    enableFlushToZero();
    float signalPeak = 0;

    const int frames = length > 0 ? length / 4 : 0;
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    float main[chunkFrames * 2];
    float layers[2][chunkFrames * 2];

    for (int done = 0; done < frames;) {
        const int count = std::min(frames - done, chunkFrames);
        const std::size_t floats = static_cast<std::size_t>(count) * 2;

        std::fill_n(main, floats, 0.0f);
        if (synth) synth->render(main, static_cast<std::size_t>(count));
        for (int track = 1; track <= 2; ++track) {
            float* layer = layers[track - 1];
            std::fill_n(layer, floats, 0.0f);
            vora::Synth* engine = engineFor(track);
            if (engine && extraTrackAudible(track)) engine->render(layer, static_cast<std::size_t>(count));
        }

        for (int i = 0; i < count; ++i) {
            const float z = sampleTick();
            float left = main[2 * i] + z + layers[0][2 * i] + layers[1][2 * i];
            float right = main[2 * i + 1] + z + layers[0][2 * i + 1] + layers[1][2 * i + 1];
            tapeProcessor.tick(left, right, tape, 48000);
            extraProcessor.tick(left, right, extraFx, 48000.0f);

            // NaN compares false both ways and would pass a plain clamp: silence it instead.
            left = left == left ? std::clamp(left, -outputLimit, outputLimit) : 0.0f;
            right = right == right ? std::clamp(right, -outputLimit, outputLimit) : 0.0f;
            scopeRing[0][scopeWrite] = left;
            scopeRing[1][scopeWrite] = right;
            scopeWrite = (scopeWrite + 1) & 2047;
            signalPeak = std::max(signalPeak, std::max(std::fabs(left), std::fabs(right)));
            const int index = done + i;
            if (index % 4 == 0 && index / 4 < 128)
                scope[index / 4].store(static_cast<int>(left * 1000), std::memory_order_relaxed);
            out[2 * index] = static_cast<std::int16_t>(left * 32767);
            out[2 * index + 1] = static_cast<std::int16_t>(right * 32767);
        }
        done += count;
    }

    publishDisplays(signalPeak);
    recordTiming(start, frames);
}
