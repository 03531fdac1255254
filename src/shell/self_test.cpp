/*
 * Checks that the engine and the sample layer make sound. Each of three oscillator sources is put
 * on track 0's first oscillator and one note's output energy is measured. Then a note-on is fed
 * byte by byte through a MIDI parser and the live sample layer's output is measured. A source
 * passes when all its output is finite and its energy is above the threshold.
 */
#include "shell/self_test.h"

#include "shell/midi.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A floor on a raw sum of squares, not a mean, so it depends on how many frames each check
// renders.
constexpr double minimumEnergy = 0.001;

// Renders one note of the current sound and sums the squares of every sample.
double noteEnergy(vora::Synth& engine, bool& finite) {
    engine.noteOn(60, 0.8f, 0);
    std::vector<float> buffer(512 * 2);
    double energy = 0;
    for (int block = 0; block < 50; ++block) {
        engine.render(buffer.data(), 512);
        for (float v : buffer) {
            finite = finite && std::isfinite(v);
            energy += static_cast<double>(v) * v;
        }
    }
    return energy;
}

} // namespace

int runSelfTest() {
    if (!synth) return 1;
    bool passed = true;
    for (vora::OscSource source : {vora::OscSource::Analog, vora::OscSource::Granular, vora::OscSource::FM}) {
        patch.osc[0].source = source;
        apply();
        bool finite = true;
        const double energy = noteEnergy(*synth, finite);
        std::printf("source %u energy %f\n", static_cast<unsigned>(source), energy);
        passed = passed && finite && energy > minimumEnergy;
        panic();
    }

    MidiPort parser;
    // sampleTick() mixes at level 0 while sampleEnabled is false, so without this the sample check
    // would always measure silence.
    sampleEnabled = true;
    for (unsigned char byte : {0x90, 60, 100}) midiByte(parser, byte);
    float sampleEnergy = 0;
    for (int i = 0; i < 1000; ++i) {
        const float s = sampleTick();
        sampleEnergy += s * s;
    }
    passed = passed && sampleEnergy > minimumEnergy;
    std::printf("sample energy %f %s\n", static_cast<double>(sampleEnergy), passed ? "PASS" : "FAIL");
    return passed ? 0 : 1;
}
