// The DRUMS page played from outside. A factory beat's kick is heard on every beat, a beat after
// the one before to the frame; the built-in deep sample kit, loaded while the beat plays, puts
// that kit's kick in place of the synthesized one, on the same frames. A beat edited on the grid
// and saved to a user slot is the beat a fresh program in the same folder recalls.
//
// The clock: at 120 BPM a tick is 48000 * 60 / (120 * 48) = 500 frames and a beat 48 ticks =
// 24,000 frames. The transport starts at the head of a 512-frame device buffer (the capture starts
// with the first buffer), and the sequencer ends the audio callback's chunks on ticks, so a hit
// starts on its tick's own frame: the kicks of factory beat 1 (steps 1, 5, 9 and 13) fall on the
// transport's start plus whole beats.
//
// Hearing the kick among the rest: on every beat the closed hat strikes too, on two of them the
// snare and the clap, and the sounds of the beat before still ring. Below 200 Hz the kick outweighs
// them, and its first 40 ms there (a body falling from a few hundred hertz) are its own shape: a
// kick is wherever the low band of the mono sum matches that shape (normalised correlation, which
// no level and no unrelated sound raises towards 1). The shape of the synthesized kick is the first
// one heard, which starts from silence; that of the kit's kick, the start of its own sample file.
//
// Placing a kick to the frame: the factory beat pans the hats, the clap and the tom 0.24 to the
// left, which keeps their left channel and scales their right one to 0.76. The right channel less
// 0.76 times the left cancels them and leaves a quarter of the centred kick and snare. From 60 ms
// into a kick to 250 ms, whatever sounded before it has been cut or has died away, and the snare's
// body has ended or lies above 80 Hz: that "centre" below 80 Hz is the kick alone, the same in
// every kick of a kit. Its best fit, to a fraction of a frame, against the same stretch of a
// reference kick is the distance between the two. The reference for the synthesized kit is the first kick,
// which starts from silence at a known frame; for the sample kit, a kick whose first 512 frames are fitted
// against the sample file itself, on a beat without the snare.
#include "e2e/program_test.h"
#include "e2e/screens.h"
#include "sequencer/drum_file.h"
#include "sequencer/drum_pattern.h"

#include <vora/wavetable_io.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

constexpr std::size_t framesPerTick = 500;
constexpr int ticksPerBeat = 48;
constexpr std::size_t beatFrames = framesPerTick * ticksPerBeat;
constexpr std::size_t barFrames = 4 * beatFrames;
constexpr std::size_t bufferFrames = 512;
// The first frame of a hit that does not truncate to 0 comes a few frames after its start at most.
constexpr std::size_t onsetSlack = 32;
constexpr double reactionSeconds = 0.5;

// Finding kicks: 40 ms of the band below 200 Hz, matched on every 16th frame first (the band
// holds nothing near the 1.5 kHz that this keeps), then frame by frame around the best places.
// A kick matches its own kit's shape from 0.9 on; the other kit's kick stays far below.
constexpr double findingHz = 200;
constexpr std::size_t shapeFrames = 1920;
constexpr std::size_t coarseStep = 16;
constexpr double kickMatch = 0.9;
// Placing them: the centre below 80 Hz from 3,000 to 12,000 frames into the kick, up to the open
// hat two steps on, which the centre keeps; the sample's first 512 frames for the kit's anchor.
constexpr double placingHz = 80;
constexpr std::size_t fitFrom = 3000;
constexpr std::size_t fitTo = 12000;
constexpr std::size_t anchorFrames = 512;
constexpr int fitReach = 8;
// A kick a whole frame early or late is placed about 1 frame off; one on its frame, within a few
// hundredths.
constexpr double onFrame = 0.25;
constexpr float leftPanRight = 0.76f; // the right channel's gain of a part panned 0.24 to the left

// The kick's spectrum: the centre over 8192 frames (170 ms) from its start, under a Hann window,
// its centre of mass from 20 Hz to 1 kHz, on the beats without the snare (steps 1 and 9).
constexpr std::size_t spectrumFrames = 8192;
constexpr double spectrumLowHz = 20;
constexpr double spectrumTopHz = 1000;
// The kicks of one kit agree within 5 %; the two kits' kicks lie more than 25 % apart.
constexpr double sameSpectrum = 0.05;
constexpr double otherSpectrum = 0.25;

const char* const deepKickName = "Pylon House Core/kicks/deep-01.wav";

// ---- the grid as drawn: 8 part rows 47 px apart from y 170, 16 step cells of 48 x 35 px 54 px
// apart from x 116; a cell's middle shows its fill, the cursor's outline only its edges.
constexpr int gridTop = 170;
constexpr int partPitch = 47;
constexpr int gridLeft = 116;
constexpr int cellPitch = 54;
constexpr int cellWidth = 48;
constexpr int cellHeight = 35;
constexpr int stepsShown = 16;
constexpr int ticksPerStep = 12; // the factory beats' sixteenth grid

constexpr Rgb hitFill{62, 186, 104};
constexpr Rgb accentFill{238, 98, 50};
constexpr Rgb emptyFill{24, 37, 48};
constexpr Rgb beatFill{33, 51, 64};

// ---- the settings list: 13 rows 28 px apart from y 160, text from x 52, the selected row on a bar.
constexpr int settingsTop = 160;
constexpr int settingsPitch = 28;
constexpr Rgb selectedFill{43, 57, 64};

enum class Cell { Empty, Hit, Accent, Unknown };

const char* cellName(Cell cell) {
    switch (cell) {
    case Cell::Empty:
        return ".";
    case Cell::Hit:
        return "x";
    case Cell::Accent:
        return "A";
    default:
        return "?";
    }
}

Cell cellOnScreen(const Frame& f, int part, int step) {
    const Rgb c =
        f.at(gridLeft + step * cellPitch + cellWidth / 2, gridTop + part * partPitch + cellHeight / 2);
    if (c == hitFill) return Cell::Hit;
    if (c == accentFill) return Cell::Accent;
    if (c == emptyFill || c == beatFill) return Cell::Empty;
    return Cell::Unknown;
}

Cell cellOf(const DrumPattern& pattern, int part, int step) {
    const DrumTrack& track = pattern.tracks[static_cast<std::size_t>(part)];
    const auto tick = static_cast<std::size_t>(step * ticksPerStep);
    if (track.accents[tick]) return Cell::Accent;
    return track.hits[tick] ? Cell::Hit : Cell::Empty;
}

// The grid, a line of 16 cells per part: "x" a hit, "A" an accent, "." none.
std::string gridText(const std::function<Cell(int, int)>& cell) {
    std::string text;
    for (int part = 0; part < drumParts; ++part) {
        text += std::string(drumNames[static_cast<std::size_t>(part)]) + "\t";
        for (int step = 0; step < stepsShown; ++step) text += cellName(cell(part, step));
        text += "\n";
    }
    return text;
}

std::string gridOnScreen(const Frame& f) {
    return gridText([&](int part, int step) { return cellOnScreen(f, part, step); });
}

std::string gridOf(const DrumPattern& pattern) {
    return gridText([&](int part, int step) { return cellOf(pattern, part, step); });
}

// ---- sound

// Four one-pole low-passes in a row: 24 dB per octave above `hz`.
std::vector<float> lowPass(std::vector<float> signal, double hz) {
    const float a = static_cast<float>(1 - std::exp(-2 * M_PI * hz / captureRate));
    for (int pass = 0; pass < 4; ++pass) {
        float y = 0;
        for (float& v : signal) v = y += a * (v - y);
    }
    return signal;
}

std::vector<float> monoOf(const Capture& c) {
    std::vector<float> mono(c.frames());
    for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = c.mono(i);
    return mono;
}

std::vector<float> centreOf(const Capture& c) {
    std::vector<float> centre(c.frames());
    for (std::size_t i = 0; i < centre.size(); ++i)
        centre[i] = c.samples[2 * i + 1] - leftPanRight * c.samples[2 * i];
    return centre;
}

std::vector<float> slice(const std::vector<float>& signal, std::size_t from, std::size_t frames) {
    from = std::min(from, signal.size());
    const auto begin = signal.begin() + static_cast<std::ptrdiff_t>(from);
    return {begin, begin + static_cast<std::ptrdiff_t>(std::min(frames, signal.size() - from))};
}

// The normalised correlation of `signal` from `at` with `shape` from `shapeAt` over [from, to)
// frames after them, taking every `stride`th frame.
double match(const std::vector<float>& signal, std::size_t at, const std::vector<float>& shape,
             std::size_t shapeAt, std::size_t from, std::size_t to, std::size_t stride = 1) {
    if (at + to > signal.size() || shapeAt + to > shape.size()) return 0;
    double cross = 0, energy = 0, shapeEnergy = 0;
    for (std::size_t i = from; i < to; i += stride) {
        const double a = signal[at + i], b = shape[shapeAt + i];
        cross += a * b, energy += a * a, shapeEnergy += b * b;
    }
    return energy > 0 && shapeEnergy > 0 ? cross / std::sqrt(energy * shapeEnergy) : 0;
}

struct Kick {
    std::size_t frame;
    double match;
};

// Every start of `shape` in [from, to) of `band`: the best match within half a beat around each
// place where it matches from `kickMatch` on.
std::vector<Kick> kicksIn(const std::vector<float>& band, const std::vector<float>& shape, std::size_t from,
                          std::size_t to) {
    std::vector<Kick> coarse;
    for (std::size_t at = from; at + shape.size() <= std::min(to, band.size()); at += coarseStep)
        coarse.push_back({at, match(band, at, shape, 0, 0, shape.size(), coarseStep)});
    constexpr std::size_t reach = beatFrames / 2 / coarseStep;
    std::vector<Kick> found;
    for (std::size_t k = 0; k < coarse.size(); ++k) {
        // A slightly lower bar on the coarse pass, whose frames may miss the best by up to 8.
        if (coarse[k].match < kickMatch - 0.1) continue;
        bool best = true;
        for (std::size_t j = k >= reach ? k - reach : 0; j < std::min(coarse.size(), k + reach + 1); ++j)
            best =
                best && (coarse[j].match < coarse[k].match || (coarse[j].match == coarse[k].match && j >= k));
        if (!best) continue;
        Kick fine{coarse[k].frame, -1};
        const std::size_t low = coarse[k].frame - std::min(coarse[k].frame, 2 * coarseStep);
        for (std::size_t at = low; at <= coarse[k].frame + 2 * coarseStep; ++at)
            if (const double m = match(band, at, shape, 0, 0, shape.size()); m > fine.match) fine = {at, m};
        if (fine.match >= kickMatch) found.push_back(fine);
    }
    return found;
}

// Where `signal` from `at` fits `reference` from `referenceAt` best over [from, to) frames after
// them, in frames (a parabola through the best whole-frame fit and its neighbours); nullopt when
// the best fit lies at the edge of the frames tried.
std::optional<double> offset(const std::vector<float>& signal, std::size_t at,
                             const std::vector<float>& reference, std::size_t referenceAt, std::size_t from,
                             std::size_t to) {
    std::vector<double> fits;
    for (int lag = -fitReach; lag <= fitReach; ++lag)
        fits.push_back(match(signal, static_cast<std::size_t>(static_cast<long long>(at) + lag), reference,
                             referenceAt, from, to));
    const auto best = static_cast<std::size_t>(std::max_element(fits.begin(), fits.end()) - fits.begin());
    if (best == 0 || best + 1 == fits.size()) return std::nullopt;
    const double a = fits[best - 1], b = fits[best], c = fits[best + 1];
    return static_cast<double>(best) - fitReach + 0.5 * (a - c) / (a - 2 * b + c);
}

// The centre of mass of the magnitude spectrum of `signal` over `spectrumFrames` from `at`.
double centroidHz(const std::vector<float>& signal, std::size_t at) {
    const double binHz = static_cast<double>(captureRate) / spectrumFrames;
    double weighted = 0, total = 0;
    for (auto bin = static_cast<std::size_t>(std::ceil(spectrumLowHz / binHz));
         static_cast<double>(bin) * binHz <= spectrumTopHz; ++bin) {
        double re = 0, im = 0;
        for (std::size_t i = 0; i < spectrumFrames; ++i) {
            const double window = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / spectrumFrames);
            const double phase = 2 * M_PI * static_cast<double>(bin * i % spectrumFrames) / spectrumFrames;
            re += window * signal[at + i] * std::cos(phase);
            im -= window * signal[at + i] * std::sin(phase);
        }
        const double magnitude = std::hypot(re, im);
        weighted += magnitude * static_cast<double>(bin) * binHz;
        total += magnitude;
    }
    return total > 0 ? weighted / total : 0;
}

std::vector<float> readMonoWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> pcm;
    unsigned rate = 0;
    std::string error;
    if (!vora::decodeWave(bytes, pcm, rate, error) || rate != captureRate || pcm.size() < fitTo) {
        ADD_FAILURE() << path << " does not read as a kick at 48 kHz: " << error;
        return {};
    }
    return pcm;
}

class Drums : public ProgramTest {
  protected:
    std::string titleLine(const Frame& f) const { return screen().text(f, 32, 130, 14); }
    std::string settingsRow(const Frame& f, int row) const {
        return screen().text(f, 52, settingsTop + row * settingsPitch + 3, 40);
    }
    bool settingsRowSelected(const Frame& f, int row) const {
        return f.at(980, settingsTop + row * settingsPitch + 2) == selectedFill;
    }
    std::string fileLine(const Frame& f) const { return screen().text(f, 32, 590, 70); }

    // From the TRACK page, where the program starts, L1 turns back past SETTINGS, ROLL, HELP,
    // SCOPE, SONG and PROJECT to DRUMS, which opens on its grid.
    void openDrumPage() {
        ASSERT_TRUE(
            waitForScreen("TRACK page", [&](const Frame& f) { return showsTrackPage(screen(), f, 1); }));
        keys("q", 7);
        ASSERT_TRUE(waitForScreen("the DRUMS page on its grid", [&](const Frame& f) {
            return screen().currentTab(f) == "DRUMS" && titleLine(f) == "DRUM SEQUENCER";
        }));
    }

    bool waitForSettingsRow(int row, const std::string& text) {
        return waitForScreen("settings row " + std::to_string(row) + " \"" + text + "\" selected",
                             [&](const Frame& f) {
                                 return titleLine(f) == "DRUM SETTINGS" && settingsRowSelected(f, row) &&
                                        settingsRow(f, row) == text;
                             });
    }

    bool waitForGrid(const std::string& what, const DrumPattern& pattern) {
        const bool seen = waitForScreen(what, [&](const Frame& f) {
            return titleLine(f) == "DRUM SEQUENCER" && gridOnScreen(f) == gridOf(pattern);
        });
        if (!seen)
            ADD_FAILURE() << "expected grid\n"
                          << gridOf(pattern) << "shown grid\n"
                          << gridOnScreen(lastFrame());
        return seen;
    }

    bool waitForStatus(const std::string& text) {
        return waitForScreen("status " + text, [&](const Frame& f) { return screen().status(f) == text; });
    }

    // The first frame at or after `from` with sound, once the capture holds it.
    std::optional<std::size_t> waitForSound(std::size_t from) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(screenTimeoutMs);
        while (running()) {
            const Capture c = capture();
            if (const std::optional<std::size_t> sound = firstSound(c, from, c.frames())) return sound;
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "no sound after frame " << from;
        return std::nullopt;
    }
};

// The beat index of a kick found near the grid, or -1 (with a failure) when it lies off the grid.
int beatOf(const Kick& kick, std::size_t gridStart) {
    constexpr std::size_t findingSlack = 8;
    if (kick.frame + beatFrames / 2 < gridStart) {
        ADD_FAILURE() << "a kick " << gridStart - kick.frame << " frames before the transport started";
        return -1;
    }
    const std::size_t beat = (kick.frame + beatFrames / 2 - gridStart) / beatFrames;
    const std::size_t due = gridStart + beat * beatFrames;
    const std::size_t apart = kick.frame > due ? kick.frame - due : due - kick.frame;
    if (apart > findingSlack) {
        ADD_FAILURE() << "a kick off the grid, "
                      << static_cast<long long>(kick.frame) - static_cast<long long>(due)
                      << " frames from beat " << beat;
        return -1;
    }
    return static_cast<int>(beat);
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

TEST_F(Drums, FactoryBeatKicksOnEveryBeatAndTheSampleKitSwapsTheKickNotItsTiming) {
    start();
    openDrumPage();
    keys("bracketright");
    ASSERT_TRUE(waitForSettingsRow(0, "KIT 808 STYLE"));
    keys(std::vector<std::string>{"Down", "Return"});
    ASSERT_TRUE(waitForSettingsRow(1, "FACTORY BEAT 1  A LOAD"));
    keys("bracketleft");
    ASSERT_TRUE(waitForGrid("factory beat 1 on the grid", factoryDrums(0)));
    keys("bracketright");
    keys("Down", 9);
    ASSERT_TRUE(waitForSettingsRow(10, "PYLON DEEP KIT  A LOAD"));
    EXPECT_EQ(fileLine(lastFrame()), "KICK: SYNTH");

    const std::size_t startMark = capturedFrames();
    keys("space");
    const std::optional<std::size_t> firstOnset = waitForSound(startMark);
    ASSERT_TRUE(firstOnset.has_value()) << "START played nothing";
    const std::size_t gridStart = *firstOnset / bufferFrames * bufferFrames;
    EXPECT_LT(*firstOnset - gridStart, onsetSlack) << "the first hit is not at the head of a buffer";
    EXPECT_LT(gridStart - startMark, framesOf(reactionSeconds));

    // Two bars of the synthesized kit, then two of the deep kit, loaded while the beat plays.
    ASSERT_TRUE(waitForCapture(gridStart + 2 * barFrames + beatFrames / 2, 30000));
    const std::size_t loadMark = capturedFrames();
    keys("Return");
    ASSERT_TRUE(waitForScreen("the deep kit loaded", [&](const Frame& f) {
        return screen().status(f) == "LOADED PYLON DEEP KIT" &&
               fileLine(f) == std::string("KICK: ") + deepKickName;
    }));
    const std::size_t loadSeen = capturedFrames();
    ASSERT_TRUE(waitForCapture(loadSeen + 2 * barFrames + beatFrames / 2, 30000));
    const std::size_t stopMark = capturedFrames();
    keys("space");
    ASSERT_TRUE(waitForCapture(stopMark + framesOf(reactionSeconds) + beatFrames, 30000));
    ASSERT_EQ(quitWithMenu(), 0);

    const Capture c = capture();
    EXPECT_EQ(firstSound(c, 0, startMark), std::nullopt) << "the idle program is not exactly silent";
    // START again silences every drum at once: nothing rings on past the reaction.
    const std::optional<std::size_t> last = lastSound(c, stopMark, c.frames());
    ASSERT_TRUE(last.has_value());
    EXPECT_LT(*last, stopMark + framesOf(reactionSeconds))
        << "drums heard " << (*last - stopMark) / 48 << " ms after START";

    const std::vector<float> sample = readMonoWave(workDir() + "/DrumSamples/" + deepKickName);
    ASSERT_FALSE(sample.empty());
    const std::vector<float> mono = monoOf(c);
    const std::vector<float> centre = centreOf(c);
    const std::vector<float> band = lowPass(mono, findingHz);
    const std::vector<float> centreBand = lowPass(centre, placingHz);
    const std::vector<float> synthShape = slice(band, gridStart, shapeFrames);
    const std::vector<float> deepShape = slice(lowPass(sample, findingHz), 0, shapeFrames);

    std::vector<int> synthBeats, deepBeats;
    for (const Kick& kick : kicksIn(band, synthShape, startMark, stopMark))
        synthBeats.push_back(beatOf(kick, gridStart));
    for (const Kick& kick : kicksIn(band, deepShape, startMark, stopMark))
        deepBeats.push_back(beatOf(kick, gridStart));
    ASSERT_FALSE(synthBeats.empty());
    ASSERT_FALSE(deepBeats.empty());
    EXPECT_LT(synthBeats.back(), deepBeats.front()) << "a synthesized kick after the kit's";

    // Every beat has a kick: the synthesized one until the load key, the kit's from the buffer
    // after the kit showed as loaded; the beat that the load cut short may have either or neither.
    const auto due = [&](int beat) { return gridStart + static_cast<std::size_t>(beat) * beatFrames; };
    const auto complete = [&](int beat, bool deep) {
        return deep ? due(beat) >= loadSeen + bufferFrames && due(beat) + fitTo <= stopMark
                    : due(beat) + fitTo <= loadMark;
    };
    std::vector<int> synthPlaced, deepPlaced;
    for (int beat = 0; due(beat) + fitTo <= stopMark; ++beat) {
        SCOPED_TRACE("beat " + std::to_string(beat));
        const bool synth = std::count(synthBeats.begin(), synthBeats.end(), beat) == 1;
        const bool deep = std::count(deepBeats.begin(), deepBeats.end(), beat) == 1;
        EXPECT_FALSE(synth && deep);
        if (complete(beat, false)) {
            EXPECT_TRUE(synth) << "no synthesized kick";
            if (synth) synthPlaced.push_back(beat);
        }
        if (complete(beat, true)) {
            EXPECT_TRUE(deep) << "no kick of the deep kit";
            if (deep) deepPlaced.push_back(beat);
        }
    }
    for (const std::vector<int>* beats : {&synthBeats, &deepBeats})
        EXPECT_EQ(std::adjacent_find(beats->begin(), beats->end(), std::greater_equal<>()), beats->end())
            << "two kicks found on one beat";
    ASSERT_GE(synthPlaced.size(), 8u);
    ASSERT_GE(deepPlaced.size(), 8u);

    // To the frame: each synthesized kick against the first, each of the kit's against an anchor
    // that the sample file itself places.
    for (int beat : synthPlaced) {
        SCOPED_TRACE("synthesized kick on beat " + std::to_string(beat));
        const std::optional<double> off =
            offset(centreBand, due(beat), centreBand, gridStart, fitFrom, fitTo);
        ASSERT_TRUE(off.has_value()) << "no fit within " << fitReach << " frames";
        EXPECT_LT(std::abs(*off), onFrame) << "kick " << *off << " frames from its beat";
    }
    const auto anchor =
        std::find_if(deepPlaced.begin(), deepPlaced.end(), [](int beat) { return beat % 2 == 0; });
    ASSERT_NE(anchor, deepPlaced.end());
    const std::optional<double> anchorOff = offset(centre, due(*anchor), sample, 0, 0, anchorFrames);
    ASSERT_TRUE(anchorOff.has_value())
        << "the deep kit's kick on beat " << *anchor << " fits no sample start";
    EXPECT_LT(std::abs(*anchorOff), onFrame)
        << "the sample starts " << *anchorOff << " frames from beat " << *anchor;
    for (int beat : deepPlaced) {
        SCOPED_TRACE("deep kit's kick on beat " + std::to_string(beat));
        const std::optional<double> off =
            offset(centreBand, due(beat), centreBand, due(*anchor), fitFrom, fitTo);
        ASSERT_TRUE(off.has_value()) << "no fit within " << fitReach << " frames";
        EXPECT_LT(std::abs(*off), onFrame) << "kick " << *off << " frames from its beat";
    }

    // The kick's own sound, on the beats where nothing else is centred: the same for every kick of
    // a kit, another for the other kit.
    std::vector<double> synthCentroids, deepCentroids;
    for (int beat : synthPlaced)
        if (beat % 2 == 0) synthCentroids.push_back(centroidHz(centre, due(beat)));
    for (int beat : deepPlaced)
        if (beat % 2 == 0) deepCentroids.push_back(centroidHz(centre, due(beat)));
    const double synthMean = mean(synthCentroids), deepMean = mean(deepCentroids);
    for (double hz : synthCentroids) EXPECT_NEAR(hz, synthMean, synthMean * sameSpectrum);
    for (double hz : deepCentroids) EXPECT_NEAR(hz, deepMean, deepMean * sameSpectrum);
    EXPECT_GT(std::abs(deepMean / synthMean - 1), otherSpectrum)
        << "kick spectrum centroid " << synthMean << " Hz before the kit, " << deepMean << " Hz after";
}

TEST_F(Drums, BeatSavedToUserSlot3ComesBackAfterARestart) {
    start();
    openDrumPage();
    // Factory beat 3 with the deep kit, so that the slot keeps the kit's sample names as well.
    keys(std::vector<std::string>{"bracketright", "Down", "Right", "Right", "Return"});
    ASSERT_TRUE(waitForSettingsRow(1, "FACTORY BEAT 3  A LOAD"));
    keys("Down", 9);
    ASSERT_TRUE(waitForSettingsRow(10, "PYLON DEEP KIT  A LOAD"));
    keys("Return");
    ASSERT_TRUE(waitForStatus("LOADED PYLON DEEP KIT"));
    keys("bracketleft");
    DrumPattern edited = factoryDrums(2);
    ASSERT_TRUE(waitForGrid("factory beat 3 on the grid", edited));

    // A takes the accented kick off the first step and puts a snare on the seventh; Y puts an
    // accented closed hat on the second.
    keys(std::vector<std::string>{"Return", "Down", "Right", "Right", "Right", "Right", "Right", "Right",
                                  "Return", "Down", "Left", "Left", "Left", "Left", "Left", "z"});
    DrumTrack& kick = edited.tracks[static_cast<std::size_t>(partIndex(DrumPart::Kick))];
    kick.hits.reset(0);
    kick.accents.reset(0);
    edited.tracks[static_cast<std::size_t>(partIndex(DrumPart::Snare))].hits.set(6 * ticksPerStep);
    DrumTrack& hat = edited.tracks[static_cast<std::size_t>(partIndex(DrumPart::ClosedHat))];
    hat.hits.set(1 * ticksPerStep);
    hat.accents.set(1 * ticksPerStep);
    ASSERT_NE(gridOf(edited), gridOf(factoryDrums(2)));
    ASSERT_TRUE(waitForGrid("the edited beat on the grid", edited));

    keys("bracketright");
    keys("Up", 8);
    ASSERT_TRUE(waitForSettingsRow(2, "USER SLOT 1  A RECALL"));
    keys(std::vector<std::string>{"Right", "Right"});
    ASSERT_TRUE(waitForSettingsRow(2, "USER SLOT 3  A RECALL"));
    keys("s");
    ASSERT_TRUE(waitForStatus("DRUM PATTERN SAVED"));
    ASSERT_EQ(quitWithMenu(), 0);

    const std::string slotFile = workDir() + "/drums-3.zanto";
    ASSERT_TRUE(fileExists(slotFile));
    ASSERT_TRUE(fileExists(slotFile + ".name"));
    EXPECT_EQ(readTextFile(slotFile + ".name"), "808 KIT - BEAT 3\n");
    DrumPattern saved;
    DrumFileNames names;
    ASSERT_TRUE(decodeDrumFile(readTextFile(slotFile), saved, names)) << slotFile << " does not read";
    EXPECT_EQ(saved, edited);
    EXPECT_EQ(names[static_cast<std::size_t>(partIndex(DrumPart::Kick))], deepKickName);

    start();
    openDrumPage();
    // Factory beat 1 first, so that the recall has another beat to replace.
    keys(std::vector<std::string>{"bracketright", "Down", "Return"});
    ASSERT_TRUE(waitForSettingsRow(1, "FACTORY BEAT 1  A LOAD"));
    keys("bracketleft");
    ASSERT_TRUE(waitForGrid("factory beat 1 after the restart", factoryDrums(0)));
    EXPECT_EQ(fileLine(lastFrame()), "KICK: SYNTH");
    keys(std::vector<std::string>{"bracketright", "Down", "Right", "Right"});
    ASSERT_TRUE(waitForSettingsRow(2, "USER SLOT 3  A RECALL"));
    keys("F1");
    ASSERT_TRUE(waitForStatus("DRUM PATTERN LOADED"));
    keys("bracketleft");
    ASSERT_TRUE(waitForGrid("the edited beat recalled", edited));
    EXPECT_EQ(fileLine(lastFrame()), std::string("KICK: ") + deepKickName);
    EXPECT_EQ(screen().status(lastFrame()), "DRUM PATTERN LOADED");
    EXPECT_EQ(quitWithMenu(), 0);
}

} // namespace
} // namespace e2e
