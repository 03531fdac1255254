// Reading and writing the drum text and the drum file.
//
// One walk over the fields of a version drives both the writer and the reader: the writer prints
// each value held to its limits, the reader parses and checks it against the same limits. Numbers
// go through std::to_chars / std::from_chars, which never consult a locale; floats are written in
// the shortest form that reads back to the same value.
#include "sequencer/drum_file.h"

#include "sequencer/drum_sample_file.h"

#include <vora/file_io.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <utility>

namespace {

constexpr std::string_view drumTags[] = {"ZANTO-DRUMS-1", "ZANTO-DRUMS-2"};
static_assert(std::size(drumTags) == drumTextVersion);

constexpr int maxResolution = static_cast<int>(drumDivisions.size()) - 1;
constexpr float maxTune = 12;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

class TextWriter {
  public:
    explicit TextWriter(std::string& out) : out_(out) {}
    void integer(int value, int low, int high) { put(std::clamp(value, low, high)); }
    void flag(bool value) { put(value ? 1 : 0); }
    void number(float value, float low, float high) {
        put(std::isnan(value) ? low : std::clamp(value, low, high));
    }
    void steps(const DrumSteps& steps) {
        separate();
        out_ += steps.to_string();
    }
    void endLine() {
        out_ += '\n';
        lineStart_ = true;
    }
    bool ok() const { return true; }

  private:
    template <typename T> void put(T value) {
        separate();
        char buffer[32];
        out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    }
    void separate() {
        if (!lineStart_) out_ += ' ';
        lineStart_ = false;
    }
    std::string& out_;
    bool lineStart_ = false; // the tag starts the first line
};

// Whitespace-separated tokens; a token that is not entirely one value within its limits fails
// the read, and every later read of the same reader fails too.
class TextReader {
  public:
    explicit TextReader(std::string_view text) : text_(text) {}

    std::string_view token() {
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
        const std::size_t first = at_;
        while (at_ < text_.size() && !isSpace(text_[at_])) ++at_;
        return text_.substr(first, at_ - first);
    }
    void integer(int& value, int low, int high) {
        int parsed = 0;
        if (parse(parsed) && parsed >= low && parsed <= high)
            value = parsed;
        else
            ok_ = false;
    }
    void flag(bool& value) {
        int parsed = 0;
        integer(parsed, 0, 1);
        if (ok_) value = parsed == 1;
    }
    // NaN fails the range test as well.
    void number(float& value, float low, float high) {
        float parsed = 0;
        if (parse(parsed) && parsed >= low && parsed <= high)
            value = parsed;
        else
            ok_ = false;
    }
    // Exactly one character '0' or '1' per tick, the last tick first. A bit set built straight
    // from the text would throw on any other character and pad a short string silently.
    void steps(DrumSteps& steps) {
        const std::string_view bits = token();
        if (!ok_ || bits.size() != maxDrumTicks) {
            ok_ = false;
            return;
        }
        DrumSteps read;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if (bits[i] != '0' && bits[i] != '1') {
                ok_ = false;
                return;
            }
            if (bits[i] == '1') read.set(maxDrumTicks - 1 - i);
        }
        steps = read;
    }
    void mask(DrumSteps& steps) {
        int parsed = 0;
        integer(parsed, 0, 0xFFFF);
        if (ok_) steps = legacyDrumSteps(static_cast<std::uint16_t>(parsed));
    }
    // A standard quoted string: '"', any characters with '"' and '\' escaped by '\', '"'.
    void quoted(std::string& value) {
        if (!ok_) return;
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
        if (at_ >= text_.size() || text_[at_] != '"') {
            ok_ = false;
            return;
        }
        std::string read;
        for (++at_; at_ < text_.size(); ++at_) {
            char c = text_[at_];
            if (c == '"') {
                ++at_;
                value = std::move(read);
                return;
            }
            if (c == '\\' && ++at_ < text_.size()) c = text_[at_];
            if (read.size() == maxDrumNameLength) break;
            read += c;
        }
        ok_ = false; // no closing quote, or too long
    }
    void endLine() {}
    bool ok() const { return ok_; }
    std::size_t position() const { return at_; }

  private:
    template <typename T> bool parse(T& value) {
        if (!ok_) return false;
        const std::string_view t = token();
        const auto [last, error] = std::from_chars(t.data(), t.data() + t.size(), value);
        return error == std::errc{} && last == t.data() + t.size() && !t.empty();
    }
    std::string_view text_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The fields of one version after its tag, in file order.
template <int version, typename Io, typename Pattern> void drumFields(Io& io, Pattern& pattern) {
    io.integer(pattern.kit, 0, 1);
    io.flag(pattern.enabled);
    io.number(pattern.volume, 0, 1);
    if constexpr (version >= 2) {
        io.integer(pattern.bars, 1, maxDrumBars);
        io.integer(pattern.resolution, 0, maxResolution);
    }
    io.endLine();
    for (auto& track : pattern.tracks) {
        if constexpr (version >= 2) {
            io.steps(track.hits);
            io.steps(track.accents);
        } else {
            io.mask(track.hits);
            io.mask(track.accents);
        }
        io.number(track.level, 0, 1);
        io.number(track.tune, -maxTune, maxTune);
        io.number(track.decay, 0, 1);
        io.number(track.tone, 0, 1);
        io.number(track.pan, -1, 1);
        io.endLine();
    }
}

bool readDrumsFrom(TextReader& in, DrumPattern& out) {
    const std::string_view tag = in.token();
    const auto found = std::find(std::begin(drumTags), std::end(drumTags), tag);
    if (found == std::end(drumTags)) return false;
    DrumPattern pattern; // version 1 keeps one bar on the 1/16 grid
    if (found == std::begin(drumTags))
        drumFields<1>(in, pattern);
    else
        drumFields<2>(in, pattern);
    if (!in.ok()) return false;
    for (DrumTrack& track : pattern.tracks) track.accents &= track.hits;
    out = pattern;
    return true;
}

} // namespace

void writeDrums(std::string& out, const DrumPattern& pattern) {
    out += drumTags[drumTextVersion - 1];
    TextWriter writer(out);
    DrumPattern held = pattern;
    for (DrumTrack& track : held.tracks) track.accents &= track.hits;
    drumFields<drumTextVersion>(writer, std::as_const(held));
}

bool readDrums(std::string_view text, DrumPattern& pattern, std::size_t* consumed) {
    try {
        TextReader in(text);
        if (!readDrumsFrom(in, pattern)) return false;
        if (consumed != nullptr) *consumed = in.position();
        return true;
    } catch (const std::exception&) { return false; }
}

std::string encodeDrumFile(const DrumPattern& pattern, const DrumFileNames& names) {
    std::string out;
    out.reserve(2 * drumParts * (maxDrumTicks + 64));
    writeDrums(out, pattern);
    for (const std::string& name : names) {
        out += '"';
        for (char c : name) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += "\"\n";
    }
    return out;
}

bool decodeDrumFile(std::string_view text, DrumPattern& pattern, DrumFileNames& names) {
    try {
        TextReader in(text);
        DrumPattern readPattern;
        DrumFileNames readNames;
        if (!readDrumsFrom(in, readPattern)) return false;
        for (std::string& name : readNames) in.quoted(name);
        if (!in.ok()) return false;
        pattern = readPattern;
        names.swap(readNames);
        return true;
    } catch (const std::exception&) { return false; }
}

bool writeDrumFile(const std::string& path, const DrumPattern& pattern, const DrumFileNames& names) {
    try {
        return vora::writeFileReplacing(path, encodeDrumFile(pattern, names));
    } catch (const std::exception&) { return false; }
}

bool readDrumFile(const std::string& path, DrumPattern& pattern, DrumFileNames& names, DrumSamples& samples) {
    try {
        std::string text;
        if (!vora::readWholeFile(path, text, maxDrumFileBytes)) return false;
        DrumPattern readPattern;
        DrumFileNames readNames;
        if (!decodeDrumFile(text, readPattern, readNames)) return false;
        DrumSamples readSamples;
        for (std::size_t i = 0; i < readNames.size(); ++i)
            if (!readNames[i].empty() && !readDrumSample(readNames[i], readSamples[i])) return false;
        pattern = readPattern;
        names.swap(readNames);
        samples.swap(readSamples);
        return true;
    } catch (const std::exception&) { return false; }
}
