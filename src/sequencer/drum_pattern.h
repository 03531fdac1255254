// The drum machine's pattern: eight parts, each a lane of hit ticks and accents over up to four
// bars of the sequencer's 192 ticks, with five sound settings, and the six factory beats.
#pragma once

#include "sequencer/piano_roll.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

constexpr int drumTicksPerBar = 192;
constexpr int maxDrumBars = 4;
constexpr int drumParts = 8;
constexpr int maxDrumTicks = drumTicksPerBar * maxDrumBars;
constexpr int factoryDrumCount = 6;

// Part indices, in the order of drumNames.
enum class DrumPart { Kick, Snare, ClosedHat, OpenHat, Clap, Rim, Tom, Cymbal };
constexpr int partIndex(DrumPart part) { return static_cast<int>(part); }

extern const std::array<const char*, drumParts> drumNames;

// Bit t set = a hit (or an accent) at tick t.
using DrumSteps = std::bitset<maxDrumTicks>;

struct DrumTrack {
    DrumSteps hits;
    DrumSteps accents; // always a subset of hits
    float level = 0.7f;
    float tune = 0; // semitones, -12..12
    float decay = 0.5f;
    float tone = 0.5f; // noise colour and amount
    float pan = 0;     // -1..1
    bool operator==(const DrumTrack&) const = default;
};

struct DrumPattern {
    int kit = 0;        // 0 = "808" character, 1 = "909"
    int bars = 1;       // 1..maxDrumBars
    int resolution = 0; // index into drumDivisions
    bool enabled = true;
    std::array<DrumTrack, drumParts> tracks{};
    float volume = 0.7f;

    int ticks() const { return bars * drumTicksPerBar; }
    int grid() const { return drumDivisions[static_cast<std::size_t>(resolution)]; }
    int steps() const { return ticks() / grid(); }
    bool operator==(const DrumPattern&) const = default;
};

// The one-bar sixteen-step masks of old files: bit k is the step on tick k x 12.
DrumSteps legacyDrumSteps(std::uint16_t mask);

// One of the six built-in beats; the index is held to 0..5.
DrumPattern factoryDrums(int index);
