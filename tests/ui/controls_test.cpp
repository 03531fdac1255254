// The parameter rows: their steps, limits and wrap-arounds, the rows each page and oscillator
// source offers, and what a step hands to the engines.
#include "editor_fixture.h"

#include "shell/app.h"
#include "shell/extra_fx.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"
#include "ui/controls.h"
#include "ui/parameter_pages.h"

#include <vora/preset.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>

namespace {

using vora::OscSource;

// The fixture adds nothing here. Tests set page, patch and the selections, then read rows through
// labels, control, editControls and adjust.
class ControlsTest : public EditorFixture {};

// A knob's bounds and step, one press direction, the text shown before the press, and the value
// expected after it.
struct KnobCase {
    const char* name;
    float start;
    float low, high, step;
    int dir;
    const char* shown; // text before the step
    float after;
};

// Rows show their value with three significant digits, so 18000 reads "1.8e+04". A step clamps
// into the bounds: 17950 + 100 stops at 18000, a stored 25 stepped down lands on the top of 1, and
// NaN goes to the bottom even when stepped up.
TEST(ControlsKnob, StepsClampAndShowThreeDigits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const KnobCase cases[] = {
        {"cutoff stops at its top", 17950, 40, 18000, 100, 1, "1.8e+04", 18000},
        {"top shown as exponent", 18000, 40, 18000, 100, 1, "1.8e+04", 18000},
        {"small value", 0.025f, 0, 1, 0.025f, -1, "0.025", 0},
        {"stops at its bottom", 0.02f, 0, 1, 0.05f, -1, "0.02", 0},
        {"negative", -36, -36, 36, 1, 1, "-36", -35},
        {"out of range is shown, then snaps in", 25, 0, 1, 0.05f, -1, "25", 1},
        {"not a number snaps to the bottom", nan, 0, 1, 0.05f, 1, "nan", 0},
    };
    for (const KnobCase& c : cases) {
        SCOPED_TRACE(c.name);
        float value = c.start;
        // The knob keeps hold of value, so change writes straight into the caller's float.
        Control row = knob("X", value, c.low, c.high, c.step);
        EXPECT_EQ(row.value, c.shown);
        row.change(c.dir);
        EXPECT_FLOAT_EQ(value, c.after);
    }
}

// Steps snap to the grid low + n·step, so presses up and then down return the exact starting
// value. With low 1 and step 25, 1 goes to 26 and then 51. A value of 440 lies between lines, so
// up gives 451 (1 + 18·25) and down gives 426 (1 + 17·25). A value outside the range only moves
// when pressed back in, and then lands on the bound.
TEST(ControlsKnob, StepsLandOnTheGridSoUpThenDownComesBackExactly) {
    struct Case {
        const char* name;
        float start, low, high, step;
        std::vector<int> presses;
        float after; // exactly
    };
    const Case cases[] = {
        {"PWM eight up, eight down",
         0,
         0,
         0.45f,
         0.025f,
         {1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1},
         0},
        {"GLOBAL SUB LEVEL", 0, 0, 1, 0.05f, {1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1}, 0},
        {"seven tenths of a level", 0.25f, 0, 1, 0.05f, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.7f},
        {"the grid counts from the lower bound", 1, 1, 16000, 25, {1, 1}, 51},
        {"between two lines up", 440, 1, 16000, 25, {1}, 451},
        {"between two lines down", 440, 1, 16000, 25, {-1}, 426},
        {"above the range, pointing further out", 8, 0, 5, 0.05f, {1, 1}, 8},
        {"above the range, pointing back in", 8, 0, 5, 0.05f, {-1}, 5},
        {"below the range, pointing further out", -3, 0, 5, 0.05f, {-1}, -3},
        {"below the range, pointing back in", -3, 0, 5, 0.05f, {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float value = c.start;
        // A fresh knob is built for each press, the same way the editor rebuilds its rows.
        for (int d : c.presses) knob("X", value, c.low, c.high, c.step).change(d);
        EXPECT_EQ(value, c.after);
        // The shown text must equal the exact expected value printed with %.3g, so no float
        // residue shows on screen.
        EXPECT_EQ(knob("X", value, c.low, c.high, c.step).value, [&] {
            char text[32];
            std::snprintf(text, sizeof text, "%.3g", static_cast<double>(c.after));
            return std::string(text);
        }());
    }
}

TEST(ControlsKnob, IntegerTargetsTruncateAfterClamping) {
    unsigned grid = 14;
    // On an unsigned target, 14 + 1 clamps back to 14. The stored four billion shows as "4e+09",
    // and a step down clamps it to the top of 1 instead of wrapping.
    knob("TEMPO GRID", grid, 0, 14, 1).change(1);
    EXPECT_EQ(grid, 14u);
    unsigned huge = 4000000000u; // a damaged stored value
    Control row = knob("STEP", huge, 0, 1, 1);
    EXPECT_EQ(row.value, "4e+09");
    row.change(-1);
    EXPECT_EQ(huge, 1u);
    int op = 3;
    knob("OPERATOR", op, 0, 5, 1).change(-1);
    EXPECT_EQ(op, 2);
}

// A choice row wraps: Left on POLY gives LEGATO, and Right on LEGATO gives POLY. A stored index
// past the names, 9 or -1, shows the last name, and any step brings it into 0..2.
TEST(ControlsChoice, WrapsBothWaysAndShowsTheLastNameBeyondItsNames) {
    constexpr std::array<const char*, 3> names = {"POLY", "MONO", "LEGATO"};
    vora::VoiceMode mode = vora::VoiceMode::Poly;
    Control row = choice("VOICE MODE", mode, names);
    EXPECT_EQ(row.value, "POLY");
    row.change(-1);
    EXPECT_EQ(mode, vora::VoiceMode::Legato);
    choice("VOICE MODE", mode, names).change(1);
    EXPECT_EQ(mode, vora::VoiceMode::Poly);

    unsigned stored = 9;
    Control past = choice("FILTER", stored, names);
    EXPECT_EQ(past.value, "LEGATO");
    past.change(1);
    EXPECT_LT(stored, 3u);
    int negative = -1;
    EXPECT_EQ(choice("X", negative, names).value, "LEGATO");
    choice("X", negative, names).change(-1);
    EXPECT_GE(negative, 0);
    EXPECT_LT(negative, 3);
}

TEST_F(ControlsTest, RingModulationNeedsAPreviousOscillator) {
    // Page index equals oscillator index here. RING MOD must be absent on OSC 1 and appear once on
    // OSC 2 and OSC 3, whatever the source.
    for (OscSource source : {OscSource::Analog, OscSource::FM, OscSource::Wavetable}) {
        for (int osc = 0; osc < 3; ++osc) {
            SCOPED_TRACE(testing::Message() << "source " << static_cast<unsigned>(source) << " osc " << osc);
            patch.osc[static_cast<std::size_t>(osc)].source = source;
            page = osc;
            const auto list = labels();
            EXPECT_EQ(std::count(list.begin(), list.end(), "RING MOD"), osc == 0 ? 0 : 1);
        }
    }
}

TEST_F(ControlsTest, SourceDecidesTheRowsBelowTheCommonOnes) {
    struct Case {
        OscSource source;
        std::size_t rows;
        const char* last;
    };
    // OSC 2, so that every source's full list shows (RING MOD included).
    const Case cases[] = {
        {OscSource::Off, 4, "FINE CENTS"},       {OscSource::Analog, 20, "PITCH BEND RANGE"},
        {OscSource::FM, 26, "OP RELEASE"},       {OscSource::Wavetable, 15, "RING MOD"},
        {OscSource::Granular, 16, "REGION END"}, {OscSource::Pluck, 8, "BRIGHTNESS"},
        {OscSource::Additive, 7, "DRIVE"},
    };
    // Page 1 is OSC 2. SOURCE is always the first row, and the row count and last label depend on
    // the source.
    page = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.source));
        patch.osc[1].source = c.source;
        const auto list = labels();
        ASSERT_EQ(list.size(), c.rows);
        EXPECT_EQ(list.front(), "SOURCE");
        EXPECT_EQ(list.back(), c.last);
        // The sound-wide rows ride along on analog oscillators only.
        EXPECT_EQ(std::count(list.begin(), list.end(), "GLOBAL SUB LEVEL"),
                  c.source == OscSource::Analog ? 1 : 0);
    }
}

// Everything a row can step, so a sweep can tell when a row stopped moving.
struct EditState {
    vora::Preset sound;
    TapeSettings tape;
    ExtraEffects extra;
    // The selection indices in the order editState fills them. The eighth slot is always 0.
    std::array<int, 8> selections;

    // The sound uses Preset's own equality. The tape and extra-effect settings are compared byte
    // for byte.
    bool operator==(const EditState& other) const {
        return sound == other.sound && std::memcmp(&tape, &other.tape, sizeof tape) == 0 &&
               std::memcmp(&extra, &other.extra, sizeof extra) == 0 && selections == other.selections;
    }
};

// The selection indices are captured alongside the values, so a row that steps a selection instead
// of a value still counts as moving.
EditState editState() {
    return {editorPatch(),
            tape,
            extraFx,
            {selectedLfo, fmOperator[0], fmOperator[1], fmOperator[2], curvePoint, modRoute, effectPage, 0}};
}

// The limits a sound file may carry for the master effects (the sound itself has `sanitize`).
bool masterEffectsLegal() {
    const auto in = [](float v, float low, float high) { return v >= low && v <= high; };
    // The bounds are inclusive. Most values lie in 0..1, while bits take 2..16, hold 1..32, speed
    // 0.1..20 and width 0..2.
    return in(tape.mix, 0, 1) && in(tape.saturation, 0, 1) && in(tape.tone, 0, 1) && in(tape.wow, 0, 1) &&
           in(tape.flutter, 0, 1) && in(tape.hiss, 0, 1) && in(extraFx.crusher, 0, 1) &&
           in(extraFx.bits, 2, 16) && in(extraFx.hold, 1, 32) && in(extraFx.tremolo, 0, 1) &&
           in(extraFx.speed, 0.1f, 20) && in(extraFx.width, 0, 2);
}

// One page setting to sweep: the page, and the sub-selection or source it shows.
struct Sweep {
    int page;
    int source = -1; // oscillator source of the page's oscillator, OSC pages only
    // Which effect the effects page shows, put into effectPage.
    int effect = 0;
    // Which LFO page 6 shows, put into selectedLfo.
    int lfo = 0;
    // Turns on fmSix and selects operator 5, so the sweep reaches the sixth operator's rows.
    bool sixOperators = false;
};

// Seven sources on each of the three oscillator pages make 21 sweeps. One six-operator sweep on
// OSC 2, eight effects, four LFOs and five plain pages bring the total to 39.
std::vector<Sweep> sweeps() {
    std::vector<Sweep> list;
    for (int osc = 0; osc < 3; ++osc)
        for (int source = 0; source < 7; ++source) list.push_back({osc, source});
    list.push_back({1, 2, 0, 0, true});
    for (int effect = 0; effect < 8; ++effect) list.push_back({effectsPage, -1, effect});
    for (int lfo = 0; lfo < 4; ++lfo) list.push_back({6, -1, 0, lfo});
    for (int p : {4, drawPage, modPage, mixPage, noisePage}) list.push_back({p});
    return list;
}

// The sound as start-up leaves it, with the page showing the sweep's selection.
void prepare(const Sweep& s) {
    // Every row and direction starts again from this same state, so presses never carry over from
    // one sweep or row to the next.
    patch = vora::Preset{};
    patch.hybrid = true;
    patch.osc[0].level = 0.6f;
    tape = TapeSettings{};
    extraFx = ExtraEffects{};
    fmOperator = {};
    curvePoint = modRoute = 0;
    page = s.page;
    effectPage = s.effect;
    selectedLfo = s.lfo;
    // Only oscillator sweeps touch an oscillator, and for them the page number doubles as the
    // oscillator index 0..2.
    if (s.source >= 0) {
        vora::HybridOscillator& osc = patch.osc[static_cast<std::size_t>(s.page)];
        osc.source = static_cast<OscSource>(s.source);
        osc.fmSix = s.sixOperators ? 1.0f : 0.0f;
        if (s.sixOperators) fmOperator[static_cast<std::size_t>(s.page)] = 5;
    }
}

// Holding Left or Right on any row of any page keeps every value inside the range the engine and
// the sound files accept, and every row stays readable on screen at its extremes.
TEST_F(ControlsTest, NoRowCanLeaveTheLegalRangeOrTheScreen) {
    // For each row and each direction, the row is pressed until the state stops changing or
    // returns to its start (a choice that wrapped all the way round), with at most 1000 presses.
    // The sound, the master chain and the shown text are then checked.
    for (const Sweep& s : sweeps()) {
        prepare(s);
        // The row count is taken once per sweep. Pressing a row such as SOURCE can change the
        // list, hence the recheck on every press.
        const std::size_t count = editControls().size();
        for (std::size_t k = 0; k < count; ++k) {
            for (int dir : {1, -1}) {
                prepare(s);
                const std::string label = editControls()[k].label;
                SCOPED_TRACE(testing::Message()
                             << "page " << s.page << " source " << s.source << " effect " << s.effect
                             << " lfo " << s.lfo << " row " << label << " dir " << dir);
                // A label of at most 18 characters still fits inside the 19-column pad.
                EXPECT_LE(label.size(), 18u);
                const EditState start = editState();
                EditState previous = start;
                for (int step = 0; step < 1000; ++step) {
                    std::vector<Control> rows = editControls();
                    ASSERT_LT(k, rows.size());
                    rows[k].change(dir);
                    const EditState now = editState();
                    if (now == previous || now == start) break;
                    previous = now;
                }
                // sanitize returning the sound unchanged means every field lies within its legal
                // range.
                EXPECT_TRUE(vora::sanitize(editorPatch()) == editorPatch());
                EXPECT_TRUE(masterEffectsLegal());
                // Labels pad to 19 columns; large text holds 38, the MOD page's small text 76.
                const std::size_t width = page == modPage ? 76 : 38;
                // For example, a 20-character value on large text needs 19 + 20 = 39 columns, one
                // more than the 38 available.
                for (const Control& c : editControls())
                    EXPECT_LE(19 + c.value.size(), width) << c.label << " " << c.value;
            }
        }
    }
}

// Where a row keeps its value in the sound, found by stepping the row and seeing which word of the
// record changed: a row added later is measured without being named here.
struct SoundField {
    // The byte offset of the field inside Preset, rounded down to a 4-byte word.
    std::size_t offset;
    bool isFloat; // else unsigned
};

using SoundBytes = std::array<unsigned char, sizeof(vora::Preset)>;

// Copies the raw bytes of the whole Preset, so two sounds can be compared word by word.
SoundBytes soundBytes(const vora::Preset& sound) {
    SoundBytes bytes;
    std::memcpy(bytes.data(), &sound, bytes.size());
    return bytes;
}

// Reads the 4 bytes at the offset either as a float or as an unsigned converted to float, using
// memcpy so the record is never accessed through another type.
float fieldValue(const vora::Preset& sound, const SoundField& field) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(&sound) + field.offset;
    if (field.isFloat) {
        float value = 0;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    unsigned value = 0;
    std::memcpy(&value, at, sizeof value);
    return static_cast<float>(value);
}

void setField(vora::Preset& sound, const SoundField& field, float value) {
    unsigned char* at = reinterpret_cast<unsigned char*>(&sound) + field.offset;
    if (field.isFloat) {
        std::memcpy(at, &value, sizeof value);
        return;
    }
    // An unsigned field gets 0 for zero or negative values and truncates positive ones, so -1e9
    // writes 0 and 2.7 writes 2.
    const unsigned whole = value > 0 ? static_cast<unsigned>(value) : 0;
    std::memcpy(at, &whole, sizeof whole);
}

// The same %.3g format the rows use, so a decoded value can be compared with a row's text.
std::string shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// True only when strtod consumes the whole text. An empty string and a name such as "LEGATO" are
// rejected.
bool isNumber(const std::string& text) {
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// The field that row k of the prepared page steps, when it is a number in the sound.
std::optional<SoundField> boundField(const Sweep& s, std::size_t k) {
    // Up is tried first, then down, because a row already at one end changes nothing in that
    // direction.
    for (int dir : {1, -1}) {
        prepare(s);
        const std::string textBefore = editControls()[k].value;
        if (!isNumber(textBefore)) return std::nullopt; // a choice: it wraps, it has no range
        const SoundBytes before = soundBytes(editorPatch());
        editControls()[k].change(dir);
        const SoundBytes after = soundBytes(editorPatch());
        // The first changed byte is found from the front, and the last changed byte from the back.
        const auto first = std::mismatch(before.begin(), before.end(), after.begin());
        // Nothing changed this way, so the other direction is tried.
        if (first.first == before.end()) continue;
        const auto last = std::mismatch(before.rbegin(), before.rend(), after.rbegin());
        // A first change at byte 41, for example, gives the field offset 40.
        const auto offset = static_cast<std::size_t>(first.first - before.begin()) & ~std::size_t{3};
        // end is one past the last changed byte, so a single field's change keeps it within offset
        // + 4.
        const auto end = static_cast<std::size_t>(before.rend() - last.first);
        EXPECT_LE(end, offset + 4) << "one press changed more than one field";
        // The shown text tells a float from an unsigned: their bits read the other way show
        // something else (the value changed, so at least one of the two is not zero).
        const std::string textAfter = editControls()[k].value;
        // A reading fits only when both the before and after values, formatted like the row, match
        // the row's own text.
        const auto readsAs = [&](bool isFloat) {
            const SoundField field{offset, isFloat};
            vora::Preset sound;
            std::memcpy(&sound, before.data(), before.size());
            const bool beforeFits = shown(fieldValue(sound, field)) == textBefore;
            std::memcpy(&sound, after.data(), after.size());
            return beforeFits && shown(fieldValue(sound, field)) == textAfter;
        };
        const bool isFloat = readsAs(true);
        // Exactly one of the two readings may fit, or the field's type stays undecided.
        EXPECT_NE(isFloat, readsAs(false)) << "field type unclear at offset " << offset;
        return SoundField{offset, isFloat};
    }
    return std::nullopt; // the row edits no part of the sound
}

// Where holding the row's press leaves its field.
float rowEnd(const Sweep& s, std::size_t k, const SoundField& field, int dir) {
    // Each measurement starts fresh. The loop stops at the first press that changes no byte, and
    // the field's value there is the row's end in that direction.
    prepare(s);
    for (int press = 0; press < 2000; ++press) {
        const SoundBytes before = soundBytes(editorPatch());
        editControls()[k].change(dir);
        if (soundBytes(editorPatch()) == before) break;
    }
    return fieldValue(editorPatch(), field);
}

// The field's limit at one end as `sanitize` has it: what an out-of-range value is clamped to.
float soundLimit(const Sweep& s, const SoundField& field, int dir) {
    prepare(s);
    vora::Preset sound = editorPatch();
    // Out-of-range values are written and sanitize clamps them back. For an unsigned field,
    // setField turns -1e9 into 0.
    setField(sound, field, dir > 0 ? 1e9f : -1e9f);
    return fieldValue(vora::sanitize(sound), field);
}

std::string rowName(const Sweep& s, const std::vector<Control>& rows, std::size_t k) {
    // For example, "FILTER / CUTOFF HZ". Oscillator sweeps are named by their source instead of
    // the page, as in "OSC PLUCK / DECAY".
    std::string name = pages[static_cast<std::size_t>(s.page)];
    if (s.source >= 0) name = std::string("OSC ") + oscSourceNames[static_cast<std::size_t>(s.source)];
    // The first row chooses what the rest edit.
    if (s.page == effectsPage || s.page == 6) name += " " + rows.front().value;
    return name + " / " + rows[k].label;
}

// A sound may hold more than some rows offer (a 20 s release where the row steps 0..5 s, from a
// file or another program's sound). This lists those rows, and every press on such a value either
// leaves it alone or brings it into the row's range: never further out, never a jump the other way.
TEST_F(ControlsTest, RowsNarrowerThanTheSoundsLimitsNeverPushAValueFurtherOut) {
    struct Narrower {
        float rowLow, rowHigh;     // what the row steps within
        float soundLow, soundHigh; // what sanitize lets the sound hold
    };
    // Formats the limits with %g, giving text such as "row 40..18000, sound 20..20000".
    const auto line = [](const std::string& row, const Narrower& n) {
        char text[160];
        std::snprintf(text, sizeof text, "%s: row %g..%g, sound %g..%g", row.c_str(),
                      static_cast<double>(n.rowLow), static_cast<double>(n.rowHigh),
                      static_cast<double>(n.soundLow), static_cast<double>(n.soundHigh));
        return std::string(text);
    };
    // The map sorts the lines by row name, and this list must follow that same order.
    const std::vector<std::string> expected = {
        "FILTER / AMP ATTACK: row 0..5, sound 0..20",
        "FILTER / AMP DECAY: row 0..5, sound 0..20",
        "FILTER / AMP RELEASE: row 0..5, sound 0..20",
        "FILTER / CUTOFF HZ: row 40..18000, sound 20..20000",
        "FILTER / FILTER ATTACK: row 0..5, sound 0..20",
        "FILTER / FILTER DECAY: row 0..5, sound 0..20",
        "FILTER / FILTER RELEASE: row 0..5, sound 0..20",
        "FILTER / RESONANCE: row 0..0.95, sound 0..1",
        "NOISE / ATTACK: row 0.001..5, sound 0..20",
        "NOISE / DECAY: row 0.001..5, sound 0..20",
        "NOISE / RELEASE: row 0.001..5, sound 0..20",
        "OSC ANALOG / LFO VIBRATO: row 0..1, sound 0..2",
        "OSC PLUCK / DECAY: row 0.05..8, sound 0.05..12",
    };
    const auto inside = [](float value, float low, float high) {
        // The slack scales with the value, so at 18000 it is 0.018. This absorbs float rounding at
        // the bounds without hiding a real gap.
        const float slack = 1e-6f * std::max(1.0f, std::fabs(value));
        return value >= low - slack && value <= high + slack;
    };
    std::map<std::string, std::string> found; // sorted by row, one line per row however many pages show it
    int measured = 0;
    for (const Sweep& s : sweeps()) {
        prepare(s);
        const std::size_t count = editControls().size();
        for (std::size_t k = 0; k < count; ++k) {
            prepare(s);
            const std::string name = rowName(s, editControls(), k);
            SCOPED_TRACE(name);
            // Choices and rows that change no part of the sound are skipped.
            const std::optional<SoundField> field = boundField(s, k);
            if (!field) continue;
            ++measured;
            // The row's ends come from holding each way, and the sound's ends from the sanitize
            // clamp.
            const Narrower limits{rowEnd(s, k, *field, -1), rowEnd(s, k, *field, 1),
                                  soundLimit(s, *field, -1), soundLimit(s, *field, 1)};
            // An end counts as narrower when the sound's limit at that end falls outside the row's
            // range.
            const bool lowNarrower = !inside(limits.soundLow, limits.rowLow, limits.rowHigh);
            const bool highNarrower = !inside(limits.soundHigh, limits.rowLow, limits.rowHigh);
            if (!lowNarrower && !highNarrower) continue;
            found[name] = line(name, limits);
            // A value at the sound's limit beyond the row's end, pressed further out, then back.
            for (int dir : {-1, 1}) {
                if (!(dir < 0 ? lowNarrower : highNarrower)) continue;
                prepare(s);
                // The field is written straight into the editor's sound, putting it at the sound's
                // limit beyond the row's end.
                setField(editorPatch(), *field, dir < 0 ? limits.soundLow : limits.soundHigh);
                const SoundBytes atLimit = soundBytes(editorPatch());
                editControls()[k].change(dir);
                EXPECT_TRUE(soundBytes(editorPatch()) == atLimit) << "moved further out, dir " << dir;
                // The press back in must land inside the row's range: a release of 20 stepped down
                // should end at or below 5.
                editControls()[k].change(-dir);
                const float back = fieldValue(editorPatch(), *field);
                EXPECT_TRUE(inside(back, limits.rowLow, limits.rowHigh))
                    << "dir " << -dir << " gave " << back;
            }
        }
    }
    // Requiring more than 100 measured rows keeps the list check from passing when the sweep found
    // nothing.
    EXPECT_GT(measured, 100); // the sweep reached the sound's rows at all
    std::vector<std::string> list;
    for (const auto& entry : found) list.push_back(entry.second);
    EXPECT_EQ(list, expected);
}

// With six operators the selection spans 0..5, and OP RATIO reads operator 5's ratio.
TEST_F(ControlsTest, OperatorSelectionFollowsTheOperatorCount) {
    page = 0;
    patch.osc[0].source = OscSource::FM;
    patch.osc[0].fmSix = 1;
    fmOperator[0] = 5;
    EXPECT_EQ(control("OPERATOR (0-5)").value, "5");
    patch.osc[0].operators[5].ratio = 7;
    EXPECT_EQ(control("OP RATIO").value, "7");
    patch.osc[0].fmSix = 0;
    // Without six operators, the selection is clamped to 3 when the row is built and written back
    // to fmOperator. A step up from 3 then stays at 3.
    EXPECT_EQ(control("OPERATOR (0-5)").value, "3");
    EXPECT_EQ(fmOperator[0], 3);
    control("OPERATOR (0-5)").change(1);
    EXPECT_EQ(fmOperator[0], 3);
}

TEST_F(ControlsTest, GrainRegionEndsBoundEachOther) {
    page = 0;
    vora::HybridOscillator& osc = patch.osc[0];
    osc.source = OscSource::Granular;
    osc.grainStart = 0.3f;
    osc.grainEnd = 0.5f;
    // Pushing the start up stops 0.01 below the end at 0.49. Pushing the end down then stops 0.01
    // above the new start at 0.5.
    for (int k = 0; k < 100; ++k) control("REGION START").change(1);
    EXPECT_NEAR(osc.grainStart, 0.49f, 1e-5f);
    for (int k = 0; k < 100; ++k) control("REGION END").change(-1);
    EXPECT_NEAR(osc.grainEnd, 0.5f, 1e-5f);
    EXPECT_LT(osc.grainStart, osc.grainEnd);
    // A region stored narrower than the gap keeps both ends within 0..1.
    osc.grainStart = 0.995f;
    osc.grainEnd = 0.996f;
    control("REGION END").change(1);
    EXPECT_LE(osc.grainEnd, 1.0f);
    osc.grainStart = 0;
    osc.grainEnd = 0.005f;
    control("REGION START").change(1);
    EXPECT_GE(osc.grainStart, 0.0f);
}

TEST_F(ControlsTest, ModTargetSkipsTargetsTheOscillatorsCannotUse) {
    struct Case {
        const char* name;
        std::array<OscSource, 3> sources;
        vora::ModTarget from;
        int dir;
        const char* shown;
    };
    // The cases use route 3. Targets belonging to an oscillator whose source cannot use them are
    // skipped in both directions, and the list wraps between CUTOFF and NOISE TONE.
    const Case cases[] = {
        {"OSC1 off skips its targets",
         {OscSource::Off, OscSource::Analog, OscSource::Off},
         vora::ModTarget::NoiseTone,
         1,
         "OSC2 PITCH / ANALOG"},
        {"all off wraps to the first",
         {OscSource::Off, OscSource::Off, OscSource::Off},
         vora::ModTarget::NoiseTone,
         1,
         "CUTOFF"},
        {"left from the first wraps",
         {OscSource::Off, OscSource::Off, OscSource::Off},
         vora::ModTarget::Cutoff,
         -1,
         "NOISE TONE"},
        {"left reaches the last fitting",
         {OscSource::Off, OscSource::Off, OscSource::Additive},
         vora::ModTarget::Cutoff,
         -1,
         "OSC3 STRETCH / ADDITIVE"},
        {"granular skips FM",
         {OscSource::Granular, OscSource::Off, OscSource::Off},
         vora::ModTarget::ALevel,
         1,
         "OSC1 POS / GRANULAR"},
        {"wavetable skips grain targets",
         {OscSource::Wavetable, OscSource::Off, OscSource::Off},
         vora::ModTarget::APosition,
         1,
         "OSC1 WARP / WAVETABLE"},
        {"pluck targets",
         {OscSource::Pluck, OscSource::Off, OscSource::Off},
         vora::ModTarget::AWarp,
         1,
         "OSC1 PLUCK DECAY / PLUCK"},
    };
    page = modPage;
    modRoute = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t k = 0; k < 3; ++k) patch.osc[k].source = c.sources[k];
        patch.matrix[3].target = c.from;
        // control builds the row again each time, so the read after the step shows the stored
        // target.
        control("TARGET").change(c.dir);
        EXPECT_EQ(control("TARGET").value, c.shown);
    }
}

TEST_F(ControlsTest, SampleRowsSwitchAndLimitTheLayer) {
    page = samplePage;
    // Row 0 switches the layer on and off, and row 1's level stops at 0.8 and at 0.
    EXPECT_EQ(controlRows(), 6);
    row = 0;
    adjust(1);
    EXPECT_TRUE(sampleEnabled);
    adjust(-1);
    EXPECT_FALSE(sampleEnabled);
    row = 1;
    for (int k = 0; k < 20; ++k) adjust(1);
    EXPECT_FLOAT_EQ(sampleLevel, 0.8f);
    for (int k = 0; k < 20; ++k) adjust(-1);
    EXPECT_FLOAT_EQ(sampleLevel, 0.0f);
    row = 2;
    // A step on row 2 leaves the switch and the level as they were.
    adjust(1);
    EXPECT_FALSE(sampleEnabled);
    EXPECT_FLOAT_EQ(sampleLevel, 0.0f);
}

TEST_F(ControlsTest, AStepReachesTheSelectedTracksEngineOnly) {
    page = 4;
    // The cutoff row sits at a different index on each page, so it is looked up by label.
    row = rowOf("CUTOFF HZ");
    selectedSynthTrack = 1;
    const float before = synth->preset().cutoff;
    adjust(1);
    // The next line of the row's grid, 40 + 100 n, above the default.
    EXPECT_FLOAT_EQ(extraPatches[0].cutoff, 40 + 100 * (std::floor((vora::Preset{}.cutoff - 40) / 100) + 1));
    // Only track 1's engine receives the sanitized sound, and track 0's synth keeps its cutoff.
    EXPECT_EQ(extraSynths[0]->preset(), vora::sanitize(extraPatches[0]));
    EXPECT_FLOAT_EQ(synth->preset().cutoff, before);
}

TEST_F(ControlsTest, EffectRowsEditTheTrackSoundOrTheMasterChain) {
    page = effectsPage;
    selectedSynthTrack = 2;
    effectPage = 0;
    // Effect 0's MIX belongs to the selected track's sound (extraPatches[1] for track 2), not to
    // track 0's patch.
    control("MIX").change(1);
    EXPECT_FLOAT_EQ(extraPatches[1].delayMix, 0.05f);
    EXPECT_FLOAT_EQ(patch.delayMix, 0);
    effectPage = 4;
    EXPECT_EQ(labels(),
              (std::vector<std::string>{"EFFECT", "MIX", "SATURATION", "TONE", "WOW", "FLUTTER", "HISS"}));
    // Effect 4 edits the tape settings, and effect 5's BITS edits extraFx.
    control("MIX").change(1);
    EXPECT_FLOAT_EQ(tape.mix, 0.05f);
    effectPage = 5;
    control("BITS").change(1);
    EXPECT_FLOAT_EQ(extraFx.bits, 9);
    row = 0;
    // Row 0 is the EFFECT choice, so a step down moves the page from effect 5 to 4.
    adjust(-1);
    EXPECT_EQ(effectPage, 4);
}

TEST_F(ControlsTest, LfoClockRowsFollowTheSelectedLfo) {
    page = 6;
    selectedLfo = 1;
    // selectedLfo counts from 0, so LFO index 1 sets only lfoSync[1].
    control("TEMPO SYNC").change(1);
    EXPECT_EQ(patch.lfoSync, (std::array<unsigned, 3>{0, 1, 0}));
    selectedLfo = 3;
    EXPECT_EQ(labels(),
              (std::vector<std::string>{"PREVIEW", "RATE HZ", "TEMPO SYNC", "TEMPO GRID", "PHASE RESET"}));
    // Index 3 keeps its reset in its own field, lfo4Reset, and leaves the three-entry lfoReset
    // array at zero.
    control("PHASE RESET").change(1);
    EXPECT_EQ(patch.lfo4Reset, 1u);
    EXPECT_EQ(patch.lfoReset, (std::array<unsigned, 3>{}));
    selectedLfo = 2;
    patch.lfo3Shape = 12;
    // Index 2 reads lfo3Shape, and shape 12 shows as SMOOTH RANDOM.
    EXPECT_EQ(control("WAVE").value, "SMOOTH RANDOM");
}

TEST_F(ControlsTest, DrawAndModRowsEditTheSelectedPointAndRoute) {
    page = drawPage;
    curvePoint = 15;
    control("VALUE").change(-1);
    // The next line of the row's grid, -1 + n / 16, below the default.
    EXPECT_FLOAT_EQ(patch.lfo4Points[15],
                    -1 + 0.0625f * (std::ceil((vora::Preset{}.lfo4Points[15] + 1) / 0.0625f) - 1));
    control("POINT").change(1);
    // A step up from point 15 leaves the selection at 15.
    EXPECT_EQ(curvePoint, 15);
    page = modPage;
    modRoute = 7;
    control("SOURCE").change(-1);
    // Stepping route 7's source left gives Lfo4, which the row shows as DRAW LFO.
    EXPECT_EQ(patch.matrix[7].source, vora::ModSource::Lfo4);
    EXPECT_EQ(control("SOURCE").value, "DRAW LFO");
}

TEST_F(ControlsTest, UserSlotWrapsAndNeverReachesTheEngine) {
    page = presetPage;
    row = rowOf("USER SLOT");
    patch.cutoff = 500; // an edit not yet handed to the engine
    adjust(-1);
    // The slot wraps from 0 to 31 and is shown counting from 1 as "32". A step up wraps it back to
    // 0.
    EXPECT_EQ(presetSlot, 31);
    EXPECT_EQ(control("USER SLOT").value, "32");
    adjust(1);
    EXPECT_EQ(presetSlot, 0);
    // Moving the slot never hands the patch to the engine, so the unsent cutoff of 500 stays out
    // of the synth.
    EXPECT_NE(synth->preset().cutoff, 500);
}

TEST_F(ControlsTest, PagesWithoutRowsStillHaveOneRow) {
    for (int p : {scopePage, helpPage, trackPage, settingsPage}) {
        page = p;
        EXPECT_TRUE(editControls().empty());
        // The list of rows is empty, yet one row is still counted, so row 0 stays a valid
        // selection on these pages.
        EXPECT_EQ(controlRows(), 1);
    }
}

} // namespace
