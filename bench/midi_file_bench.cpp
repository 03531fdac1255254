// Cost of importing the largest MIDI file the reader accepts: 2 MiB of note events in a format 1
// file at 480 ticks per quarter note, spread over four tracks and sixteen channels with running
// status, so that the parser walks the most events a file can hold. Whole-file read included.
#include "files/roll_midi.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

void putBig(rollMidi::Bytes& out, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putVariable(rollMidi::Bytes& out, std::uint32_t value) {
    std::uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && n < 4);
    while (n-- > 0) out.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}

// Four tracks that together fill the reader's size limit.
rollMidi::Bytes largestFile() {
    constexpr int tracks = 4;
    const std::size_t trackBytes = (rollMidi::maxFileBytes - 14) / tracks - 8;
    rollMidi::Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, tracks};
    putBig(file, 480, 2);
    std::mt19937 random(5);
    for (int track = 0; track < tracks; ++track) {
        rollMidi::Bytes data = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
        const std::uint8_t channel = static_cast<std::uint8_t>(track * 4 + random() % 4);
        data.push_back(0x00);
        data.push_back(static_cast<std::uint8_t>(0x90 | channel));
        data.push_back(60);
        data.push_back(100);
        // Under running status: a note-on, then its release as a note-on of velocity 0.
        while (data.size() + 12 < trackBytes) {
            const std::uint8_t pitch = static_cast<std::uint8_t>(24 + random() % 80);
            putVariable(data, random() % 4);
            data.push_back(pitch);
            data.push_back(static_cast<std::uint8_t>(1 + random() % 127));
            putVariable(data, random() % 6);
            data.push_back(pitch);
            data.push_back(0);
        }
        data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        putBig(file, static_cast<std::uint32_t>(data.size()), 4);
        file.insert(file.end(), data.begin(), data.end());
    }
    return file;
}

void midiReadLargestFile(benchmark::State& state) {
    const rollMidi::Bytes image = largestFile();
    std::string folder = (std::filesystem::temp_directory_path() / "zanto-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string path = folder + "/largest.mid";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    PianoRoll pattern;
    int ignored = 0;
    for (auto _ : state) {
        if (!rollMidi::read(path, pattern, ignored)) state.SkipWithError("the file did not import");
        benchmark::DoNotOptimize(pattern.notes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
    state.counters["file_bytes"] = static_cast<double>(image.size());
    state.counters["dropped"] = ignored;
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(midiReadLargestFile)->Unit(benchmark::kMillisecond);
