// Cost of saving and loading the largest pattern: 64 bars with a six-note chord on every third tick,
// the kind of file a long recorded or imported pattern makes (about 6.6 MB of text). The file
// benchmarks include the fsync and rename of a save and the whole-file read of a load; the text
// ones show how much of that is formatting and parsing.
#include "sequencer/pattern_file.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

PianoRoll densePattern() {
    PianoRoll roll;
    roll.resizeBars(PianoRoll::maxBars);
    roll.bpm = 128;
    std::mt19937 random(11);
    for (std::size_t row = 0; row < roll.notes.size(); row += 3)
        for (int voice = 0; voice < 6; ++voice) {
            const std::size_t pitch = 24 + random() % 80;
            roll.notes[row][pitch] = PianoRoll::Note{static_cast<std::uint8_t>(1 + random() % 127),
                                                     static_cast<std::uint16_t>(1 + random() % 1536)};
        }
    return roll;
}

// A private folder under the system's temporary folder, removed when the benchmark ends.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zanto-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const char* name) const { return path_ + "/" + name; }
    bool ok() const { return !path_.empty(); }

  private:
    std::string path_;
};

void patternEncode(benchmark::State& state) {
    const PianoRoll pattern = densePattern();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = encodePattern(pattern);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void patternDecode(benchmark::State& state) {
    const std::string text = encodePattern(densePattern());
    PianoRoll pattern;
    for (auto _ : state)
        if (!decodePatternText(text, pattern)) state.SkipWithError("the text did not decode");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void patternWrite(benchmark::State& state) {
    const PianoRoll pattern = densePattern();
    ScratchFolder folder;
    if (!folder.ok()) state.SkipWithError("no temporary folder");
    const std::string path = folder.file("dense.zanto");
    for (auto _ : state)
        if (!writePattern(pattern, path)) state.SkipWithError("the pattern was not written");
}

void patternRead(benchmark::State& state) {
    ScratchFolder folder;
    const std::string path = folder.file("dense.zanto");
    if (!folder.ok() || !writePattern(densePattern(), path)) state.SkipWithError("no pattern file");
    PianoRoll pattern;
    for (auto _ : state)
        if (!readPattern(pattern, path)) state.SkipWithError("the pattern was not read");
}

} // namespace

BENCHMARK(patternEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(patternDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(patternWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(patternRead)->Unit(benchmark::kMillisecond);
