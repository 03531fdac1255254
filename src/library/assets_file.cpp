// Reading and writing the assets text of a sound slot.
//
// Layout: a version line, one line per bank slot holding two quoted names (grain source, then
// wavetable), and three groups, each introduced by its own word:
//   GRAIN-FX-1 root scale octaves division probability gate spread seed
//   mix saturation tone wow flutter hiss                   (the tape, part of the same group)
//   SAMPLE-LAYER-1 enabled level
//   EXTRA-FX-1 crusher bits hold tremolo speed width
// The groups are described once, against a field visitor, and both directions walk that
// description, so whatever is written reads back field for field.
//
// Damaged text is read as far as it makes sense, never failing as a whole:
// - A slot entry is a complete quoted string. The slot list ends at the first pair that is not
//   two of them (an unquoted word, an unterminated quote, the end of the text), and half a pair
//   is dropped. A list shorter than its version says leaves the groups to be found after it.
// - The groups are looked for in order by their words. Whatever stands between the slot list
//   and a group word, or between two groups, is skipped: a group cut short or holding a bad
//   number, stray slot lines, words of a later writer. A group whose word is missing keeps its
//   defaults and costs nothing else, as the later groups' words are never skipped. A group whose
//   numbers do not all parse, or that is cut short by the next group's word, keeps its defaults.
// - Numbers go through std::from_chars, which never consults a locale. "inf" and "nan" are
//   numbers there and reach the clamps below as non-finite values; a literal too large for a
//   float is not a number, one too small reads as zero.
//
// Version history (the first line):
//   (none)          4 slot lines, from the very start of the text
//   ZANTO-ASSETS-2  10 slot lines
//   ZANTO-ASSETS-3  13 slot lines: the sample-noise sources of slots 10..12 joined
#include "library/assets_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace {

struct Version {
    std::string_view header;
    int slots;
};

constexpr Version versions[] = {{"ZANTO-ASSETS-3", 13}, {"ZANTO-ASSETS-2", 10}};
constexpr int headerlessSlots = 4;

static_assert(versions[0].slots == assetSlotCount);

// The "C" whitespace set, spelled out so that no locale is consulted.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Prints values with single spaces between those of a line.
class TextWriter {
  public:
    void word(std::string_view w) {
        separate();
        text_ += w;
    }
    void quoted(std::string_view s) {
        separate();
        text_ += '"';
        for (char c : s) {
            if (c == '"' || c == '\\') text_ += '\\';
            text_ += c;
        }
        text_ += '"';
    }
    void field(int v) {
        char buffer[16];
        word(std::string_view(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr));
    }
    void field(float v) {
        char buffer[32];
        // Six significant digits, as %g prints them: enough for any setting a person dials in.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6).ptr;
        word(std::string_view(buffer, end));
    }
    void field(bool v) { word(v ? "1" : "0"); }
    void endLine() {
        text_ += '\n';
        lineStart_ = true;
    }
    std::string& text() { return text_; }

  private:
    void separate() {
        if (!lineStart_) text_ += ' ';
        lineStart_ = false;
    }

    std::string text_;
    bool lineStart_ = true;
};

bool parseNumber(std::string_view t, int& v) {
    const char* last = t.data() + t.size();
    const auto [end, ec] = std::from_chars(t.data(), last, v);
    return ec == std::errc{} && end == last;
}

bool parseNumber(std::string_view t, float& v) {
    const char* last = t.data() + t.size();
    const auto [end, ec] = std::from_chars(t.data(), last, v, std::chars_format::general);
    if (ec == std::errc{} && end == last) return true;
    // Too small for a float: zero, as the C library reads it. Too large: not a number.
    double wide = 0;
    const auto [wideEnd, wideEc] = std::from_chars(t.data(), last, wide, std::chars_format::general);
    if (ec != std::errc::result_out_of_range || wideEc != std::errc{} || wideEnd != last ||
        std::fabs(wide) >= 1)
        return false;
    v = static_cast<float>(wide);
    return true;
}

// Walks whitespace-separated tokens. Nothing is consumed by a read that fails; after the first
// failed number of a group the group's later numbers fail too, so a group only looks at `ok()`
// once at its end.
class TextReader {
  public:
    explicit TextReader(std::string_view text) : text_(text) {}

    // The standard quoted form: a backslash takes the next byte as it is, whatever it is.
    bool quoted(std::string& out) {
        std::size_t p = tokenStart();
        if (p == text_.size() || text_[p] != '"') return false;
        std::string s;
        for (++p; p < text_.size(); ++p) {
            char c = text_[p];
            if (c == '"') {
                out = std::move(s);
                pos_ = p + 1;
                return true;
            }
            if (c == '\\') {
                if (++p == text_.size()) break;
                c = text_[p];
            }
            s += c;
        }
        return false; // unterminated
    }

    // Consumes the next token only when it is `w`.
    bool word(std::string_view w) {
        if (peek() != w) return false;
        pos_ = tokenEnd();
        return true;
    }

    // Moves on to the next token that `wanted` accepts, or to the end.
    template <typename Wanted> void skipUntil(Wanted wanted) {
        for (std::string_view t = peek(); !t.empty() && !wanted(t); t = peek()) pos_ = tokenEnd();
    }

    void beginGroup() { ok_ = true; }
    bool ok() const { return ok_; }

    template <typename T> void field(T& v) {
        if (ok_ && parseNumber(peek(), v))
            pos_ = tokenEnd();
        else
            ok_ = false;
    }
    // Written as 0 or 1; any other integer reads as off.
    void field(bool& v) {
        int x = 0;
        field(x);
        v = x == 1;
    }
    void endLine() {}

  private:
    std::size_t tokenStart() const {
        std::size_t p = pos_;
        while (p < text_.size() && isSpace(text_[p])) ++p;
        return p;
    }
    std::size_t tokenEnd() const {
        std::size_t p = tokenStart();
        while (p < text_.size() && !isSpace(text_[p])) ++p;
        return p;
    }
    std::string_view peek() const {
        const std::size_t start = tokenStart();
        return text_.substr(start, tokenEnd() - start);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

template <typename Io, typename... T> void fields(Io& io, T&... values) { (io.field(values), ...); }

// ----------------------------------------------------------------------------------------------
// The groups, in file order, and the ranges their values are held to after reading.

template <typename Io> void grainGroup(Io& io, SoundAssets& a) {
    GeneratorSettings& g = a.generator;
    fields(io, g.root, g.scale, g.octaves, g.division, g.probability, g.gate, g.spread, g.seed);
    io.endLine();
    TapeSettings& t = a.tape;
    fields(io, t.mix, t.saturation, t.tone, t.wow, t.flutter, t.hiss);
    io.endLine();
}

template <typename Io> void sampleGroup(Io& io, SoundAssets& a) {
    fields(io, a.sampleEnabled, a.sampleLevel);
    io.endLine();
}

template <typename Io> void extraGroup(Io& io, SoundAssets& a) {
    ExtraEffects& e = a.extra;
    fields(io, e.crusher, e.bits, e.hold, e.tremolo, e.speed, e.width);
    io.endLine();
}

constexpr struct {
    int GeneratorSettings::*field;
    int lo;
    int hi;
} generatorLimits[] = {
    {&GeneratorSettings::root, 36, 84},        {&GeneratorSettings::scale, 0, 3},
    {&GeneratorSettings::octaves, 1, 3},       {&GeneratorSettings::division, 0, 3},
    {&GeneratorSettings::probability, 0, 100}, {&GeneratorSettings::gate, 5, 95},
    {&GeneratorSettings::spread, 1, 10},       {&GeneratorSettings::seed, 1, 9999},
};

template <typename Record> struct FloatLimit {
    float Record::*field;
    float lo;
    float hi;
    float fallback; // for a non-finite value, which carries no usable intent
};

constexpr FloatLimit<TapeSettings> tapeLimits[] = {
    {&TapeSettings::mix, 0, 1, 0}, {&TapeSettings::saturation, 0, 1, 0}, {&TapeSettings::tone, 0, 1, 0},
    {&TapeSettings::wow, 0, 1, 0}, {&TapeSettings::flutter, 0, 1, 0},    {&TapeSettings::hiss, 0, 1, 0},
};

constexpr FloatLimit<ExtraEffects> extraLimits[] = {
    {&ExtraEffects::crusher, 0, 1, 0}, {&ExtraEffects::bits, 2, 16, 8},     {&ExtraEffects::hold, 1, 32, 4},
    {&ExtraEffects::tremolo, 0, 1, 0}, {&ExtraEffects::speed, 0.1f, 20, 4}, {&ExtraEffects::width, 0, 2, 1},
};

// A field added to a record without a limit row would pass unchecked: break the build instead.
static_assert(std::size(generatorLimits) == sizeof(GeneratorSettings) / sizeof(int));
static_assert(std::size(tapeLimits) == sizeof(TapeSettings) / sizeof(float));
static_assert(std::size(extraLimits) == sizeof(ExtraEffects) / sizeof(float));

template <typename Record, std::size_t n> void limitFloats(Record& r, const FloatLimit<Record> (&table)[n]) {
    for (const auto& f : table) {
        float& x = r.*f.field;
        x = std::isfinite(x) ? std::clamp(x, f.lo, f.hi) : f.fallback;
    }
}

bool settleGrain(SoundAssets& a) {
    for (const auto& f : generatorLimits) {
        int& x = a.generator.*f.field;
        x = std::clamp(x, f.lo, f.hi);
    }
    limitFloats(a.tape, tapeLimits);
    return true;
}

bool settleSample(SoundAssets& a) {
    if (!std::isfinite(a.sampleLevel)) return false;
    a.sampleLevel = std::clamp(a.sampleLevel, 0.0f, 0.8f);
    return true;
}

bool settleExtra(SoundAssets& a) {
    limitFloats(a.extra, extraLimits);
    return true;
}

struct Group {
    std::string_view word;
    void (*write)(TextWriter&, SoundAssets&);
    void (*read)(TextReader&, SoundAssets&);
    // Holds what was read to its ranges; false refuses the group.
    bool (*settle)(SoundAssets&);
};

constexpr Group groups[] = {
    {"GRAIN-FX-1", grainGroup<TextWriter>, grainGroup<TextReader>, settleGrain},
    {"SAMPLE-LAYER-1", sampleGroup<TextWriter>, sampleGroup<TextReader>, settleSample},
    {"EXTRA-FX-1", extraGroup<TextWriter>, extraGroup<TextReader>, settleExtra},
};

// The first line without its line feed and any trailing whitespace (a carriage return left by
// an editor must not hide the version).
std::string_view firstLine(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    while (!line.empty() && isSpace(line.back())) line.remove_suffix(1);
    return line;
}

} // namespace

std::string writeAssets(const SoundAssets& assets) {
    SoundAssets a = assets;
    TextWriter out;
    out.word(versions[0].header);
    out.endLine();
    for (int i = 0; i < assetSlotCount; ++i) {
        out.quoted(a.grainFiles[i]);
        out.quoted(a.tableFiles[i]);
        out.endLine();
    }
    for (const Group& g : groups) {
        out.word(g.word);
        g.write(out, a);
    }
    return std::move(out.text());
}

SoundAssets readAssets(std::string_view text) {
    int slots = headerlessSlots;
    std::size_t start = 0;
    for (const Version& v : versions) {
        if (firstLine(text) != v.header) continue;
        slots = v.slots;
        const std::size_t lineEnd = text.find('\n');
        start = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    }

    SoundAssets a;
    TextReader in(text.substr(start));
    for (int i = 0; i < slots; ++i) {
        std::string grain, table;
        if (!in.quoted(grain) || !in.quoted(table)) break;
        a.grainFiles[i] = std::move(grain);
        a.tableFiles[i] = std::move(table);
    }

    for (auto g = std::begin(groups); g != std::end(groups); ++g) {
        in.skipUntil([g](std::string_view token) {
            return std::any_of(g, std::end(groups),
                               [token](const Group& later) { return later.word == token; });
        });
        if (!in.word(g->word)) continue;
        SoundAssets trial = a;
        in.beginGroup();
        g->read(in, trial);
        if (in.ok() && g->settle(trial)) a = std::move(trial);
    }
    return a;
}
