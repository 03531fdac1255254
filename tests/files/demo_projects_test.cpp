// The ten demo projects the build ships: each loads through the PROJECT page's own load with every
// file it names, and each plays, through the headless renderer, as a finished piece: no clipping,
// a level in the window of finished music, its onsets at the tempo of its pattern and on the
// sixteenth-note grid, and its quiet sections quieter than its full ones as composed.
#include "files/demo_measures.h"
#include "files/project.h"
#include "files/sound_assets.h"
#include "sequencer/drums.h"
#include "sequencer/pattern_file.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/piano_roll.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "support/engine_fixture.h"
#include "ui/screen_state.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// How much of the band plays in a section: the quiet ones (intros, breaks, outros) must sound
// clearly below the full ones; a section on the way between the two is only reported.
enum class Kind { Quiet, Between, Full };
constexpr Kind Q = Kind::Quiet, B = Kind::Between, F = Kind::Full;

// Bars (from 0, inclusive) of one section.
struct Section {
    int first;
    int last;
    Kind kind;
};

struct DemoCase {
    int bars;
    std::vector<Section> sections;
};

// The arrangement each piece was composed with, in the order of demoNames.
const DemoCase demos[demoCount] = {
    {24, {{0, 3, Q}, {4, 11, F}, {12, 19, F}, {20, 23, Q}}},
    {16, {{0, 3, Q}, {4, 11, F}, {12, 15, Q}}},
    {24, {{0, 3, Q}, {4, 19, F}, {20, 23, B}}},
    {16, {{0, 3, Q}, {4, 11, F}, {12, 15, Q}}},
    {24, {{0, 3, B}, {4, 15, F}, {16, 19, Q}, {20, 23, F}}},
    {16, {{0, 3, Q}, {4, 11, F}, {12, 15, Q}}},
    {20, {{0, 3, Q}, {4, 11, F}, {12, 15, Q}, {16, 19, F}}},
    {16, {{0, 7, F}, {8, 11, B}, {12, 15, Q}}},
    {24, {{0, 3, Q}, {4, 11, F}, {12, 15, B}, {16, 23, F}}},
    {32, {{0, 7, B}, {8, 15, F}, {16, 23, Q}, {24, 31, F}}},
};

// The build folder: the demos, Samples/ and DrumSamples/ are where the build wrote them.
std::string buildFolder() { return std::string(ZANTO_FACTORY_PROJECTS) + "/../.."; }

using DemoProjects = EngineTest;

TEST_F(DemoProjects, EveryDemoLoadsWithEveryFileItNames) {
    ASSERT_EQ(chdir(buildFolder().c_str()), 0);
    for (int n = 0; n < demoCount; ++n) {
        SCOPED_TRACE(demoNames[static_cast<std::size_t>(n)]);
        projectSlot = userProjectCount + n;
        ASSERT_TRUE(loadProject());
        EXPECT_EQ(status, "PRESET LOADED");
        EXPECT_EQ(currentPatternName, demoNames[static_cast<std::size_t>(n)]);
        EXPECT_TRUE(song.enabled);
        EXPECT_EQ(song.bars, demos[n].bars);
        EXPECT_EQ(exportBars, demos[n].bars);
        // A sample kit names all eight parts' files, the synthesized drums none.
        const bool kit = !drumFiles[0].empty();
        for (const std::string& file : drumFiles) EXPECT_EQ(file.empty(), !kit) << file;
    }
    ASSERT_EQ(chdir(dir().c_str()), 0);
}

TEST_F(DemoProjects, EveryDemoPlaysCleanAtItsTempoWithItsSections) {
    std::printf("%-14s %4s %5s %8s %8s %8s %9s %6s  sections (RMS dBFS)\n", "demo", "bpm", "bars", "peak dB",
                "RMS dB", "centroid", "onset bpm", "grid");
    for (int n = 0; n < demoCount; ++n) {
        const char* name = demoNames[static_cast<std::size_t>(n)];
        SCOPED_TRACE(name);
        const std::string folder = std::string(ZANTO_FACTORY_PROJECTS) + "/Demo-" + std::to_string(n + 1);
        PianoRoll master;
        ASSERT_TRUE(readPattern(master, folder + "/roll1.zanto"));
        const std::string wav = dir() + "/demo.wav";
        ProcessOptions options;
        options.args = {folder, wav};
        options.workDir = buildFolder();
        options.timeoutMs = 120000;
        const ProcessResult result = runProcess(ZANTO_RENDER, options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("WAV MISSING"), std::string::npos) << result.err;
        StereoTake take;
        ASSERT_TRUE(readStereoWav(wav, take));
        ASSERT_EQ(take.rate, 48000);

        const DemoCase& demo = demos[n];
        const double barFrames = 4 * 60.0 * take.rate / master.bpm;
        const auto frameOf = [&](int b) { return static_cast<std::size_t>(std::llround(b * barFrames)); };
        const std::size_t end = frameOf(demo.bars);
        ASSERT_GE(take.left.size(), end);
        // The output stage holds every sample to 0.95; a peak there would be a clipped one.
        const double peak = peakDbfs(take, 0, take.left.size());
        const double rms = rmsDbfs(take, 0, end);
        const double centroid = spectralCentroid(take, 0, end);
        constexpr int hop = 256;
        // Tempo is only defined up to octaves (a pulse on eighths is as true as one on quarters),
        // so both sides are taken into the octave 80..160 BPM.
        double expected = master.bpm;
        while (expected < 80) expected *= 2;
        while (expected >= 160) expected /= 2;
        const double tempo = onsetTempo(onsetStrength(take, 0, end, hop), hop, take.rate, 80);
        // The grid is judged where the whole band and its drums play.
        GridCount grid;
        int fullBars = 0;
        for (const Section& s : demo.sections)
            if (s.kind == Kind::Full) {
                fullBars += s.last - s.first + 1;
                grid += onGridCount(onsetStrength(take, frameOf(s.first), frameOf(s.last + 1), hop), hop,
                                    take.rate, master.bpm, 0.012);
            }
        const double onGrid = static_cast<double>(grid.onGrid) / std::max(grid.clear, 1);
        std::printf("%-14s %4d %5d %8.1f %8.1f %8.0f %9.1f %5.0f%% ", name, master.bpm, demo.bars, peak, rms,
                    centroid, tempo, 100 * onGrid);

        EXPECT_LT(peak, -1.0);
        // Neither muffled nor harsh.
        EXPECT_GT(centroid, 200.0);
        EXPECT_LT(centroid, 4000.0);
        EXPECT_NEAR(tempo, expected, expected * 0.015);
        EXPECT_GE(grid.clear, 2 * fullBars);
        EXPECT_GT(onGrid, 0.8);

        double loudestQuiet = -200, quietestFull = 0;
        for (const Section& s : demo.sections) {
            const double level = rmsDbfs(take, frameOf(s.first), frameOf(s.last + 1));
            std::printf(" %d-%d %s %.1f", s.first + 1, s.last + 1,
                        s.kind == Kind::Full ? "full" : s.kind == Kind::Quiet ? "quiet" : "between", level);
            if (s.kind == Kind::Full) quietestFull = std::min(quietestFull, level);
            if (s.kind == Kind::Quiet) loudestQuiet = std::max(loudestQuiet, level);
        }
        std::printf("\n");
        // Where the whole band plays, finished music sits at about -24 to -10 dBFS RMS (the quiet
        // end for ambient pieces and ballads): far below is a fault of the mix, above it a mix that
        // lives at the limiter.
        EXPECT_GT(quietestFull, -26.0);
        EXPECT_LT(quietestFull, -9.0);
        // Each quiet section (intro, break, outro) is clearly below every full one.
        EXPECT_GT(quietestFull - loudestQuiet, 3.0);
    }
}

} // namespace
