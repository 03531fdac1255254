// Reading and writing the preset text file.
//
// The layout is described once, as a list of steps in file order. Each step is written against
// a field visitor: the writer visits every step and prints the values, the reader visits the
// steps the file's version contains, stores the values and checks them. Keeping one description
// for both directions is what guarantees that a saved file reads back field for field.
//
// Numbers go through std::to_chars / std::from_chars, which never consult a locale, so a file
// written or read while the process runs with a comma-decimal locale is still in the "C" form.
#include <vora/file_io.h>
#include <vora/preset.h>
#include <vora/preset_file.h>

#include <charconv>
#include <cmath>
#include <iterator>
#include <type_traits>

namespace vora {
namespace {

constexpr std::string_view presetTag = "QEL-VORA";

// The limits of enumerations and indices as they grew with the versions. A limit that a version
// does not use yet (routes before version 2, oscillators before 6) keeps its first value.
struct Rules {
    int version;
    unsigned wave;
    unsigned routeSource;
    unsigned routeTarget;
    unsigned oscSource;
    unsigned oscBank;
    unsigned oscAlgorithm;
};

constexpr Rules rulesByVersion[] = {
    // version, wave, route source, route target, osc source, osc bank, osc algorithm
    {1, 2, 4, 3, 3, 8, 3},     {2, 2, 4, 3, 3, 8, 3},     {3, 2, 4, 3, 3, 8, 3},     {4, 3, 6, 5, 3, 8, 3},
    {5, 3, 6, 5, 3, 8, 3},     {6, 3, 6, 5, 3, 8, 3},     {7, 3, 6, 5, 4, 8, 3},     {8, 3, 6, 5, 4, 40, 3},
    {9, 3, 8, 5, 4, 40, 3},    {10, 3, 8, 5, 4, 40, 3},   {11, 3, 9, 7, 4, 40, 3},   {12, 3, 9, 31, 4, 40, 7},
    {13, 3, 10, 49, 6, 40, 7}, {14, 3, 10, 49, 6, 40, 7}, {15, 3, 10, 49, 6, 40, 7},
};
static_assert(std::size(rulesByVersion) == presetVersion);

// Compared as unsigned so that a negative value read into a signed enumeration is out of range.
template <typename E> bool above(E value, unsigned limit) { return static_cast<unsigned>(value) > limit; }

// Prints values in the current layout: single spaces between the values of a line.
class FieldWriter {
  public:
    void field(float v) {
        separate();
        char buffer[32];
        // Nine significant digits identify every float, so the reader gets the same bits back.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 9).ptr;
        text_.append(buffer, end);
    }
    void field(bool v) {
        separate();
        text_ += v ? '1' : '0';
    }
    template <typename T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
    void field(T v) {
        separate();
        char buffer[16];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(v)).ptr;
        text_.append(buffer, end);
    }
    void endLine() {
        text_ += '\n';
        lineStart_ = true;
    }
    // Line 24 and the partial lines end in a space; kept so that files stay byte-identical to those
    // written before.
    void trailingSpace() { text_ += ' '; }
    bool ok() const { return true; }
    std::string& text() { return text_; }

  private:
    void separate() {
        if (!lineStart_) text_ += ' ';
        lineStart_ = false;
    }

    std::string text_;
    bool lineStart_ = true;
};

// Reads whitespace-separated tokens. A token that is not entirely one number of the field's type
// fails the read, and every later read of the same reader fails too, so a step only needs to
// look at `ok()` once at its end.
class FieldReader {
  public:
    explicit FieldReader(std::string_view text) : rest_(text) {}

    void field(float& v) {
        const std::string_view t = token();
        const char* last = t.data() + t.size();
        const auto [end, ec] = std::from_chars(t.data(), last, v, std::chars_format::general);
        if (ec == std::errc{} && end == last) return;
        // A number too small for a float reads as zero, as the C library reads it; one too large
        // for a float is refused like any malformed number.
        double wide = 0;
        const auto [wideEnd, wideEc] = std::from_chars(t.data(), last, wide, std::chars_format::general);
        if (ec == std::errc::result_out_of_range && wideEc == std::errc{} && wideEnd == last &&
            std::fabs(wide) < 1)
            v = static_cast<float>(wide);
        else
            ok_ = false;
    }
    // "0" or "1"; any other number is malformed.
    void field(bool& v) {
        int x = 0;
        field(x);
        if (x != 0 && x != 1) ok_ = false;
        v = x == 1;
    }
    template <typename T>
    requires std::is_integral_v<T>
    void field(T& v) {
        const std::string_view t = token();
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc{} || end != t.data() + t.size()) ok_ = false;
    }
    template <typename E>
    requires std::is_enum_v<E>
    void field(E& v) {
        std::underlying_type_t<E> x{};
        field(x);
        v = static_cast<E>(x);
    }
    void endLine() {}
    void trailingSpace() {}
    bool ok() const { return ok_; }

    // The next token, empty at the end of the text.
    std::string_view token() {
        skipWhitespace();
        std::size_t n = 0;
        while (n < rest_.size() && !isSpace(rest_[n])) ++n;
        const std::string_view t = rest_.substr(0, n);
        rest_.remove_prefix(n);
        if (t.empty()) ok_ = false;
        return t;
    }
    bool atEnd() {
        skipWhitespace();
        return rest_.empty();
    }

  private:
    // The "C" whitespace set, spelled out so that no locale is consulted.
    static bool isSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    void skipWhitespace() {
        while (!rest_.empty() && isSpace(rest_.front())) rest_.remove_prefix(1);
    }

    std::string_view rest_;
    bool ok_ = true;
};

template <typename Io, typename... T> void fields(Io& io, T&... values) { (io.field(values), ...); }

template <typename Io> void envelopeLine(Io& io, ADSRSettings& e) {
    fields(io, e.attack, e.decay, e.sustain, e.release);
    io.endLine();
}

// ----------------------------------------------------------------------------------------------
// The steps, in file order. Each returns null when its values were read and pass the version's
// checks, otherwise the message of the failure.

template <typename Io> const char* classicVoice(Io& io, Preset& p, const Rules&) {
    // The waves are checked only at the very end, after every other group.
    fields(io, p.wave1, p.wave2);
    io.endLine();
    fields(io, p.detune, p.pulseWidth, p.pwm, p.cutoff, p.resonance, p.filterEnv, p.lfoRate, p.vibrato,
           p.chorus, p.gain);
    io.endLine();
    envelopeLine(io, p.amp);
    envelopeLine(io, p.filter);
    return io.ok() ? nullptr : "Truncated or invalid preset";
}

template <typename Io> const char* modulationRoutes(Io& io, Preset& p, const Rules& rules) {
    const int count = rules.version >= 14 ? 16 : 4;
    for (int i = 0; i < count; ++i) {
        ModRoute& r = p.matrix[i];
        fields(io, r.source, r.target, r.depth);
        io.endLine();
        if (!io.ok() || above(r.source, rules.routeSource) || above(r.target, rules.routeTarget))
            return "Invalid modulation route";
    }
    return nullptr;
}

template <typename Io> const char* soundExtensions(Io& io, Preset& p, const Rules&) {
    fields(io, p.voiceMode, p.glide, p.osc2Semitones, p.subLevel, p.hardSync, p.lfoShape, p.bendRange,
           p.oscMix);
    io.endLine();
    if (!io.ok() || above(p.voiceMode, 2) || above(p.lfoShape, 4)) return "Invalid sound extensions";
    return nullptr;
}

template <typename Io> const char* synthEngine(Io& io, Preset& p, const Rules&) {
    fields(io, p.type, p.fmRatio, p.fmDepth, p.fmFeedback, p.wtPosition, p.wtLfo);
    io.endLine();
    return !io.ok() || above(p.type, 2) ? "Invalid synth engine" : nullptr;
}

template <typename Io> const char* performance(Io& io, Preset& p, const Rules&) {
    fields(io, p.drive, p.delayTime, p.delayFeedback, p.delayMix, p.reverbMix, p.arpEnabled, p.arpFigure,
           p.arpGrid, p.arpOctaves, p.arpGate, p.arpLatch, p.brightness, p.movement, p.bite, p.space,
           p.wtBank);
    io.trailingSpace();
    io.endLine();
    return io.ok() ? nullptr : "Invalid performance extensions";
}

template <typename Io> const char* hybridHeader(Io& io, Preset& p, const Rules&) {
    io.field(p.hybrid);
    io.endLine();
    return io.ok() ? nullptr : "Invalid hybrid header";
}

template <typename Io> const char* oscillators(Io& io, Preset& p, const Rules& rules) {
    for (HybridOscillator& o : p.osc) {
        fields(io, o.source, o.wave, o.bank, o.algorithm, o.level, o.tune, o.phase, o.random, o.width, o.pwm,
               o.position, o.scan, o.ratio, o.depth, o.feedback, o.fine);
        if (!io.ok() || above(o.source, rules.oscSource) || above(o.wave, 3) || o.bank > rules.oscBank ||
            o.algorithm > rules.oscAlgorithm)
            return "Invalid oscillator settings";
        if (rules.version >= 7) {
            fields(io, o.grainSize, o.grainDensity, o.grainSpray, o.grainReverse);
            if (!io.ok()) return "Invalid grain settings";
        }
        io.endLine();
    }
    return nullptr;
}

template <typename Io> const char* lfoExtensions(Io& io, Preset& p, const Rules&) {
    fields(io, p.lfo2Rate, p.lfo2Shape, p.lfo3Rate, p.lfo3Shape, p.lfo3Morph);
    io.endLine();
    if (!io.ok() || p.lfo2Shape > 3 || p.lfo3Shape > motionShapeCount - 1) return "Invalid LFO extensions";
    return nullptr;
}

template <typename Io> const char* fmOperators(Io& io, Preset& p, const Rules& rules) {
    const int count = rules.version >= 12 ? 6 : 4;
    for (HybridOscillator& o : p.osc) {
        io.field(o.fmMode);
        io.endLine();
        if (!io.ok()) return "Invalid FM mode";
        for (int i = 0; i < count; ++i) {
            FmOperator& op = o.operators[i];
            fields(io, op.ratio, op.level, op.velocity, op.attack, op.decay, op.sustain, op.release);
            io.endLine();
            if (!io.ok()) return "Invalid FM operator";
        }
    }
    return nullptr;
}

template <typename Io> const char* noise(Io& io, Preset& p, const Rules&) {
    fields(io, p.noiseLevel, p.noiseColor, p.noiseTone, p.noiseBank, p.noiseSpeed, p.noisePosition);
    envelopeLine(io, p.noiseEnvelope);
    if (!io.ok() || p.noiseColor > 3 || p.noiseBank > sampleBankCapacity - 1) return "Invalid Noise settings";
    return nullptr;
}

template <typename Io> const char* colorSettings(Io& io, Preset& p, const Rules&) {
    fields(io, p.filterType, p.filterDrive, p.noiseKeytrack, p.noiseRandom);
    io.endLine();
    return io.ok() ? nullptr : "Invalid color settings";
}

template <typename Io> const char* lfoClocks(Io& io, Preset& p, const Rules&) {
    for (int k = 0; k < 3; ++k) {
        fields(io, p.lfoSync[k], p.lfoGrid[k], p.lfoReset[k]);
        io.endLine();
        if (!io.ok()) return "Invalid LFO clock";
    }
    return nullptr;
}

template <typename Io> const char* sourceExtensions(Io& io, Preset& p, const Rules&) {
    for (HybridOscillator& o : p.osc) {
        fields(io, o.unison, o.unisonDetune, o.stereo, o.drift, o.sync, o.ring, o.warpMode, o.warp,
               o.grainShape, o.grainPitch, o.trim, o.fmSix);
        io.endLine();
        if (!io.ok()) return "Invalid source extensions";
        for (FmOperator& op : o.operators) {
            fields(io, op.fixed, op.frequency);
            io.endLine();
            if (!io.ok()) return "Invalid fixed operator";
        }
    }
    return nullptr;
}

template <typename Io> const char* lfo4(Io& io, Preset& p, const Rules&) {
    fields(io, p.lfo4Rate, p.lfo4Sync, p.lfo4Grid, p.lfo4Reset);
    io.endLine();
    return io.ok() ? nullptr : "Invalid LFO4 settings";
}

template <typename Io> const char* userCurve(Io& io, Preset& p, const Rules&) {
    for (int i = 0; i < 16; ++i) {
        fields(io, p.lfo4Points[i], p.lfo4Curve[i], p.lfo4Step[i]);
        io.endLine();
        if (!io.ok()) return "Invalid user curve";
    }
    return nullptr;
}

template <typename Io> const char* spectralSources(Io& io, Preset& p, const Rules&) {
    for (HybridOscillator& o : p.osc) {
        fields(io, o.pluckDecay, o.pluckDamping, o.pluckPick, o.pluckBrightness, o.pluckStiffness,
               o.additiveTilt, o.additiveOdd, o.additiveStretch, o.additiveDrive);
        io.endLine();
        if (!io.ok()) return "Invalid spectral source";
        for (float& partial : o.partials) io.field(partial);
        io.trailingSpace();
        io.endLine();
        if (!io.ok()) return "Invalid partial level";
    }
    return nullptr;
}

template <typename Io> const char* effects(Io& io, Preset& p, const Rules&) {
    fields(io, p.chorusRate, p.chorusDepth, p.chorusWidth, p.reverbDecay, p.reverbDamping, p.driveBlend);
    io.endLine();
    return io.ok() ? nullptr : "Invalid effect parameters";
}

template <typename Io> const char* grainRegions(Io& io, Preset& p, const Rules&) {
    for (HybridOscillator& o : p.osc) {
        fields(io, o.grainStart, o.grainEnd, o.wtBend);
        io.endLine();
        if (!io.ok()) return "Invalid grain region or wavetable settings";
    }
    return nullptr;
}

template <typename Io> struct Step {
    int since; // first version that holds the step
    const char* (*run)(Io&, Preset&, const Rules&);
};

// In file order; `since` never decreases, so a file's groups are a prefix of this list.
template <typename Io>
constexpr Step<Io> steps[] = {
    {1, classicVoice<Io>},      {2, modulationRoutes<Io>},
    {3, soundExtensions<Io>},   {4, synthEngine<Io>},
    {5, performance<Io>},       {6, hybridHeader<Io>},
    {6, oscillators<Io>},       {9, lfoExtensions<Io>},
    {10, fmOperators<Io>},      {11, noise<Io>},
    {12, colorSettings<Io>},    {12, lfoClocks<Io>},
    {12, sourceExtensions<Io>}, {13, lfo4<Io>},
    {13, userCurve<Io>},        {13, spectralSources<Io>},
    {14, effects<Io>},          {15, grainRegions<Io>},
};

bool fail(std::string& error, const char* message) {
    error = message;
    return false;
}

} // namespace

std::string formatPreset(const Preset& input) {
    Preset p = sanitize(input);
    FieldWriter out;
    out.text() = std::string(presetTag) + ' ' + std::to_string(presetVersion) + '\n';
    // A sanitized sound passes every check of the current version, so the steps cannot fail here.
    for (const auto& step : steps<FieldWriter>) step.run(out, p, rulesByVersion[presetVersion - 1]);
    return std::move(out.text());
}

bool parsePreset(std::string_view text, Preset& output, std::string& error) {
    error.clear();
    FieldReader in(text);
    const std::string_view tag = in.token();
    int version = 0;
    in.field(version);
    if (!in.ok() || tag != presetTag || version < 1 || version > presetVersion)
        return fail(error, "Unsupported preset header");

    const Rules& rules = rulesByVersion[version - 1];
    Preset p;
    for (const auto& step : steps<FieldReader>) {
        if (step.since > version) break;
        if (const char* message = step.run(in, p, rules)) return fail(error, message);
    }
    if (!in.atEnd() || above(p.wave1, rules.wave) || above(p.wave2, rules.wave))
        return fail(error, "Invalid preset data");
    output = sanitize(p);
    return true;
}

bool savePreset(const std::string& path, const Preset& input, std::string& error) {
    error.clear();
    if (writeFileReplacing(path, formatPreset(input))) return true;
    return fail(error, "Could not write preset");
}

bool loadPreset(const std::string& path, Preset& output, std::string& error) {
    error.clear();
    std::string text;
    if (!readWholeFile(path, text, maxPresetBytes)) return fail(error, "Unsupported preset header");
    return parsePreset(text, output, error);
}

} // namespace vora
