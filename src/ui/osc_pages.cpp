// Rows of the OSC 1-3 pages. The list below the common rows depends on the oscillator's source,
// so changing SOURCE changes the page at once.
#include "ui/parameter_pages.h"
#include "ui/row_tables.h"

#include <vora/floor_mod.h>
#include <vora/synth.h>

#include <cmath>

namespace {

using Osc = vora::HybridOscillator;
using Op = vora::FmOperator;
using Sound = vora::Preset;

constexpr std::array<const char*, 4> waveNames = {"SAW", "PULSE", "TRIANGLE", "SINE"};
constexpr std::array<const char*, 3> voiceModeNames = {"POLY", "MONO", "LEGATO"};
constexpr std::array<const char*, 8> algorithmNames = {"STACK",      "PAIRS",  "FAN",     "ADDITIVE",
                                                       "TWIN STACK", "BRANCH", "CASCADE", "SPLIT BELL"};
// Shown through namedMode, so entry i names the stored value i after truncation and clamping: a
// warpMode of 2.7 shows FOLD, and anything past 3 shows PHASE MOD.
constexpr std::array<const char*, 4> warpModeNames = {"OFF", "BEND", "FOLD", "PHASE MOD"};
constexpr std::array<const char*, 4> windowNames = {"PARABOLIC", "HANN", "TRIANGLE", "TRAPEZOID"};

// Each entry gives label, member, lowest value, highest value and step, in the order addOscKnobs
// hands them to knob. These rows follow SOURCE on every OSC page, OFF included.
constexpr KnobRow<Osc> commonKnobs[] = {
    {"LEVEL", &Osc::level, 0, 1, 0.05f},
    {"SEMITONES", &Osc::tune, -36, 36, 1},
    {"FINE CENTS", &Osc::fine, -100, 100, 5},
};

// addOscKnobs skips the RING MOD entry on OSC 1, so that page gets nine of these rows and OSC 2
// and 3 get all ten.
constexpr KnobRow<Osc> analogKnobs[] = {
    {"PULSE WIDTH", &Osc::width, 0.05f, 0.95f, 0.025f},
    {"UNISON", &Osc::unison, 1, 3, 1},
    {"DETUNE", &Osc::unisonDetune, 0, 40, 2},
    {"PWM", &Osc::pwm, 0, 0.45f, 0.025f},
    {"PHASE", &Osc::phase, 0, 360, 15},
    {"PHASE RANDOM", &Osc::random, 0, 1, 0.05f},
    {"DRIFT", &Osc::drift, 0, 20, 1},
    {"STEREO", &Osc::stereo, 0, 1, 0.05f},
    {"HARD SYNC", &Osc::sync, 0, 1, 0.05f},
    {"RING MOD", &Osc::ring, 0, 1, 0.05f},
};

// These are members of the whole preset, added with addKnobs, so every analog OSC page edits the
// same three values and none is filtered for OSC 1.
constexpr KnobRow<Sound> analogVoiceKnobs[] = {
    {"GLIDE", &Sound::glide, 0, 2, 0.02f},
    {"LFO VIBRATO", &Sound::vibrato, 0, 1, 0.025f},
    {"PITCH BEND RANGE", &Sound::bendRange, 0, 24, 1},
};

constexpr KnobRow<Osc> fmKnobs[] = {
    {"RATIO", &Osc::ratio, 0.25f, 16, 0.25f},
    {"DEPTH", &Osc::depth, 0, 12, 0.25f},
    {"FEEDBACK", &Osc::feedback, 0, 0.9f, 0.05f},
};

// SIX OPERATORS and OPERATOR MODE step by 1 over 0..1 and act as switches. addFm reads an fmSix of
// 0.5 or above as six operators.
constexpr KnobRow<Osc> fmShapeKnobs[] = {
    {"PHASE", &Osc::phase, 0, 360, 15},      {"PHASE RANDOM", &Osc::random, 0, 1, 0.05f},
    {"STEREO", &Osc::stereo, 0, 1, 0.05f},   {"TRIM", &Osc::trim, 0, 2, 0.05f},
    {"SIX OPERATORS", &Osc::fmSix, 0, 1, 1}, {"OPERATOR MODE", &Osc::fmMode, 0, 1, 1},
};

constexpr KnobRow<Op> operatorKnobs[] = {
    {"OP RATIO", &Op::ratio, 0.125f, 32, 0.125f},  {"OP LEVEL", &Op::level, 0, 1, 0.05f},
    {"OP VELOCITY", &Op::velocity, 0, 1, 0.05f},   {"OP FIXED", &Op::fixed, 0, 1, 1},
    {"OP FIXED HZ", &Op::frequency, 1, 16000, 25},
};

// On OSC 1 only DRIFT is left here, since addOscKnobs drops RING MOD there.
constexpr KnobRow<Osc> fmDriftKnobs[] = {
    {"DRIFT", &Osc::drift, 0, 20, 1},
    {"RING MOD", &Osc::ring, 0, 1, 0.05f},
};

constexpr KnobRow<Op> operatorEnvelopeKnobs[] = {
    {"OP ATTACK", &Op::attack, 0, 20, 0.02f},
    {"OP DECAY", &Op::decay, 0, 20, 0.02f},
    {"OP SUSTAIN", &Op::sustain, 0, 1, 0.05f},
    {"OP RELEASE", &Op::release, 0, 20, 0.02f},
};

constexpr KnobRow<Osc> wavetableScanKnobs[] = {
    {"POSITION", &Osc::position, 0, 1, 0.025f},
    {"SCAN", &Osc::scan, 0, 1, 0.025f},
};

constexpr KnobRow<Osc> wavetableKnobs[] = {
    {"PHASE BEND", &Osc::wtBend, -1, 1, 0.05f},
    {"START PHASE", &Osc::phase, 0, 360, 15},
    {"PHASE RANDOM", &Osc::random, 0, 1, 0.05f},
    {"STEREO", &Osc::stereo, 0, 1, 0.05f},
    {"WARP", &Osc::warp, 0, 1, 0.05f},
    {"TRIM", &Osc::trim, 0, 2, 0.05f},
    {"DRIFT", &Osc::drift, 0, 20, 1},
    {"RING MOD", &Osc::ring, 0, 1, 0.05f},
};

constexpr KnobRow<Osc> grainKnobs[] = {
    {"POSITION", &Osc::position, 0, 1, 0.025f},
    {"SIZE (SECONDS)", &Osc::grainSize, 0.01f, 0.25f, 0.01f},
    {"GRAINS PER SEC", &Osc::grainDensity, 1, 40, 1},
    {"SPRAY", &Osc::grainSpray, 0, 1, 0.05f},
    {"SCAN", &Osc::scan, 0, 1, 0.025f},
    {"REVERSE", &Osc::grainReverse, 0, 1, 1},
};

// Kept apart from grainKnobs so the WINDOW row lands between them. The trim here steps by 0.1,
// twice the TRIM step of the FM and wavetable pages.
constexpr KnobRow<Osc> grainVoiceKnobs[] = {
    {"PITCH SPREAD", &Osc::grainPitch, 0, 24, 1},
    {"STEREO", &Osc::stereo, 0, 1, 0.05f},
    {"GRAIN TRIM", &Osc::trim, 0, 2, 0.1f},
};

constexpr KnobRow<Osc> pluckKnobs[] = {
    {"DECAY", &Osc::pluckDecay, 0.05f, 8, 0.1f},
    {"DAMPING", &Osc::pluckDamping, 0, 1, 0.05f},
    // The string needs a pick point off its ends; the sound's legal range is 0.02..0.98.
    {"PICK", &Osc::pluckPick, 0.02f, 0.98f, 0.05f},
    {"BRIGHTNESS", &Osc::pluckBrightness, 0, 1, 0.05f},
};

constexpr KnobRow<Osc> additiveKnobs[] = {
    {"TILT", &Osc::additiveTilt, -1, 1, 0.05f},
    {"ODD / EVEN", &Osc::additiveOdd, 0, 1, 0.05f},
    {"DRIVE", &Osc::additiveDrive, 0, 1, 0.05f},
};

// Also the step of the REGION rows: with REGION END at 0.50, REGION START may rise to at most
// 0.49.
constexpr float grainRegionGap = 0.01f; // the grain region never closes to nothing

// Ring modulation multiplies by the previous oscillator, which OSC 1 does not have.
void addOscKnobs(std::vector<Control>& rows, Osc& osc, int index, std::span<const KnobRow<Osc>> table) {
    // Member pointers are compared directly, so any table holding &Osc::ring loses that row for
    // index 0 and keeps it for every other index.
    for (const KnobRow<Osc>& entry : table)
        if (index > 0 || entry.field != &Osc::ring)
            rows.push_back(knob(entry.label, osc.*entry.field, entry.low, entry.high, entry.step));
}

// A mode kept in a float field (so the engine's ramp treats it like its neighbours), shown by name.
Control namedMode(const char* label, float& field, const std::array<const char*, 4>& names) {
    const auto count = static_cast<int>(names.size());
    // A NaN or infinite value shows as the first name, since casting it to int would be undefined.
    // Finite values are truncated and clamped, so with four names -3 gives 0 and 7 gives 3.
    const auto current = [&field, count] {
        return std::isfinite(field) ? std::clamp(static_cast<int>(field), 0, count - 1) : 0;
    };
    // The text is fixed when the row is built, but each press recomputes the index from the field,
    // so it steps from the live value. Both lambdas hold a reference to the field, which must
    // outlive the Control.
    return Control{label, names[static_cast<std::size_t>(current())], [&field, current, count](int d) {
                       field = static_cast<float>(vora::floorMod(current() + d, count));
                   }};
}

// Row order on an analog page: WAVE, the oscillator's own knobs, then the preset-wide sub level,
// voice mode, and the GLIDE, vibrato and bend knobs.
void addAnalog(std::vector<Control>& rows, Osc& osc, int index, Sound& sound) {
    rows.push_back(choice("WAVE", osc.wave, waveNames));
    addOscKnobs(rows, osc, index, analogKnobs);
    // Sound-wide settings that matter most to analog voices are reachable from their pages.
    rows.push_back(knob("GLOBAL SUB LEVEL", sound.subLevel, 0, 1, 0.05f));
    rows.push_back(choice("VOICE MODE", sound.voiceMode, voiceModeNames));
    addKnobs<Sound>(rows, sound, analogVoiceKnobs);
}

void addFm(std::vector<Control>& rows, Osc& osc, int index) {
    addOscKnobs(rows, osc, index, fmKnobs);
    rows.push_back(choice("ALGORITHM", osc.algorithm, algorithmNames));
    addOscKnobs(rows, osc, index, fmShapeKnobs);
    // Operators 4 and 5 exist only in six-operator mode; a stale selection falls back into range.
    const int lastOperator = osc.fmSix >= 0.5f ? 5 : 3;
    // fmOperator keeps one selection per oscillator outside the preset. The clamp writes back, so
    // a selection of 5 becomes 3 once SIX OPERATORS is off, and it stays 3 when six operators are
    // turned on again.
    int& selected = fmOperator[static_cast<std::size_t>(index)];
    selected = std::clamp(selected, 0, lastOperator);
    rows.push_back(knob("OPERATOR (0-5)", selected, 0, static_cast<float>(lastOperator), 1));
    // The operator rows below hold references to this operator, so after OPERATOR changes they
    // keep editing the old one until the list is built again.
    Op& op = osc.operators[static_cast<std::size_t>(selected)];
    addKnobs<Op>(rows, op, operatorKnobs);
    addOscKnobs(rows, osc, index, fmDriftKnobs);
    addKnobs<Op>(rows, op, operatorEnvelopeKnobs);
}

void addWavetable(std::vector<Control>& rows, Osc& osc, int index) {
    addOscKnobs(rows, osc, index, wavetableScanKnobs);
    rows.push_back(namedMode("WARP MODE", osc.warpMode, warpModeNames));
    addOscKnobs(rows, osc, index, wavetableKnobs);
}

void addGranular(std::vector<Control>& rows, Osc& osc, int index) {
    addOscKnobs(rows, osc, index, grainKnobs);
    rows.push_back(namedMode("WINDOW", osc.grainShape, windowNames));
    addOscKnobs(rows, osc, index, grainVoiceKnobs);
    // Each end bounds the other; the bounds stay inside 0..1 even for a region stored too narrow.
    const float startHigh = std::max(0.0f, osc.grainEnd - grainRegionGap);
    const float endLow = std::min(1.0f, osc.grainStart + grainRegionGap);
    // Worked case: a start of 0.30 and an end of 0.50 give START a range of 0..0.49 and END a
    // range of 0.31..1. The bounds come from the values at build time.
    rows.push_back(knob("REGION START", osc.grainStart, 0, startHigh, grainRegionGap));
    rows.push_back(knob("REGION END", osc.grainEnd, endLow, 1, grainRegionGap));
}

} // namespace

// modTargetText indexes this by the numeric value of OscSource and shows the last name for any
// larger value. Each OSC page's SOURCE row uses these names as its labels.
const std::array<const char*, 7> oscSourceNames = {"OFF",      "ANALOG", "FM",      "WAVETABLE",
                                                   "GRANULAR", "PLUCK",  "ADDITIVE"};

std::vector<Control> oscControls(int index, Sound& sound) {
    Osc& osc = sound.osc[static_cast<std::size_t>(index)];
    std::vector<Control> rows;
    rows.push_back(choice("SOURCE", osc.source, oscSourceNames));
    addOscKnobs(rows, osc, index, commonKnobs);
    switch (osc.source) {
    case vora::OscSource::Analog:
        addAnalog(rows, osc, index, sound);
        break;
    case vora::OscSource::FM:
        addFm(rows, osc, index);
        break;
    case vora::OscSource::Wavetable:
        addWavetable(rows, osc, index);
        break;
    case vora::OscSource::Granular:
        addGranular(rows, osc, index);
        break;
    case vora::OscSource::Pluck:
        addOscKnobs(rows, osc, index, pluckKnobs);
        break;
    case vora::OscSource::Additive:
        addOscKnobs(rows, osc, index, additiveKnobs);
        break;
    // OFF, or any other value, leaves the page at SOURCE plus LEVEL, SEMITONES and FINE CENTS.
    default:
        break;
    }
    return rows;
}
