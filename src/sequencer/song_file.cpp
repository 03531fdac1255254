// Reading and writing the song text.
//
// One walk over the fields of a version drives both directions: the writer prints each value held
// to its limits, the reader parses it and checks it against the same limits. Numbers go through
// std::to_chars / std::from_chars, which never consult a locale; floats are written in the
// shortest form that reads back to the same value.
#include "sequencer/song_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <exception>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view songTags[] = {"ZANTO-SONG-1", "ZANTO-SONG-2", "ZANTO-SONG-3", "ZANTO-SONG-4",
                                         "ZANTO-SONG-5"};
static_assert(std::size(songTags) == songTextVersion);

constexpr float maxLevel = 2;
// A motion point lies within the longest song.
constexpr int maxXYTick = SongArrangement::slots * songTicksPerBar - 1;
static_assert(xyPointCapacity == static_cast<std::size_t>(maxXYTick) + 1,
              "a point per tick of the longest song must fit the motion capacity");

// Versions 1 and 2 held 16 bars per row.
constexpr int cellsPerRow(int version) { return version <= 2 ? 16 : SongArrangement::slots; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

class TextWriter {
  public:
    explicit TextWriter(std::string& out) : out_(out) {}
    void integer(int value, int low, int high) { put(std::clamp(value, low, high)); }
    void flag(bool value) { put(value ? 1 : 0); }
    void number(float value, float low, float high) {
        put(std::isnan(value) ? std::clamp(0.0f, low, high) : std::clamp(value, low, high));
    }
    void count(const std::vector<XYPoint>& points) { put(points.size()); }
    // Cell rows end every value with a space, not only the ones between values.
    void trailingSpace() {
        out_ += ' ';
        separate_ = false;
    }
    void endLine() {
        out_ += '\n';
        separate_ = false;
    }
    bool ok() const { return true; }

  private:
    template <typename T> void put(T value) {
        if (separate_) out_ += ' ';
        separate_ = true;
        char buffer[32];
        out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    }
    std::string& out_;
    bool separate_ = true; // the tag starts the first line
};

// Whitespace-separated tokens; a token that is not entirely one value within its limits fails the
// read, and every later read of the same reader fails too.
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
    // NaN and the infinities fail the range test.
    void number(float& value, float low, float high) {
        float parsed = 0;
        if (parseFloat(parsed) && parsed >= low && parsed <= high)
            value = parsed;
        else
            ok_ = false;
    }
    // The count is checked against the capacity before the list takes any memory.
    void count(std::vector<XYPoint>& points) {
        std::size_t parsed = 0;
        if (parse(parsed) && parsed <= xyPointCapacity)
            points.resize(parsed);
        else
            ok_ = false;
    }
    void trailingSpace() {}
    void endLine() {}
    bool ok() const { return ok_; }

  private:
    template <typename T> bool parse(T& value) {
        if (!ok_) return false;
        const std::string_view t = token();
        const auto [last, error] = std::from_chars(t.data(), t.data() + t.size(), value);
        return !t.empty() && error == std::errc{} && last == t.data() + t.size();
    }
    // A number too small for a float reads as the nearest float, zero at worst, as a stream would
    // read it; one too large is refused like any malformed number.
    bool parseFloat(float& value) {
        if (!ok_) return false;
        const std::string_view t = token();
        const char* end = t.data() + t.size();
        const auto [last, error] = std::from_chars(t.data(), end, value);
        if (!t.empty() && error == std::errc{} && last == end) return true;
        double wide = 0;
        const auto [wideLast, wideError] = std::from_chars(t.data(), end, wide);
        if (error != std::errc::result_out_of_range || wideError != std::errc{} || wideLast != end ||
            !(std::fabs(wide) < 1))
            return false;
        value = static_cast<float>(wide);
        return true;
    }
    std::string_view text_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// A row of cells, each followed by one space.
template <typename Io, typename Row> void cellRow(Io& io, Row& row, int cells, int high) {
    for (int i = 0; i < cells; ++i) {
        io.integer(row[static_cast<std::size_t>(i)], -1, high);
        io.trailingSpace();
    }
    io.endLine();
}

// The count, then "tick x y" per point with ticks strictly increasing from 0.
template <typename Io, typename Points> void motionFields(Io& io, Points& points) {
    io.count(points);
    io.endLine();
    int earliest = 0;
    for (auto& point : points) {
        io.integer(point.tick, earliest, maxXYTick);
        io.number(point.x, -1, 1);
        io.number(point.y, -1, 1);
        io.endLine();
        if (!io.ok()) return;
        earliest = point.tick + 1;
    }
}

// The fields of one version after its tag, in file order.
template <typename Io, typename Mixer, typename Song>
void songFields(Io& io, int version, Mixer& mixer, Song& song) {
    const int cells = cellsPerRow(version);
    io.flag(song.enabled);
    io.integer(song.bars, 1, cells);
    io.endLine();
    if (version >= 4) {
        io.flag(mixer.xyEnabled);
        io.number(mixer.xyX, -1, 1);
        io.number(mixer.xyY, -1, 1);
        io.endLine();
    }
    if (version >= 5) motionFields(io, mixer.xyMotion);
    for (auto& strip : mixer.tracks) {
        io.number(strip.level, 0, maxLevel);
        io.number(strip.pan, -1, 1);
        io.flag(strip.mute);
        io.flag(strip.solo);
        io.endLine();
    }
    for (auto& row : song.clips) cellRow(io, row, cells, songSoundSlots);
    if (version >= 2)
        for (auto& row : song.patterns) cellRow(io, row, cells, songPatternSlots);
}

// The motion points a reader accepts: in range, strictly increasing, at most the capacity.
std::vector<XYPoint> readablePoints(const std::vector<XYPoint>& points) {
    std::vector<XYPoint> kept;
    kept.reserve(std::min(points.size(), xyPointCapacity));
    int earliest = 0;
    for (const XYPoint& point : points) {
        if (kept.size() == xyPointCapacity) break;
        if (point.tick < earliest || point.tick > maxXYTick) continue;
        kept.push_back(point);
        earliest = point.tick + 1;
    }
    return kept;
}

} // namespace

std::string writeSong(const SongMixer& mixer, const SongArrangement& song) {
    SongMixer held;
    held.tracks = mixer.tracks;
    held.xyEnabled = mixer.xyEnabled;
    held.xyX = mixer.xyX;
    held.xyY = mixer.xyY;
    held.xyMotion = readablePoints(mixer.xyMotion);
    std::string out(songTags[songTextVersion - 1]);
    TextWriter writer(out);
    songFields(writer, songTextVersion, std::as_const(held), song);
    return out;
}

bool readSong(std::string_view text, SongMixer& mixer, SongArrangement& song) {
    try {
        TextReader in(text);
        const auto found = std::find(std::begin(songTags), std::end(songTags), in.token());
        if (found == std::end(songTags)) return false;
        // Older versions leave the pad off and centred, without motion, and their pattern cells 0.
        SongMixer readMixer;
        SongArrangement readArrangement;
        songFields(in, static_cast<int>(found - std::begin(songTags)) + 1, readMixer, readArrangement);
        if (!in.ok()) return false;
        mixer.tracks = readMixer.tracks;
        mixer.xyEnabled = readMixer.xyEnabled;
        mixer.xyX = readMixer.xyX;
        mixer.xyY = readMixer.xyY;
        mixer.xyMotion = std::move(readMixer.xyMotion);
        song = readArrangement;
        return true;
    } catch (const std::exception&) { return false; }
}
