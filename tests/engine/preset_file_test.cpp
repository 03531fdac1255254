// The preset file: the written layout, every version from 1 to 15, the failure messages, locale
// independence and saving that never loses the previous file.
//
// The tests carry their own description of the layout (below), written independently of the
// engine's, and print floats with the C library's "%.9g" as the format prescribes. Files of any
// version, truncated files and corrupted files are all made from it.
#include "support/fixtures.h"

#include <vora/factory_bank.h>
#include <vora/preset.h>
#include <vora/preset_file.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <locale>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

using vora::Preset;

namespace {

// Each constant must equal, character for character, the message the reader or writer reports,
// because the tests compare error text exactly; every group of tokens in the layout below names
// one of them.
constexpr const char* badHeader = "Unsupported preset header";
constexpr const char* badBasics = "Truncated or invalid preset";
constexpr const char* badRoute = "Invalid modulation route";
constexpr const char* badSound = "Invalid sound extensions";
constexpr const char* badEngine = "Invalid synth engine";
constexpr const char* badPerformance = "Invalid performance extensions";
constexpr const char* badHybrid = "Invalid hybrid header";
constexpr const char* badOscillator = "Invalid oscillator settings";
constexpr const char* badGrain = "Invalid grain settings";
constexpr const char* badLfo = "Invalid LFO extensions";
constexpr const char* badFmMode = "Invalid FM mode";
constexpr const char* badOperator = "Invalid FM operator";
constexpr const char* badNoise = "Invalid Noise settings";
constexpr const char* badColor = "Invalid color settings";
constexpr const char* badClock = "Invalid LFO clock";
constexpr const char* badExtension = "Invalid source extensions";
constexpr const char* badFixed = "Invalid fixed operator";
constexpr const char* badLfo4 = "Invalid LFO4 settings";
constexpr const char* badCurve = "Invalid user curve";
constexpr const char* badSpectral = "Invalid spectral source";
constexpr const char* badPartial = "Invalid partial level";
constexpr const char* badEffects = "Invalid effect parameters";
constexpr const char* badRegion = "Invalid grain region or wavetable settings";
// Besides out-of-range waves, this is the message for tokens left over after the last group of the
// file's version.
constexpr const char* badData = "Invalid preset data";
// Only saving reports this one, so the garbage test's set of parse messages leaves it out.
constexpr const char* badWrite = "Could not write preset";

std::string text(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    return buffer;
}
// Flags are written as 0 or 1 and counts in plain decimal, matching what the integer tokens
// accept.
std::string text(bool v) { return v ? "1" : "0"; }
std::string text(unsigned v) { return std::to_string(v); }
// Enumerations print as their underlying integer, widened to long long so that any value prints.
template <typename E>
requires std::is_enum_v<E> std::string text(E v) { return std::to_string(static_cast<long long>(v)); }

// Real tokens are floats and never range-checked. Flag and Count tokens reject -1 as malformed.
// Choice tokens treat -1 as out of range and report their range message.
enum class Kind { Real, Count, Flag, Choice };

// One value of the file: where it starts, how it fails and how a preset prints it.
struct Token {
    std::string name;
    int since;           // first version holding the token
    const char* message; // the error when the token is missing or malformed
    Kind kind;
    // Empty means the reader takes any value and the sanitizer clamps it.
    std::optional<unsigned> limit; // the largest value version 15 accepts, where the reader checks
    // Used by randomFile with `oldest` so that its values load in every version, not only version
    // 15.
    unsigned oldestLimit;          // the largest value every version holding the token accepts
    const char* rangeMessage;      // the error for a value above `limit`
    // Prints the field as the writer should, through the text overload picked by the field's type.
    std::function<std::string(const Preset&)> text;
};

// One text line of the file. Tokens newer than the file's version are dropped, and a line left
// with none is not written at all.
struct Line {
    std::vector<Token> tokens;
    // The writer ends such lines with a space before the newline, which the byte-for-byte
    // comparison requires.
    bool trailingSpace = false;
};

// line() opens a Line and group() switches the version and message for the tokens added after it.
// The typed adders append to the last line opened, so line() must come before the first adder.
class LayoutBuilder {
  public:
    // Starts a line whose tokens belong to the group of `message` from version `since` on.
    LayoutBuilder& line(int since, const char* message) {
        lines_.emplace_back();
        return group(since, message);
    }
    // The rest of the current line belongs to another group.
    LayoutBuilder& group(int since, const char* message) {
        since_ = since;
        message_ = message;
        return *this;
    }
    // Reals have no limit; their oldest limit of 0 is never read, because randomFile draws reals
    // separately.
    template <typename Get> LayoutBuilder& real(const char* name, Get get) {
        return add(name, Kind::Real, {}, 0, nullptr, get);
    }
    // The oldest limit defaults to the current one, or to 0 when unlimited; for example count(x,
    // 40, 8) accepts up to 40 in version 15 and up to 8 in every version holding the token.
    template <typename Get>
    LayoutBuilder& count(const char* name, Get get, std::optional<unsigned> limit = {},
                         std::optional<unsigned> oldest = {}) {
        return add(name, Kind::Count, limit, oldest.value_or(limit.value_or(0)), nullptr, get);
    }
    // A flag's limit is 1 in every version, so 2 fails with the group's message.
    template <typename Get> LayoutBuilder& flag(const char* name, Get get) {
        return add(name, Kind::Flag, 1u, 1, nullptr, get);
    }
    // Without its own range message, add falls back to the group's message.
    template <typename Get>
    LayoutBuilder& choice(const char* name, Get get, unsigned limit, unsigned oldest,
                          const char* rangeMessage = nullptr) {
        return add(name, Kind::Choice, limit, oldest, rangeMessage, get);
    }
    // Marks the most recently opened line.
    LayoutBuilder& trailingSpace() {
        lines_.back().trailingSpace = true;
        return *this;
    }
    // Moves the lines out, leaving the builder empty.
    std::vector<Line> take() { return std::move(lines_); }

  private:
    template <typename Get>
    LayoutBuilder& add(const char* name, Kind kind, std::optional<unsigned> limit, unsigned oldest,
                       const char* rangeMessage, Get get) {
        // The token copies since_ and message_ as they stand now, so a group() call partway along
        // a line affects only the tokens added after it.
        lines_.back().tokens.push_back({name, since_, message_, kind, limit, oldest,
                                        rangeMessage ? rangeMessage : message_,
                                        [get](const Preset& p) { return text(get(p)); }});
        return *this;
    }

    // The version and message start at 1 and null until line() sets them.
    std::vector<Line> lines_;
    int since_ = 1;
    const char* message_ = nullptr;
};

// Expands to two arguments: the expression's own text as the token name, and a getter. Because the
// getter copies the loop indices, each route or oscillator token reads its own element. Because
// the name is the unexpanded text, such as "matrix[i].source", all sixteen routes share one name.
#define FIELD(expr) #expr, [=](const Preset& p) { return p.expr; }

// The current layout, line by line after the header, as the format defines it.
std::vector<Line> makeLayout() {
    // The file order is the order of these calls; the first argument of each line() or group() is
    // the version in which that group first appears.
    LayoutBuilder b;
    // The waves are range-checked only after the whole file was read.
    b.line(1, badBasics).choice(FIELD(wave1), 3, 2, badData).choice(FIELD(wave2), 3, 2, badData);
    // The four basic lines exist in every version: oscillator waves, then sound parameters, then
    // the amp and filter envelopes.
    b.line(1, badBasics).real(FIELD(detune)).real(FIELD(pulseWidth)).real(FIELD(pwm)).real(FIELD(cutoff));
    b.real(FIELD(resonance)).real(FIELD(filterEnv)).real(FIELD(lfoRate)).real(FIELD(vibrato));
    b.real(FIELD(chorus)).real(FIELD(gain));
    b.line(1, badBasics).real(FIELD(amp.attack)).real(FIELD(amp.decay)).real(FIELD(amp.sustain));
    b.real(FIELD(amp.release));
    b.line(1, badBasics).real(FIELD(filter.attack)).real(FIELD(filter.decay)).real(FIELD(filter.sustain));
    b.real(FIELD(filter.release));
    // Sixteen route lines of source, target and depth: the first four since version 2, the other
    // twelve since version 14.
    for (int i = 0; i < 16; ++i) {
        b.line(i < 4 ? 2 : 14, badRoute).choice(FIELD(matrix[i].source), 10, 4);
        b.choice(FIELD(matrix[i].target), 49, 3).real(FIELD(matrix[i].depth));
    }
    // Line twenty-two of a version-15 file, counting the header as line one; the hard-sync flag
    // here is what the surplus-routes case trips on.
    b.line(3, badSound).choice(FIELD(voiceMode), 2, 2).real(FIELD(glide)).real(FIELD(osc2Semitones));
    b.real(FIELD(subLevel)).flag(FIELD(hardSync)).choice(FIELD(lfoShape), 4, 4).real(FIELD(bendRange));
    b.real(FIELD(oscMix));
    // Engine settings from version 4.
    b.line(4, badEngine).choice(FIELD(type), 2, 2).real(FIELD(fmRatio)).real(FIELD(fmDepth));
    b.real(FIELD(fmFeedback)).real(FIELD(wtPosition)).real(FIELD(wtLfo));
    // Performance settings from version 5, written with a trailing space.
    b.line(5, badPerformance).real(FIELD(drive)).real(FIELD(delayTime)).real(FIELD(delayFeedback));
    b.real(FIELD(delayMix)).real(FIELD(reverbMix)).flag(FIELD(arpEnabled)).count(FIELD(arpFigure));
    b.count(FIELD(arpGrid)).count(FIELD(arpOctaves)).real(FIELD(arpGate)).flag(FIELD(arpLatch));
    b.real(FIELD(brightness)).real(FIELD(movement)).real(FIELD(bite)).real(FIELD(space)).count(FIELD(wtBank));
    b.trailingSpace();
    // The hybrid flag sits alone on its line from version 6.
    b.line(6, badHybrid).flag(FIELD(hybrid));
    // The three oscillator lines from version 6.
    for (int o = 0; o < 3; ++o) {
        b.line(6, badOscillator).choice(FIELD(osc[o].source), 6, 3).choice(FIELD(osc[o].wave), 3, 3);
        b.count(FIELD(osc[o].bank), 40, 8).count(FIELD(osc[o].algorithm), 7, 3).real(FIELD(osc[o].level));
        b.real(FIELD(osc[o].tune)).real(FIELD(osc[o].phase)).real(FIELD(osc[o].random));
        b.real(FIELD(osc[o].width)).real(FIELD(osc[o].pwm)).real(FIELD(osc[o].position));
        b.real(FIELD(osc[o].scan)).real(FIELD(osc[o].ratio)).real(FIELD(osc[o].depth));
        b.real(FIELD(osc[o].feedback)).real(FIELD(osc[o].fine));
        // The four grain values from version 7 continue the same text line under another group, so
        // a version-6 file writes the line without them, and a cut there reports badGrain.
        b.group(7, badGrain).real(FIELD(osc[o].grainSize)).real(FIELD(osc[o].grainDensity));
        b.real(FIELD(osc[o].grainSpray)).real(FIELD(osc[o].grainReverse));
    }
    // Two more LFOs from version 9.
    b.line(9, badLfo).real(FIELD(lfo2Rate)).count(FIELD(lfo2Shape), 3).real(FIELD(lfo3Rate));
    b.count(FIELD(lfo3Shape), 12).real(FIELD(lfo3Morph));
    // Each oscillator gets an FM mode line and then six operator lines; the first four operators
    // date from version 10, the last two from version 12.
    for (int o = 0; o < 3; ++o) {
        b.line(10, badFmMode).real(FIELD(osc[o].fmMode));
        for (int j = 0; j < 6; ++j) {
            b.line(j < 4 ? 10 : 12, badOperator).real(FIELD(osc[o].operators[j].ratio));
            b.real(FIELD(osc[o].operators[j].level)).real(FIELD(osc[o].operators[j].velocity));
            b.real(FIELD(osc[o].operators[j].attack)).real(FIELD(osc[o].operators[j].decay));
            b.real(FIELD(osc[o].operators[j].sustain)).real(FIELD(osc[o].operators[j].release));
        }
    }
    // Noise settings from version 11.
    b.line(11, badNoise).real(FIELD(noiseLevel)).count(FIELD(noiseColor), 3).real(FIELD(noiseTone));
    b.count(FIELD(noiseBank), 40).real(FIELD(noiseSpeed)).real(FIELD(noisePosition));
    b.real(FIELD(noiseEnvelope.attack)).real(FIELD(noiseEnvelope.decay)).real(FIELD(noiseEnvelope.sustain));
    b.real(FIELD(noiseEnvelope.release));
    // Filter colour and noise key tracking from version 12, followed by one clock line per LFO.
    b.line(12, badColor).count(FIELD(filterType)).real(FIELD(filterDrive)).real(FIELD(noiseKeytrack));
    b.real(FIELD(noiseRandom));
    for (int k = 0; k < 3; ++k)
        b.line(12, badClock).count(FIELD(lfoSync[k])).count(FIELD(lfoGrid[k])).count(FIELD(lfoReset[k]));
    // Per oscillator: one extension line, then six lines of fixed-frequency settings, one for each
    // operator.
    for (int o = 0; o < 3; ++o) {
        b.line(12, badExtension).real(FIELD(osc[o].unison)).real(FIELD(osc[o].unisonDetune));
        b.real(FIELD(osc[o].stereo))
            .real(FIELD(osc[o].drift))
            .real(FIELD(osc[o].sync))
            .real(FIELD(osc[o].ring));
        b.real(FIELD(osc[o].warpMode)).real(FIELD(osc[o].warp)).real(FIELD(osc[o].grainShape));
        b.real(FIELD(osc[o].grainPitch)).real(FIELD(osc[o].trim)).real(FIELD(osc[o].fmSix));
        for (int j = 0; j < 6; ++j)
            b.line(12, badFixed)
                .real(FIELD(osc[o].operators[j].fixed))
                .real(FIELD(osc[o].operators[j].frequency));
    }
    // The fourth LFO and its sixteen curve points from version 13.
    b.line(13, badLfo4).real(FIELD(lfo4Rate)).count(FIELD(lfo4Sync)).count(FIELD(lfo4Grid));
    b.count(FIELD(lfo4Reset));
    for (int i = 0; i < 16; ++i)
        b.line(13, badCurve).real(FIELD(lfo4Points[i])).real(FIELD(lfo4Curve[i])).count(FIELD(lfo4Step[i]));
    // Per oscillator: a spectral line, then a line of sixteen partial levels ending in a space.
    for (int o = 0; o < 3; ++o) {
        b.line(13, badSpectral).real(FIELD(osc[o].pluckDecay)).real(FIELD(osc[o].pluckDamping));
        b.real(FIELD(osc[o].pluckPick))
            .real(FIELD(osc[o].pluckBrightness))
            .real(FIELD(osc[o].pluckStiffness));
        b.real(FIELD(osc[o].additiveTilt))
            .real(FIELD(osc[o].additiveOdd))
            .real(FIELD(osc[o].additiveStretch));
        b.real(FIELD(osc[o].additiveDrive));
        b.line(13, badPartial);
        for (int i = 0; i < 16; ++i) b.real(FIELD(osc[o].partials[i]));
        b.trailingSpace();
    }
    // Effect parameters from version 14, and from version 15 one region line per oscillator; a
    // version-15 file has 103 lines in all, header included.
    b.line(14, badEffects).real(FIELD(chorusRate)).real(FIELD(chorusDepth)).real(FIELD(chorusWidth));
    b.real(FIELD(reverbDecay)).real(FIELD(reverbDamping)).real(FIELD(driveBlend));
    for (int o = 0; o < 3; ++o)
        b.line(15, badRegion)
            .real(FIELD(osc[o].grainStart))
            .real(FIELD(osc[o].grainEnd))
            .real(FIELD(osc[o].wtBend));
    return b.take();
}

#undef FIELD

// Built once and never changed, so Token addresses stay fixed; the tests pick a token to replace
// by comparing addresses, which relies on this.
const std::vector<Line>& layout() {
    static const std::vector<Line> lines = makeLayout();
    return lines;
}

// Tokens present in `version`, in file order, pointing into the shared layout.
std::vector<const Token*> tokensOf(int version) {
    std::vector<const Token*> tokens;
    for (const Line& line : layout())
        for (const Token& t : line.tokens)
            if (t.since <= version) tokens.push_back(&t);
    return tokens;
}

// Returns the first match in file order, so "matrix[i].source" finds the first route's token; an
// unknown name throws and fails the test.
const Token& tokenNamed(const std::string& name) {
    for (const Token* t : tokensOf(15))
        if (t->name == name) return *t;
    throw std::logic_error("no token " + name);
}

// A file of `version` in the layout above, and where each of its tokens ends.
struct PresetText {
    // The whole file text, header included.
    std::string text;
    // Cutting the text at ends[n] keeps the header and the first n tokens, so token n, counted
    // from zero, is the first one missing.
    std::vector<std::size_t> ends; // ends[0]: after the header; ends[n]: after the n-th token
};

// Writes a file of `version` whose token texts come from `value`, with single spaces between
// tokens and one newline per line.
PresetText build(int version, const std::function<std::string(const Token&)>& value) {
    PresetText f;
    // The header gives the tag, one space and the version.
    f.text = "QEL-VORA " + std::to_string(version) + "\n";
    f.ends.push_back(f.text.size());
    for (const Line& line : layout()) {
        bool any = false;
        for (const Token& t : line.tokens) {
            if (t.since > version) continue;
            // A separator goes before every token of a line but the first.
            if (any) f.text += ' ';
            f.text += value(t);
            // The end is recorded before any separator, so a cut there leaves the token complete
            // and nothing after it.
            f.ends.push_back(f.text.size());
            any = true;
        }
        // Skips lines with no token yet, such as the route lines in a version-1 file.
        if (!any) continue;
        if (line.trailingSpace) f.text += ' ';
        f.text += '\n';
    }
    return f;
}

// The expected text of `p` in `version`, with every value as the layout prints it.
std::string build(int version, const Preset& p) {
    return build(version, [&](const Token& t) { return t.text(p); }).text;
}

// Every field in file order, each float printed to 9 digits: equal texts mean bit-identical sounds.
std::string describe(const Preset& p) { return build(15, p); }

// Picks one of six shapes of value: unit values, signed values from 1e-4 to 1e4 in magnitude, raw
// bits, sign and mantissa bits only, integers from -4 to 20, and values up to 20000.
float randomFloat(std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0, 1);
    switch (rng() % 6) {
    case 0:
        return unit(rng);
    case 1:
        return (2 * unit(rng) - 1) * std::pow(10.0f, static_cast<float>(rng() % 9) - 4);
    case 2:
        return std::bit_cast<float>(static_cast<std::uint32_t>(rng())); // any bits, NaN included
    case 3:
        return std::bit_cast<float>(static_cast<std::uint32_t>(rng()) & 0x807fffffu); // subnormal
    case 4:
        return static_cast<float>(rng() % 25) - 4;
    default:
        return unit(rng) * 20000;
    }
}

// A version-15 file with a random value in every token; with `oldest` the values are valid in
// every version.
std::string randomFile(std::mt19937& rng, bool oldest) {
    // Always version 15; reals come from randomFloat, and each integer token gets 0 up to its
    // limit.
    return build(15,
                 [&](const Token& t) -> std::string {
                     if (t.kind == Kind::Real) return text(randomFloat(rng));
                     // Unlimited integer tokens draw from 0 to 24, beyond some fields' useful
                     // range, which leaves clamping to the sanitizer.
                     const unsigned hi = t.limit ? (oldest ? t.oldestLimit : *t.limit) : 24;
                     return std::to_string(rng() % (hi + 1));
                 })
        .text;
}

// A failed parse is recorded with the reader's message, and the test still goes on with the
// returned preset.
Preset parsed(const std::string& text) {
    Preset p;
    std::string error;
    EXPECT_TRUE(vora::parsePreset(text, p, error)) << error;
    return p;
}

// A sanitized sound whose values load in every version, with `hybrid` on.
Preset sampleForAllVersions() {
    // The fixed seed makes the sound the same on every run.
    std::mt19937 rng(7);
    Preset p = parsed(randomFile(rng, true));
    // Forced on so that the version test can check that only files from version 6 on set it.
    p.hybrid = true;
    return p;
}

// Parses and checks the message; on failure `output` must keep its previous value.
void expectFailure(std::string_view text, const std::string& message) {
    // A non-default starting preset and a "stale" error expose a reader that resets the output or
    // leaves the message unset.
    const Preset before = vora::qel::factoryPreset(77);
    Preset output = before;
    std::string error = "stale";
    EXPECT_FALSE(vora::parsePreset(text, output, error));
    EXPECT_EQ(error, message);
    EXPECT_EQ(output, before);
}

// Covers every seventh factory sound and twenty random ones.
TEST(PresetFile, WritesTheCurrentLayoutByteForByte) {
    std::vector<Preset> sounds;
    for (int i = 0; i < vora::qel::factorySoundCount; i += 7) sounds.push_back(vora::qel::factoryPreset(i));
    std::mt19937 rng(11);
    for (int i = 0; i < 20; ++i) sounds.push_back(parsed(randomFile(rng, false)));
    for (const Preset& p : sounds) {
        const std::string written = vora::formatPreset(p);
        // The writer sanitizes before writing, so its text must match the layout printed from the
        // sanitized preset.
        EXPECT_EQ(written, build(15, vora::sanitize(p)));
        // Header, four basic lines, sixteen routes and the later groups add up to 103 newlines in
        // version 15.
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 103);
    }
    // The format's own examples of the float encoding.
    Preset p;
    // Shows the %.9g encoding inside a written file: 0.15f prints as 0.150000006, while 2400
    // prints with no decimal part.
    EXPECT_NE(vora::formatPreset(p).find(" 0.150000006 2400 "), std::string::npos) << vora::formatPreset(p);
}

// The wave and bank values are beyond the reader's limits, so this parse would fail unless the
// writer sanitized them.
TEST(PresetFile, WritesOnlySanitizedValues) {
    Preset wild;
    wild.cutoff = NAN;
    wild.detune = -1e9f;
    wild.wave1 = static_cast<vora::Wave>(7);
    wild.osc[1].bank = 99;
    // After sanitizing, a NaN cutoff becomes 2400 and a detune of -1e9 is clamped to -100.
    const Preset back = parsed(vora::formatPreset(wild));
    EXPECT_EQ(back, vora::sanitize(wild));
    EXPECT_EQ(back.cutoff, 2400);
    EXPECT_EQ(back.detune, -100);
}

// describe is compared first so that a mismatch shows readable text before the field-by-field
// equality.
TEST(PresetFile, RandomSoundsRoundTripBitIdentical) {
    std::mt19937 rng(2024);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        const Preset first = parsed(randomFile(rng, false));
        const Preset second = parsed(vora::formatPreset(first));
        ASSERT_EQ(describe(second), describe(first));
        ASSERT_EQ(second, first);
    }
}

// Negative zero, the smallest subnormal and the smallest normal among others; bits are compared
// because -0.0f == 0.0f would hide a lost sign.
TEST(PresetFile, ExtremeFloatsRoundTripBitIdentical) {
    const float values[] = {-0.0f, 1e-45f, 1.17549435e-38f, 9.99999975e-06f, 0.333333343f, 0.99999994f, 1.0f};
    for (float v : values) {
        SCOPED_TRACE(text(v));
        Preset p;
        p.lfo4Curve[3] = v;
        p.matrix[2].depth = -v;
        p.osc[2].partials[15] = std::fabs(v);
        p.cutoff = 19999.998f;
        const Preset back = parsed(vora::formatPreset(p));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back.lfo4Curve[3]), std::bit_cast<std::uint32_t>(v));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back.matrix[2].depth), std::bit_cast<std::uint32_t>(-v));
        EXPECT_EQ(describe(back), describe(vora::sanitize(p)));
    }
}

// Every token is compared as text, so NaN and negative zero compare exactly; tokens newer than the
// file must keep the default preset's values.
TEST(PresetFile, EveryVersionLoadsItsGroupsAndKeepsDefaultsForTheRest) {
    const Preset sample = sampleForAllVersions();
    const Preset defaults;
    for (int version = 1; version <= 15; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const Preset loaded = parsed(build(version, sample));
        for (const Token* t : tokensOf(15)) {
            const Preset& source = t->since <= version ? sample : defaults;
            EXPECT_EQ(t->text(loaded), t->text(source)) << t->name;
        }
        EXPECT_EQ(loaded.hybrid, version >= 6) << "legacy files stay classic sounds";
    }
    EXPECT_EQ(parsed(build(15, sample)), sample);
}

// Turns each newline into CR, LF, LF and each space into a run of space, tab, vertical tab and
// form feed, with more whitespace at both ends.
TEST(PresetFile, TokensMaySeparateByAnyWhitespace) {
    const Preset sample = vora::qel::factoryPreset(77);
    std::string loose;
    for (char c : vora::formatPreset(sample)) {
        if (c == '\n')
            loose += "\r\n\n";
        else if (c == ' ')
            loose += " \t\v\f ";
        else
            loose += c;
    }
    EXPECT_EQ(parsed("  \n" + loose + "\n\n \t"), sample);
}

// Each cut ends the file just before one token and must report that token's group message.
TEST(PresetFile, ATruncatedFileFailsWithTheMessageOfTheMissingGroup) {
    std::mt19937 rng(5);
    const Preset sample = parsed(randomFile(rng, false));
    const PresetText full = build(15, [&](const Token& t) { return t.text(sample); });
    const std::vector<const Token*> tokens = tokensOf(15);
    // One end for the header plus one per token.
    ASSERT_EQ(full.ends.size(), tokens.size() + 1);
    for (std::size_t n = 0; n < tokens.size(); ++n) {
        SCOPED_TRACE("cut before " + tokens[n]->name);
        expectFailure(std::string_view(full.text).substr(0, full.ends[n]), tokens[n]->message);
    }
    // The full text must load, so each failure above comes from the cut itself.
    parsed(full.text);
}

// Each token in turn gets bad text while all the others keep the factory sound's values.
TEST(PresetFile, AMalformedOrOutOfRangeTokenFailsWithItsGroupsMessage) {
    const Preset sample = vora::qel::factoryPreset(72);
    const std::vector<const Token*> tokens = tokensOf(15);
    for (const Token* target : tokens) {
        SCOPED_TRACE(target->name);
        const auto replaced = [&](const std::string& value) {
            return build(15, [&](const Token& t) { return &t == target ? value : t.text(sample); }).text;
        };
        // A word, a comma decimal and a value beyond float range fail every kind, reals included.
        expectFailure(replaced("x"), target->message);
        expectFailure(replaced("1,5"), target->message);
        expectFailure(replaced("1e50"), target->message);
        // One above the version-15 limit fails with the range message, which for waves is badData.
        if (target->limit) expectFailure(replaced(std::to_string(*target->limit + 1)), target->rangeMessage);
        // -1 is out of range for a choice but malformed for counts and flags, so the two kinds
        // report different messages.
        if (target->kind == Kind::Choice) expectFailure(replaced("-1"), target->rangeMessage);
        if (target->kind == Kind::Count || target->kind == Kind::Flag)
            expectFailure(replaced("-1"), target->message);
        // Integer tokens refuse a decimal point, even when the fraction is zero.
        if (target->kind != Kind::Real) expectFailure(replaced("1.0"), target->message);
    }
}

// Limits that grew with the versions: the same value loads in one version and fails in the previous.
TEST(PresetFile, RangeLimitsFollowTheFilesVersion) {
    // A case loads when its message is null.
    struct Case {
        int version;
        const char* token;
        const char* value;
        const char* message; // null: loads
    };
    const Case cases[] = {
        {1, "wave2", "3", badData},
        {3, "wave1", "3", badData},
        {4, "wave1", "3", nullptr},
        {15, "wave1", "4", badData},
        {2, "matrix[i].source", "4", nullptr},
        {3, "matrix[i].source", "5", badRoute},
        {4, "matrix[i].source", "6", nullptr},
        {8, "matrix[i].source", "7", badRoute},
        {9, "matrix[i].source", "8", nullptr},
        {10, "matrix[i].source", "9", badRoute},
        {11, "matrix[i].source", "9", nullptr},
        {12, "matrix[i].source", "10", badRoute},
        {13, "matrix[i].source", "10", nullptr},
        {15, "matrix[i].source", "11", badRoute},
        {15, "matrix[i].source", "-1", badRoute},
        {3, "matrix[i].target", "4", badRoute},
        {4, "matrix[i].target", "5", nullptr},
        {10, "matrix[i].target", "6", badRoute},
        {11, "matrix[i].target", "7", nullptr},
        {11, "matrix[i].target", "8", badRoute},
        {12, "matrix[i].target", "31", nullptr},
        {12, "matrix[i].target", "32", badRoute},
        {13, "matrix[i].target", "49", nullptr},
        {15, "matrix[i].target", "50", badRoute},
        {6, "osc[o].source", "3", nullptr},
        {6, "osc[o].source", "4", badOscillator},
        {7, "osc[o].source", "4", nullptr},
        {12, "osc[o].source", "5", badOscillator},
        {13, "osc[o].source", "6", nullptr},
        {15, "osc[o].source", "7", badOscillator},
        {6, "osc[o].wave", "3", nullptr},
        {6, "osc[o].wave", "4", badOscillator},
        {7, "osc[o].bank", "8", nullptr},
        {7, "osc[o].bank", "9", badOscillator},
        {8, "osc[o].bank", "40", nullptr},
        {15, "osc[o].bank", "41", badOscillator},
        {11, "osc[o].algorithm", "3", nullptr},
        {11, "osc[o].algorithm", "4", badOscillator},
        {12, "osc[o].algorithm", "7", nullptr},
        {15, "osc[o].algorithm", "8", badOscillator},
        {3, "voiceMode", "3", badSound},
        {3, "lfoShape", "5", badSound},
        {3, "hardSync", "2", badSound},
        {4, "type", "3", badEngine},
        {9, "lfo2Shape", "4", badLfo},
        {9, "lfo3Shape", "13", badLfo},
        {11, "noiseColor", "4", badNoise},
        {11, "noiseBank", "41", badNoise},
    };
    // Every other token comes from a sound valid in all versions, so only the tested token can
    // cause a failure.
    const Preset sample = sampleForAllVersions();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.token) + " = " + c.value + " in version " + std::to_string(c.version));
        const Token& target = tokenNamed(c.token);
        // The file is written in the case's own version, with only the tested token's text
        // replaced.
        const std::string file =
            build(c.version, [&](const Token& t) { return &t == &target ? c.value : t.text(sample); }).text;
        if (c.message)
            expectFailure(file, c.message);
        else
            EXPECT_EQ(target.text(parsed(file)), c.value);
    }
}

// Values here pass the reader and are clamped by the sanitizer: depth 5 becomes 1, arpFigure 25
// becomes 19, a NaN cutoff becomes 2400 and an infinite reverbMix becomes 0.
TEST(PresetFile, UnlimitedValuesAreLeftToTheSanitizer) {
    const Preset sample = sampleForAllVersions();
    // Loads a version-15 file in which only the named token's text is replaced.
    const auto with = [&](const char* name, const char* value) {
        const Token& target = tokenNamed(name);
        return parsed(build(15, [&](const Token& t) { return &t == &target ? value : t.text(sample); }).text);
    };
    EXPECT_EQ(with("matrix[i].depth", "5").matrix[0].depth, 1);
    EXPECT_EQ(with("arpFigure", "25").arpFigure, 19u);
    EXPECT_EQ(with("cutoff", "nan").cutoff, 2400);
    EXPECT_EQ(with("reverbMix", "inf").reverbMix, 0);
    // -1e-50 underflows, unlike 1e50 which fails, and must load as negative zero with its sign bit
    // kept.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(with("detune", "-1e-50").detune),
              std::bit_cast<std::uint32_t>(-0.0f));
}

TEST(PresetFile, BadHeadersAndStrayDataAreRejected) {
    const std::string v15 = vora::formatPreset(vora::qel::factoryPreset(9));
    // The body keeps its leading newline, so each header case only replaces the first line.
    const std::string body = v15.substr(v15.find('\n'));
    const Preset sample = sampleForAllVersions();
    std::string v13WithSixteenRoutes = build(13, sample);
    {
        // The twelve routes a version-14 file would add, placed after the four a version-13 file has.
        std::string extra;
        // Each added line is a well-formed route whose values every version accepts.
        for (int i = 0; i < 12; ++i) extra += "1 2 0.5\n";
        std::size_t at = 0;
        // Skips the header, the four basic lines and the four version-13 routes: nine lines.
        for (int line = 0; line < 9; ++line) at = v13WithSixteenRoutes.find('\n', at) + 1;
        v13WithSixteenRoutes.insert(at, extra);
    }
    struct Case {
        std::string name;
        std::string text;
        const char* message; // null: loads
    };
    // Each header case fails with badHeader, while a valid header with nothing after it fails at
    // the basics.
    const Case cases[] = {
        {"empty", "", badHeader},
        {"blank", " \n\t\n", badHeader},
        {"tag only", "QEL-VORA\n", badHeader},
        {"lower-case tag", "qel-vora 15" + body, badHeader},
        {"short tag", "QEL-VOR 15" + body, badHeader},
        {"long tag", "QEL-VORAA 15" + body, badHeader},
        {"tag joined to version", "QEL-VORA15" + body, badHeader},
        {"version 0", "QEL-VORA 0" + body, badHeader},
        {"version 16", "QEL-VORA 16" + body, badHeader},
        {"version -1", "QEL-VORA -1" + body, badHeader},
        {"version not a number", "QEL-VORA x" + body, badHeader},
        {"fractional version", "QEL-VORA 15.0" + body, badHeader},
        {"header only", "QEL-VORA 15\n", badBasics},
        {"stray token", v15 + "0\n", badData},
        {"stray text", v15 + "end", badData},
        {"trailing blank lines", v15 + "\n\n   \n", nullptr},
        // The surplus shifts every later token: the hard-sync flag of line 22 reads a route target.
        {"version 13 holding 16 routes", v13WithSixteenRoutes, badSound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message)
            expectFailure(c.text, c.message);
        else
            parsed(c.text);
    }
}

// Random bytes of up to 599 in length; when parsing fails, the message must be one of the
// reader's.
TEST(PresetFile, GarbageNeverCrashesAndGetsOneOfTheMessages) {
    const std::set<std::string> messages = {
        badHeader, badBasics, badRoute,  badSound,    badEngine,  badPerformance, badHybrid, badOscillator,
        badGrain,  badLfo,    badFmMode, badOperator, badNoise,   badColor,       badClock,  badExtension,
        badFixed,  badLfo4,   badCurve,  badSpectral, badPartial, badEffects,     badRegion, badData};
    std::mt19937 rng(99);
    const std::string v15 = vora::formatPreset(vora::qel::factoryPreset(80));
    for (int i = 0; i < 200; ++i) {
        std::string bytes(rng() % 600, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        // Half the cases keep a valid start so that the damage lands deep inside the groups.
        if (i % 2) bytes = v15.substr(0, rng() % v15.size()) + bytes;
        Preset output;
        std::string error;
        if (!vora::parsePreset(bytes, output, error)) { EXPECT_TRUE(messages.count(error)) << error; }
    }
}

// Groups the tests that use real files under the TempDirTest fixture; they use relative paths such
// as "sound.zanto".
class PresetFileOnDisk : public TempDirTest {};

// A successful save or load must clear the error text, which starts as "stale" so that an
// untouched error is caught.
TEST_F(PresetFileOnDisk, FactorySoundsRoundTripThroughFiles) {
    for (int i = 0; i < vora::qel::factorySoundCount; ++i) {
        SCOPED_TRACE(vora::qel::factoryName(i));
        const Preset sound = vora::qel::factoryPreset(i);
        std::string error = "stale";
        ASSERT_TRUE(vora::savePreset("sound.zanto", sound, error));
        EXPECT_EQ(error, "");
        Preset back;
        error = "stale";
        ASSERT_TRUE(vora::loadPreset("sound.zanto", back, error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(describe(back), describe(sound));
        EXPECT_EQ(back, sound);
    }
    // Successful saves leave no temporary file beside the target.
    EXPECT_FALSE(fileExists("sound.zanto.tmp"));
}

// Every path must fail with badHeader and leave the output preset as it was.
TEST_F(PresetFileOnDisk, UnreadableOrOversizedFilesFailQuicklyWithTheHeaderMessage) {
    writeTextFile("empty.zanto", "");
    ASSERT_EQ(mkdir("folder.zanto", 0755), 0);
    // A sparse 100 MB file: refused by its size, before anything is allocated for it.
    const int fd = open("huge.zanto", O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // 100 << 20 bytes is 104857600, far above the size limit.
    ASSERT_EQ(ftruncate(fd, 100 << 20), 0);
    close(fd);
    // Just above the limit, and starting like a real preset.
    std::string big = vora::formatPreset(Preset());
    // One byte above the limit, made of a valid file followed by spaces, so only the size can
    // cause the failure.
    big.resize(vora::maxPresetBytes + 1, ' ');
    writeTextFile("big.zanto", big);

    for (const char* path : {"missing.zanto", "empty.zanto", "folder.zanto", "huge.zanto", "big.zanto"}) {
        SCOPED_TRACE(path);
        const Preset before = vora::qel::factoryPreset(3);
        Preset output = before;
        std::string error;
        EXPECT_FALSE(vora::loadPreset(path, output, error));
        EXPECT_EQ(error, badHeader);
        EXPECT_EQ(output, before);
    }
    // Trailing whitespace up to the limit is still a valid file.
    big.resize(vora::maxPresetBytes);
    writeTextFile("big.zanto", big);
    Preset output;
    std::string error;
    EXPECT_TRUE(vora::loadPreset("big.zanto", output, error)) << error;
}

TEST_F(PresetFileOnDisk, SavingIntoAMissingFolderFails) {
    std::string error;
    // The save must not create the missing folder.
    EXPECT_FALSE(vora::savePreset("no-such-folder/sound.zanto", Preset(), error));
    EXPECT_EQ(error, badWrite);
    EXPECT_FALSE(fileExists("no-such-folder"));
}

TEST_F(PresetFileOnDisk, AFailedSaveLeavesThePreviousFileIntact) {
    std::string error;
    ASSERT_TRUE(vora::savePreset("sound.zanto", vora::qel::factoryPreset(1), error));
    const std::string good = readTextFile("sound.zanto");

    // The temporary file cannot be created, so the save must fail before touching the target.
    ASSERT_EQ(mkdir("sound.zanto.tmp", 0755), 0);
    EXPECT_FALSE(vora::savePreset("sound.zanto", vora::qel::factoryPreset(2), error));
    EXPECT_EQ(error, badWrite);
    EXPECT_EQ(readTextFile("sound.zanto"), good);
    ASSERT_EQ(rmdir("sound.zanto.tmp"), 0);

    // A directory in place of the target: the rename fails and the temporary file is removed.
    ASSERT_EQ(mkdir("folder.zanto", 0755), 0);
    EXPECT_FALSE(vora::savePreset("folder.zanto", Preset(), error));
    EXPECT_EQ(error, badWrite);
    EXPECT_FALSE(fileExists("folder.zanto.tmp"));

    // Once the obstacles are gone, saving works again and loads back equal.
    ASSERT_TRUE(vora::savePreset("sound.zanto", vora::qel::factoryPreset(2), error));
    Preset back;
    ASSERT_TRUE(vora::loadPreset("sound.zanto", back, error));
    EXPECT_EQ(back, vora::qel::factoryPreset(2));
}

// Makes the C library and the C++ streams use a comma as decimal point while it lives.
class CommaLocale {
  public:
    // The C locale name is copied because a later setlocale call may overwrite the string it
    // returns. The first listed locale that exists is used; if only C.UTF-8 exists, its decimal
    // point is a dot, and only the C++ side uses a comma.
    CommaLocale() : previousC_(std::setlocale(LC_ALL, nullptr)), previousCpp_(std::locale()) {
        for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR", "C.UTF-8"})
            if (std::setlocale(LC_ALL, name)) break;
        // The global C++ locale takes ownership of the facet created with new.
        std::locale::global(std::locale(std::locale::classic(), new Comma));
    }
    // Restores both locales, so later tests run in the previous ones.
    ~CommaLocale() {
        std::setlocale(LC_ALL, previousC_.c_str());
        std::locale::global(previousCpp_);
    }

  private:
    // A comma as the decimal point, a dot between thousands, and groups of three digits.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::string previousC_;
    std::locale previousCpp_;
};

TEST_F(PresetFileOnDisk, FilesUseTheCFormatWhateverTheProcessLocale) {
    const Preset sound = vora::qel::factoryPreset(85);
    // Built before the locale changes, so this text uses C-format floats.
    const std::string expected = build(15, sound);
    std::string written;
    Preset back;
    bool saved = false, loaded = false;
    std::string error;
    {
        // Saving, reading back and loading all run inside the comma locale; the checks follow once
        // the previous locales are restored.
        CommaLocale comma;
        saved = vora::savePreset("sound.zanto", sound, error);
        written = readTextFile("sound.zanto");
        loaded = vora::loadPreset("sound.zanto", back, error);
    }
    ASSERT_TRUE(saved);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(written, expected);
    EXPECT_EQ(back, sound);
}

} // namespace
