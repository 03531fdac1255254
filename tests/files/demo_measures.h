// Measures of a rendered piece that stand in for a listener: level, peak, brightness, and the
// tempo and grid its onsets show. Used by the checks of the shipped demo projects.
#pragma once

#include <string>
#include <vector>

struct StereoTake {
    std::vector<float> left, right; // -1..1
    int rate = 0;
};

// A 16-bit stereo PCM WAV as the export writes it; false for anything else.
bool readStereoWav(const std::string& path, StereoTake& take);

// Over frames [first, last) of both channels.
double peakDbfs(const StereoTake& take, std::size_t first, std::size_t last);
double rmsDbfs(const StereoTake& take, std::size_t first, std::size_t last);
// The energy-weighted mean frequency of the mid signal's spectrum, in Hz.
double spectralCentroid(const StereoTake& take, std::size_t first, std::size_t last);

// The onset strength of the mid signal in hops of `hop` frames: the rise of log energy of its
// second difference, a steep high-pass (the attacks of drums and plucks stand out, held and
// swelling tones do not).
std::vector<double> onsetStrength(const StereoTake& take, std::size_t first, std::size_t last, int hop);

// The tempo whose beat period best lines the onsets up with themselves, searched within one
// octave [low, 2 low) of beats per minute in steps of 0.1.
double onsetTempo(const std::vector<double>& strength, int hop, int rate, double low);

// Clear onsets (local peaks of the strength above its mean plus two deviations), and how many of
// them lie within `tolerance` seconds of a sixteenth note of `bpm` counted from the first hop.
struct GridCount {
    int clear = 0;
    int onGrid = 0;
    GridCount& operator+=(const GridCount& other) {
        clear += other.clear;
        onGrid += other.onGrid;
        return *this;
    }
};
GridCount onGridCount(const std::vector<double>& strength, int hop, int rate, double bpm, double tolerance);
