// The audio callback.
//
// One call fills the device's buffer in chunks of at most 512 frames. A chunk always ends exactly
// at the next sequencer event (a tick of the transport or of an audition), so every note starts
// on its own frame while the engines still render whole blocks. At the head of each chunk the
// sequencer runs whatever clock is due and says how far the chunk may reach; the instrument then
// renders the chunk (every track, the sample layer, the click, the master chain), and the
// callback clips, converts and publishes it. The sequencer and the instrument work over explicit
// state, and the offline render runs the same two functions over its own copies.
#include "shell/audio.h"

#include "sequencer/drum_preview.h"
#include "sequencer/drums.h"
#include "sequencer/sequencer.h"
#include "sequencer/transport.h"
#include "shell/instrument.h"
#include "shell/tracks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

std::atomic<unsigned> ampMeter{0};
std::atomic<unsigned> filterMeter{0};
std::array<std::atomic<int>, 128> scope{};
std::array<std::array<float, 2048>, 2> scopeRing{};
unsigned scopeWrite = 0;

namespace {

unsigned meterValue(float level, int stage) {
    return static_cast<unsigned>(std::clamp(level, 0.0f, 1.0f) * 1000) + static_cast<unsigned>(stage) * 1024;
}

void publishDisplays(float signalPeak) {
    if (vora::Synth* selected = selectedMidiSynth()) {
        const vora::EnvelopeDisplay display = selected->envelopeDisplay();
        ampMeter.store(meterValue(display.amp, display.ampStage), std::memory_order_relaxed);
        filterMeter.store(meterValue(display.filter, display.filterStage), std::memory_order_relaxed);
    }
    visibleCountIn.store(pianoRoll.countInTicks, std::memory_order_relaxed);
    visiblePlayhead.store(pianoRoll.playhead, std::memory_order_relaxed);
    const bool drumsShown = pianoRoll.playing() && drumTransport.drumsStarted;
    drumPlayhead.store(drumsShown ? drumTransport.drumDisplayTick : -1, std::memory_order_relaxed);
    for (std::size_t t = 0; t < extraRolls.size(); ++t)
        visibleExtraPlayheads[t].store(extraRolls[t].playhead, std::memory_order_relaxed);
    outputPeak.store(static_cast<std::uint32_t>(signalPeak * 1000), std::memory_order_relaxed);
}

void recordTiming(std::chrono::steady_clock::time_point start, int frames) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto micros =
        static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    // The main thread swaps the peak for 0 after printing it, hence compare-and-swap.
    std::uint32_t seen = peakMicros.load(std::memory_order_relaxed);
    while (micros > seen && !peakMicros.compare_exchange_weak(seen, micros, std::memory_order_relaxed)) {}
    callbacks.fetch_add(1, std::memory_order_relaxed);
    if (static_cast<std::uint64_t>(micros) * 48000 > static_cast<std::uint64_t>(frames) * 1000000)
        slowBlocks.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void audio(void*, unsigned char* stream, int length) {
    callbackStarts.fetch_add(1, std::memory_order_relaxed);
    const auto start = std::chrono::steady_clock::now();
    const FlushDenormals flushed;
    float signalPeak = 0;

    const int frames = length > 0 ? length / 4 : 0;
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    float mix[chunkFrames * 2];
    Sequencer sequencer = liveSequencer();
    Instrument instrument = liveInstrument();

    for (int done = 0; done < frames;) {
        const int count = renderSequencedChunk(sequencer, instrument, mix, frames - done);
        if (count < 1) {
            // Only a clock without tempo gets here; the rest of this call stays silent.
            std::fill(out + 2 * done, out + 2 * frames, std::int16_t{0});
            break;
        }
        // The drum browser's audition sits on top of the finished mix and never reaches an export.
        mixDrumPreview(mix, count);
        for (int i = 0; i < count; ++i) {
            const float left = clipOutput(mix[2 * i]);
            const float right = clipOutput(mix[2 * i + 1]);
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
