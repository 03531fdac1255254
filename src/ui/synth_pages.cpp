// Rows of the FILTER and LFO pages.
#include "ui/parameter_pages.h"
#include "ui/row_tables.h"

#include <vora/synth.h>

namespace {

using Sound = vora::Preset;
using Envelope = vora::ADSRSettings;

constexpr std::array<const char*, 4> filterNames = {"LP 12", "LP 24", "HIGH PASS", "BAND PASS"};

// The three numbers follow the low, high, step order that the LFO page's knob() calls use.
constexpr KnobRow<Sound> filterKnobs[] = {
    {"CUTOFF HZ", &Sound::cutoff, 40, 18000, 100},
    {"RESONANCE", &Sound::resonance, 0, 0.95f, 0.025f},
    {"FILTER DRIVE", &Sound::filterDrive, 0, 1, 0.05f},
    // Six octaves either way is what a sound may hold; a wider row would show what is not played.
    {"ENV AMOUNT", &Sound::filterEnv, -6, 6, 0.25f},
};

constexpr KnobRow<Envelope> filterEnvelopeKnobs[] = {
    {"FILTER ATTACK", &Envelope::attack, 0, 5, 0.02f},
    {"FILTER DECAY", &Envelope::decay, 0, 5, 0.02f},
    {"FILTER SUSTAIN", &Envelope::sustain, 0, 1, 0.05f},
    {"FILTER RELEASE", &Envelope::release, 0, 5, 0.02f},
};

constexpr KnobRow<Envelope> ampEnvelopeKnobs[] = {
    {"AMP ATTACK", &Envelope::attack, 0, 5, 0.02f},
    {"AMP DECAY", &Envelope::decay, 0, 5, 0.02f},
    {"AMP SUSTAIN", &Envelope::sustain, 0, 1, 0.05f},
    {"AMP RELEASE", &Envelope::release, 0, 5, 0.02f},
};

constexpr std::array<const char*, 4> lfoNames = {"LFO 1", "LFO 2", "LFO 3", "DRAW LFO"};
constexpr std::array<const char*, 5> lfo1Shapes = {"SINE", "TRIANGLE", "SAW", "SQUARE", "SAMPLE HOLD"};
constexpr std::array<const char*, 4> lfo2Shapes = {"SINE", "TRIANGLE", "SAW", "SQUARE"};
constexpr int drawLfo = 3;

constexpr float lfoRateLow = 0.01f;
constexpr float lfoRateHigh = 30;
constexpr float lfoRateStep = 0.1f;

} // namespace

// Unlike the other name tables, this one is outside the anonymous namespace, so other files can
// reach it.
const std::array<const char*, 13> lfo3ShapeNames = {
    "SINE",   "TRIANGLE", "SAW",         "SQUARE", "RANDOM 8",  "STAIRS UP",    "STAIRS DOWN",
    "ZIGZAG", "BOUNCE",   "PULSE TRAIN", "ORBIT",  "RISE FALL", "SMOOTH RANDOM"};

// The rows come in a fixed order: the FILTER choice, four filter knobs, four filter-envelope knobs
// and four amp-envelope knobs, 13 in all.
std::vector<Control> filterControls(Sound& sound) {
    std::vector<Control> rows;
    rows.push_back(choice("FILTER", sound.filterType, filterNames));
    addKnobs<Sound>(rows, sound, filterKnobs);
    addKnobs<Envelope>(rows, sound.filter, filterEnvelopeKnobs);
    addKnobs<Envelope>(rows, sound.amp, ampEnvelopeKnobs);
    return rows;
}

std::vector<Control> lfoControls(Sound& sound) {
    std::vector<Control> rows;
    // The value is clamped before use, because it selects the branch and indexes the per-LFO
    // arrays below.
    selectedLfo = std::clamp(selectedLfo, 0, drawLfo);
    rows.push_back(choice("PREVIEW", selectedLfo, lfoNames));
    // Each LFO has its own rate. Only LFO 3 adds MORPH, and DRAW LFO has no WAVE row, so the page
    // has 6, 6, 7 or 5 rows.
    switch (selectedLfo) {
    case 0:
        rows.push_back(knob("RATE HZ", sound.lfoRate, lfoRateLow, lfoRateHigh, lfoRateStep));
        rows.push_back(choice("WAVE", sound.lfoShape, lfo1Shapes));
        break;
    case 1:
        rows.push_back(knob("RATE HZ", sound.lfo2Rate, lfoRateLow, lfoRateHigh, lfoRateStep));
        rows.push_back(choice("WAVE", sound.lfo2Shape, lfo2Shapes));
        break;
    case 2:
        rows.push_back(knob("RATE HZ", sound.lfo3Rate, lfoRateLow, lfoRateHigh, lfoRateStep));
        rows.push_back(choice("WAVE", sound.lfo3Shape, lfo3ShapeNames));
        rows.push_back(knob("MORPH", sound.lfo3Morph, 0, 1, 0.05f));
        break;
    default:
        rows.push_back(knob("RATE HZ", sound.lfo4Rate, lfoRateLow, lfoRateHigh, lfoRateStep));
        break;
    }
    // LFOs 0..2 share the lfoSync/lfoGrid/lfoReset arrays, while the drawn LFO uses its own lfo4
    // fields. A step of 1 makes these whole-number settings: sync 0..1, grid 0..14, reset 0..2.
    const auto lfo = static_cast<std::size_t>(selectedLfo);
    const bool drawn = selectedLfo == drawLfo;
    rows.push_back(knob("TEMPO SYNC", drawn ? sound.lfo4Sync : sound.lfoSync[lfo], 0, 1, 1));
    rows.push_back(knob("TEMPO GRID", drawn ? sound.lfo4Grid : sound.lfoGrid[lfo], 0, 14, 1));
    rows.push_back(knob("PHASE RESET", drawn ? sound.lfo4Reset : sound.lfoReset[lfo], 0, 2, 1));
    return rows;
}
