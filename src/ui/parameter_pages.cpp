// Rows of the EFFECTS, DRAW, MOD, MIX and NOISE pages.
#include "ui/parameter_pages.h"

#include "library/patch_slots.h"
#include "library/sound_browser.h"
#include "library/sound_library.h"
#include "shell/extra_fx.h"
#include "shell/tracks.h"
#include "ui/row_tables.h"

#include <vora/floor_mod.h>
#include <vora/synth.h>

namespace {

using Sound = vora::Preset;
using Envelope = vora::ADSRSettings;

// Positions 0..7 here are the cases of effectMenu's switch, so adding or moving a name must move
// the matching case.
constexpr std::array<const char*, 8> effectNames = {"DELAY", "CHORUS",   "DRIVE",   "REVERB",
                                                    "TAPE",  "BITCRUSH", "TREMOLO", "STEREO"};

// The first four effects belong to the selected track's sound, the rest to the master chain.
constexpr KnobRow<Sound> delayKnobs[] = {
    {"TIME (SECONDS)", &Sound::delayTime, 0.02f, 0.9f, 0.02f},
    {"FEEDBACK", &Sound::delayFeedback, 0, 0.85f, 0.05f},
    {"MIX", &Sound::delayMix, 0, 0.7f, 0.05f},
};
constexpr KnobRow<Sound> chorusKnobs[] = {
    {"MIX", &Sound::chorus, 0, 1, 0.05f},
    {"RATE HZ", &Sound::chorusRate, 0.05f, 5, 0.05f},
    {"DEPTH SECONDS", &Sound::chorusDepth, 0, 0.012f, 0.0005f},
    {"STEREO PHASE", &Sound::chorusWidth, 0, 0.5f, 0.025f},
};
constexpr KnobRow<Sound> driveKnobs[] = {
    {"AMOUNT", &Sound::drive, 0, 1, 0.05f},
    {"BLEND", &Sound::driveBlend, 0, 1, 0.05f},
};
constexpr KnobRow<Sound> reverbKnobs[] = {
    {"MIX", &Sound::reverbMix, 0, 0.65f, 0.05f},
    {"DECAY", &Sound::reverbDecay, 0.1f, 0.92f, 0.025f},
    {"DAMPING", &Sound::reverbDamping, 0, 0.95f, 0.05f},
};
// Bound to the object tape rather than to the preset, as the three ExtraEffects tables below are
// bound to extraFx.
constexpr KnobRow<TapeSettings> tapeKnobs[] = {
    {"MIX", &TapeSettings::mix, 0, 1, 0.05f},         {"SATURATION", &TapeSettings::saturation, 0, 1, 0.05f},
    {"TONE", &TapeSettings::tone, 0, 1, 0.05f},       {"WOW", &TapeSettings::wow, 0, 1, 0.05f},
    {"FLUTTER", &TapeSettings::flutter, 0, 1, 0.05f}, {"HISS", &TapeSettings::hiss, 0, 1, 0.05f},
};
// BITS and HOLD SAMPLES step by whole numbers: 2..16 bits and 1..32 held samples.
constexpr KnobRow<ExtraEffects> crusherKnobs[] = {
    {"MIX", &ExtraEffects::crusher, 0, 1, 0.05f},
    {"BITS", &ExtraEffects::bits, 2, 16, 1},
    {"HOLD SAMPLES", &ExtraEffects::hold, 1, 32, 1},
};
constexpr KnobRow<ExtraEffects> tremoloKnobs[] = {
    {"DEPTH", &ExtraEffects::tremolo, 0, 1, 0.05f},
    {"RATE HZ", &ExtraEffects::speed, 0.1f, 20, 0.1f},
};
constexpr KnobRow<ExtraEffects> stereoKnobs[] = {
    {"WIDTH", &ExtraEffects::width, 0, 2, 0.05f},
};

// The number of points of the drawn LFO that this page uses. drawControls keeps curvePoint in
// 0..15 before it indexes lfo4Points, lfo4Curve and lfo4Step.
constexpr int curvePoints = 16;
// The number of routes in sound.matrix reachable from the MOD page. modControls clamps modRoute
// into 0..15.
constexpr int modRoutes = 16;

constexpr std::array<const char*, 11> modSourceNames = {"OFF",      "LFO 1",     "AMP ENV",  "FILTER ENV",
                                                        "VELOCITY", "MOD WHEEL", "PRESSURE", "LFO 2",
                                                        "LFO 3",    "NOISE ENV", "DRAW LFO"};

// Sized by vora::modTargetCount. The order must follow the numbering oscTarget decodes: eight
// globals, 24 per-oscillator targets in blocks of eight, then 18 in blocks of six.
constexpr std::array<const char*, vora::modTargetCount> modTargetNames = {
    "CUTOFF",           "PITCH",           "PULSE WIDTH",      "LEVEL",
    "FM DEPTH",         "WT POS",          "NOISE LEVEL",      "NOISE TONE",
    "OSC1 PITCH",       "OSC1 WIDTH",      "OSC1 LEVEL",       "OSC1 FM",
    "OSC1 POS",         "OSC1 GRAIN SIZE", "OSC1 DENSITY",     "OSC1 WARP",
    "OSC2 PITCH",       "OSC2 WIDTH",      "OSC2 LEVEL",       "OSC2 FM",
    "OSC2 POS",         "OSC2 GRAIN SIZE", "OSC2 DENSITY",     "OSC2 WARP",
    "OSC3 PITCH",       "OSC3 WIDTH",      "OSC3 LEVEL",       "OSC3 FM",
    "OSC3 POS",         "OSC3 GRAIN SIZE", "OSC3 DENSITY",     "OSC3 WARP",
    "OSC1 PLUCK DECAY", "OSC1 DAMPING",    "OSC1 PICK",        "OSC1 TILT",
    "OSC1 ODD",         "OSC1 STRETCH",    "OSC2 PLUCK DECAY", "OSC2 DAMPING",
    "OSC2 PICK",        "OSC2 TILT",       "OSC2 ODD",         "OSC2 STRETCH",
    "OSC3 PLUCK DECAY", "OSC3 DAMPING",    "OSC3 PICK",        "OSC3 TILT",
    "OSC3 ODD",         "OSC3 STRETCH"};

// Per-oscillator targets: 8..31 in groups of eight (pitch, width, level, FM, position, grain size,
// density, warp), 32..49 in groups of six (pluck decay, damping, pick, tilt, odd, stretch).
constexpr int globalTargets = 8;
constexpr int firstPluckTarget = 32;

struct OscTarget {
    int oscillator;
    int kind; // 0..7 in the first block, 8..13 in the second
};

// Only valid for target >= globalTargets, which both callers check first. Example: 21 gives
// (21-8)/8 = 1 and 13 % 8 = 5, which is OSC2 GRAIN SIZE. 40 gives (40-32)/6 = 1 and 8 + 8 % 6 =
// 10, which is OSC2 PICK.
OscTarget oscTarget(int target) {
    if (target < firstPluckTarget) return {(target - globalTargets) / 8, (target - globalTargets) % 8};
    return {(target - firstPluckTarget) / 6, 8 + (target - firstPluckTarget) % 6};
}

// Pitch and level need any source but OFF, and each other kind needs one specific source or one of
// two. Kinds 11..13 (tilt, odd, stretch) fall to the default and need ADDITIVE.
bool kindFits(int kind, vora::OscSource source) {
    using S = vora::OscSource;
    switch (kind) {
    case 0: // pitch
    case 2: // level
        return source != S::Off;
    case 1:
        return source == S::Analog;
    case 3:
        return source == S::FM;
    case 4:
        return source == S::Wavetable || source == S::Granular;
    case 5:
    case 6:
        return source == S::Granular;
    case 7:
        return source == S::Wavetable;
    case 8:
    case 9:
    case 10:
        return source == S::Pluck;
    default:
        return source == S::Additive;
    }
}

// A stored target outside 0..modTargetCount-1 is clamped before it indexes names or starts a
// search, so a stored -4 shows as CUTOFF.
int shownTarget(vora::ModTarget target) {
    return std::clamp(static_cast<int>(target), 0, vora::modTargetCount - 1);
}

Control modTargetRow(Sound& sound, vora::ModRoute& route) {
    // The value text is taken once from the current target. A press then walks by d until it meets
    // a target that fits the oscillators' sources. Example: from 7 with d = 1 and OSC 1 OFF,
    // targets 8..15 all fail, and the walk stops at 16 (OSC2 PITCH) if OSC 2 has a source.
    return Control{"TARGET", modTargetText(sound, shownTarget(route.target)), [&sound, &route](int d) {
                       // With d = 0 the loop below would never move, and on a target that does not
                       // fit it would never end.
                       if (d == 0) return;
                       // Ends: the global targets always fit.
                       int target = shownTarget(route.target);
                       do target = vora::floorMod(target + d, vora::modTargetCount);
                       while (!modTargetFits(sound, target));
                       route.target = static_cast<vora::ModTarget>(target);
                   }};
}

constexpr KnobRow<Sound> mixKnobs[] = {
    {"MASTER", &Sound::gain, 0, 1, 0.025f},
};

constexpr std::array<const char*, 4> noiseSourceNames = {"WHITE", "PINK", "BROWN", "WAV / MIC"};

constexpr KnobRow<Sound> noiseKnobs[] = {
    {"LEVEL", &Sound::noiseLevel, 0, 1, 0.05f},
    {"TONE HZ", &Sound::noiseTone, 20, 20000, 100},
    {"SPEED", &Sound::noiseSpeed, 0.25f, 4, 0.05f},
    {"START POSITION", &Sound::noisePosition, 0, 1, 0.025f},
    {"RANDOM START", &Sound::noiseRandom, 0, 1, 0.05f},
    {"KEY TRACK", &Sound::noiseKeytrack, 0, 1, 0.05f},
};
constexpr KnobRow<Envelope> noiseEnvelopeKnobs[] = {
    {"ATTACK", &Envelope::attack, 0.001f, 5, 0.025f},
    {"DECAY", &Envelope::decay, 0.001f, 5, 0.025f},
    {"SUSTAIN", &Envelope::sustain, 0, 1, 0.05f},
    {"RELEASE", &Envelope::release, 0.001f, 5, 0.025f},
};

} // namespace

// Only the first four pages touch editorPatch(). TAPE and the last three pages edit the global
// tape and extraFx objects, and an effectPage outside 0..7 leaves just the EFFECT row.
std::vector<Control> effectMenu() {
    std::vector<Control> rows;
    rows.push_back(choice("EFFECT", effectPage, effectNames));
    Sound& sound = editorPatch();
    switch (effectPage) {
    case 0:
        addKnobs<Sound>(rows, sound, delayKnobs);
        break;
    case 1:
        addKnobs<Sound>(rows, sound, chorusKnobs);
        break;
    case 2:
        addKnobs<Sound>(rows, sound, driveKnobs);
        break;
    case 3:
        addKnobs<Sound>(rows, sound, reverbKnobs);
        break;
    case 4:
        addKnobs<TapeSettings>(rows, tape, tapeKnobs);
        break;
    case 5:
        addKnobs<ExtraEffects>(rows, extraFx, crusherKnobs);
        break;
    case 6:
        addKnobs<ExtraEffects>(rows, extraFx, tremoloKnobs);
        break;
    case 7:
        addKnobs<ExtraEffects>(rows, extraFx, stereoKnobs);
        break;
    default:
        break;
    }
    return rows;
}

// The clamp writes back into curvePoint, so an out-of-range selection is corrected for good. The
// VALUE, CURVATURE and STEP rows bind to the point chosen at build time, and STEP is a 0/1 switch.
std::vector<Control> drawControls(Sound& sound) {
    curvePoint = std::clamp(curvePoint, 0, curvePoints - 1);
    const auto point = static_cast<std::size_t>(curvePoint);
    std::vector<Control> rows;
    rows.push_back(knob("POINT", curvePoint, 0, curvePoints - 1, 1));
    rows.push_back(knob("VALUE", sound.lfo4Points[point], -1, 1, 0.0625f));
    rows.push_back(knob("CURVATURE", sound.lfo4Curve[point], -1, 1, 0.0625f));
    rows.push_back(knob("STEP", sound.lfo4Step[point], 0, 1, 1));
    return rows;
}

// As in drawControls, modRoute is clamped and written back, then SOURCE, TARGET and DEPTH bind to
// that route. TARGET uses modTargetRow, so it only stops on targets that fit.
std::vector<Control> modControls(Sound& sound) {
    modRoute = std::clamp(modRoute, 0, modRoutes - 1);
    vora::ModRoute& route = sound.matrix[static_cast<std::size_t>(modRoute)];
    std::vector<Control> rows;
    rows.push_back(knob("ROUTE (0-15)", modRoute, 0, modRoutes - 1, 1));
    rows.push_back(choice("SOURCE", route.source, modSourceNames));
    rows.push_back(modTargetRow(sound, route));
    rows.push_back(knob("DEPTH", route.depth, -1, 1, 0.05f));
    return rows;
}

// One LEVEL row per entry of sound.osc, numbered from 1, each editing the same level field as its
// OSC page's LEVEL row. MASTER follows.
std::vector<Control> mixControls(Sound& sound) {
    std::vector<Control> rows;
    for (std::size_t k = 0; k < sound.osc.size(); ++k)
        rows.push_back(knob("OSC " + std::to_string(k + 1) + " LEVEL", sound.osc[k].level, 0, 1, 0.05f));
    addKnobs<Sound>(rows, sound, mixKnobs);
    return rows;
}

std::vector<Control> noiseControls(Sound& sound) {
    std::vector<Control> rows;
    rows.push_back(choice("SOURCE", sound.noiseColor, noiseSourceNames));
    addKnobs<Sound>(rows, sound, noiseKnobs);
    addKnobs<Envelope>(rows, sound.noiseEnvelope, noiseEnvelopeKnobs);
    return rows;
}

// USER SLOT shows presetSlot one-based, and each press wraps it over userSoundSlots. CATEGORY and
// SOUND hand their steps to the sound library functions.
std::vector<Control> presetControls() {
    std::vector<Control> rows;
    rows.push_back(Control{"CATEGORY", soundCategories[static_cast<std::size_t>(soundCategory)].name,
                           [](int d) { stepSoundCategory(d); }});
    rows.push_back(Control{"SOUND (A LOAD)", soundName(), [](int d) { stepSound(d); }});
    rows.push_back(Control{"USER SLOT", std::to_string(presetSlot + 1),
                           [](int d) { presetSlot = vora::floorMod(presetSlot + d, userSoundSlots); }});
    return rows;
}

// Out-of-range numbers never fit and the eight global targets always do, which is what lets
// modTargetRow's search end. The rest depend on their oscillator's current source.
bool modTargetFits(const Sound& sound, int target) {
    if (target < 0 || target >= vora::modTargetCount) return false;
    if (target < globalTargets) return true;
    const OscTarget which = oscTarget(target);
    return kindFits(which.kind, sound.osc[static_cast<std::size_t>(which.oscillator)].source);
}

// The target is clamped rather than rejected, and a source value beyond the names shows as the
// last one. Example: target 19 with OSC 2 set to FM reads OSC2 FM / FM.
std::string modTargetText(const Sound& sound, int target) {
    target = std::clamp(target, 0, vora::modTargetCount - 1);
    std::string text = modTargetNames[static_cast<std::size_t>(target)];
    if (target < globalTargets) return text;
    const auto source =
        static_cast<unsigned>(sound.osc[static_cast<std::size_t>(oscTarget(target).oscillator)].source);
    return text + " / " + oscSourceNames[std::min<std::size_t>(source, oscSourceNames.size() - 1)];
}
