// The shipped demo projects: loading each through the PROJECT page's own load (every file read and
// decoded, the sounds' WAV files included), and the WAV export of each whole song, written file
// included. Run in any folder: the benchmark works in the build folder, where the demos and the
// factory WAV files they name are, and writes its exports to a scratch folder of its own.
//
// Counter "rtf" of the export: seconds of exported audio per CPU second.
#include "files/project.h"
#include "files/wav_export.h"
#include "shell/startup.h"
#include "shell/tracks.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// Engines as the program starts them, made once: loading a project swaps sounds into them.
bool enterDemoFolder() {
    static const bool ready = [] {
        if (!makeDemoBank()) return false;
        prepareMainTrack();
        prepareExtraTracks();
        return ::chdir(ZANTO_BUILD_FOLDER) == 0;
    }();
    return ready;
}

std::string demoFolder(int n) { return "Projects/Factory/Demo-" + std::to_string(n); }

void demoLoad(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    if (!enterDemoFolder()) {
        state.SkipWithError("no sample pool or build folder");
        return;
    }
    for (auto _ : state)
        if (!loadProjectFolder(demoFolder(n), demoNames[static_cast<std::size_t>(n - 1)]))
            state.SkipWithError("the demo does not load");
}

void demoExport(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    if (!enterDemoFolder() || !loadProjectFolder(demoFolder(n), demoNames[static_cast<std::size_t>(n - 1)])) {
        state.SkipWithError("the demo does not load");
        return;
    }
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                          ("zanto-demo-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    const std::string out = (scratch / "demo.wav").string();
    const std::int64_t frames = exportLength(liveExportSource(), true).total;
    for (auto _ : state)
        if (renderExport(out, true) != ExportResult::Saved) state.SkipWithError("export failed");
    std::filesystem::remove_all(scratch);
    state.counters["rtf"] =
        benchmark::Counter(static_cast<double>(frames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

// A render takes seconds, so a few iterations tell the figure well enough.
BENCHMARK(demoLoad)->DenseRange(1, demoCount)->Unit(benchmark::kMillisecond);
BENCHMARK(demoExport)->DenseRange(1, demoCount)->Iterations(2)->Unit(benchmark::kSecond);

} // namespace
