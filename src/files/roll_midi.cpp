#include "files/roll_midi.h"

#include <vora/file_io.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>

namespace rollMidi {

std::uint8_t Reader::byte() {
    if (at >= end) {
        ok = false;
        return 0;
    }
    return data[at++];
}

std::uint32_t Reader::big(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | byte();
    return value;
}

std::uint32_t Reader::variable() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t next = byte();
        value = value << 7 | (next & 0x7Fu);
        if ((next & 0x80u) == 0) return value;
    }
    ok = false;
    return 0;
}

void Reader::skip(std::size_t size) {
    if (size > left()) {
        ok = false;
        return;
    }
    at += size;
}

namespace {

// ---- Writing ----

struct Event {
    std::uint32_t tick;
    std::uint32_t pitch;
    std::uint32_t velocity; // 0 = note-off
};

// A note ends after its length, at the end of the export, or where the next note of its pitch
// begins (also across the loop seam), because the player retriggers a pitch there. A zero length
// sounds for one tick when played, so it is written as one: a note-off at the note-on's own tick
// would sort before it and leave the note hanging.
std::uint32_t noteStop(const PianoRoll& roll, int start, std::size_t pitch, int length, int end) {
    const int ticks = roll.ticks();
    const int stop = std::min(start + std::max(length, 1), end);
    for (int j = start + 1; j < stop; ++j)
        if (roll.notes[static_cast<std::size_t>(j % ticks)][pitch].velocity > 0)
            return static_cast<std::uint32_t>(j);
    return static_cast<std::uint32_t>(stop);
}

// Whether a row holds any note. Most rows are empty, and one pass that folds the velocities
// together (which the compiler does many cells at a time) skips them cheaply.
bool holdsNotes(const PianoRoll::Row& row) {
    unsigned any = 0;
    for (const PianoRoll::Note& note : row) any |= note.velocity;
    return any != 0;
}

// The pattern loops to fill `end` ticks and its last pass is cut there. Note-offs sort before
// note-ons of the same tick so that a retriggered pitch is released first; pitch breaks the
// remaining ties so that a pattern always gives the same bytes.
std::vector<Event> collectEvents(const PianoRoll& roll, int end) {
    std::vector<Event> events;
    const int ticks = roll.ticks();
    for (int offset = 0; offset < end; offset += ticks)
        for (int tick = 0; tick < ticks && offset + tick < end; ++tick) {
            const PianoRoll::Row& row = roll.notes[static_cast<std::size_t>(tick)];
            if (!holdsNotes(row)) continue;
            for (std::size_t pitch = 0; pitch < row.size(); ++pitch) {
                if (row[pitch].velocity == 0) continue;
                const int start = offset + tick;
                const auto key = static_cast<std::uint32_t>(pitch);
                events.push_back({static_cast<std::uint32_t>(start), key, row[pitch].velocity});
                events.push_back({noteStop(roll, start, pitch, row[pitch].length, end), key, 0});
            }
        }
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return std::tie(a.tick, a.velocity, a.pitch) < std::tie(b.tick, b.velocity, b.pitch);
    });
    return events;
}

void putBig(Bytes& out, std::uint32_t value, int count) {
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift & 0xFFu));
}

// Most significant 7-bit group first, bit 7 set on every byte but the last. Values here stay far
// below the 28 bits four bytes can hold.
void putVariable(Bytes& out, std::uint32_t value) {
    std::array<std::uint8_t, 4> groups{};
    int count = 0;
    do {
        groups[static_cast<std::size_t>(count++)] = static_cast<std::uint8_t>(value & 0x7Fu);
        value >>= 7;
    } while (value != 0 && count < 4);
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(groups[static_cast<std::size_t>(i)] | (i > 0 ? 0x80 : 0)));
}

void putText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The tempo meta event, the notes on channel 1 with a status byte each, and the end of track at
// `end`. The bpm is clamped as the player clamps it: 0 would divide by zero, and below 4 bpm the
// tempo would not fit its three bytes.
Bytes trackData(const std::vector<Event>& events, int bpm, int end) {
    Bytes track = {0x00, 0xFF, 0x51, 0x03};
    const auto clamped = static_cast<std::uint32_t>(PianoRoll::engineTempo(bpm));
    putBig(track, 60000000u / clamped, 3);
    std::uint32_t previous = 0;
    for (const Event& event : events) {
        putVariable(track, event.tick - previous);
        track.push_back(event.velocity > 0 ? 0x90 : 0x80);
        track.push_back(static_cast<std::uint8_t>(event.pitch));
        track.push_back(static_cast<std::uint8_t>(event.velocity));
        previous = event.tick;
    }
    putVariable(track, static_cast<std::uint32_t>(end) - previous);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    return track;
}

// ---- Reading ----

// File times are kept below this so that no sum of deltas or product with 48 can overflow; it
// still lies far beyond the last tick a pattern can hold at any division.
constexpr std::uint64_t maxTime = std::uint64_t{1} << 40;

// A file is read twice: first to check it and find its length, then, only once it is known to be
// good, again into a pattern allocated at its final size. A pattern of 64 bars is over 6 MB, and
// growing one note by note, or building one for a file that turns out broken, costs far more than
// the second parse.
struct Import {
    PianoRoll* roll = nullptr; // null while checking: nothing is written
    int bpm = 120;
    std::uint32_t ppq = 1;
    bool foundTempo = false;
    bool foundNote = false;
    int ignored = 0;
    int lastTick = 0;
    // Per channel and key: start tick + 1 of the sounding note, 0 = none. Reset per track.
    std::array<std::array<int, 128>, 16> starts{};
};

// The nearest sequencer tick of a file time, not yet capped at the limit.
std::uint64_t nearestTick(const Import& import, std::uint64_t time) {
    return (time * division + import.ppq / 2) / import.ppq;
}
int cappedTick(const Import& import, std::uint64_t time) {
    return static_cast<int>(std::min<std::uint64_t>(nearestTick(import, time), limit));
}

PianoRoll::Note& cell(Import& import, int tick, int key) {
    return import.roll->notes[static_cast<std::size_t>(tick)][static_cast<std::size_t>(key)];
}

// A note-on of a key that is still sounding on its channel ends the earlier note there, as the
// player's retrigger would; the earlier cell keeps the time it really sounded.
void noteOn(Import& import, int channel, int key, int velocity, std::uint64_t time) {
    const std::uint64_t exact = nearestTick(import, time);
    if (exact >= static_cast<std::uint64_t>(limit)) {
        ++import.ignored;
        return;
    }
    const int tick = static_cast<int>(exact);
    int& start = import.starts[static_cast<std::size_t>(channel)][static_cast<std::size_t>(key)];
    if (import.roll != nullptr) {
        if (start != 0 && start - 1 < tick)
            cell(import, start - 1, key).length = static_cast<std::uint16_t>(tick - (start - 1));
        cell(import, tick, key) = {static_cast<std::uint8_t>(velocity), 1};
    }
    start = tick + 1;
    import.lastTick = std::max(import.lastTick, tick + 1);
    import.foundNote = true;
}

void noteOff(Import& import, int channel, int key, std::uint64_t time) {
    int& start = import.starts[static_cast<std::size_t>(channel)][static_cast<std::size_t>(key)];
    if (start == 0) return;
    const int tick = cappedTick(import, time);
    const int s = start - 1;
    import.lastTick = std::max(import.lastTick, tick);
    if (import.roll != nullptr)
        cell(import, s, key).length = static_cast<std::uint16_t>(std::max(tick - s, 1));
    start = 0;
}

// A meta event after its 0xFF. Only a tempo at the very start and the end of track matter.
void readMeta(Reader& track, Import& import, std::uint64_t time, bool& endOfTrack) {
    const std::uint8_t type = track.byte();
    const std::uint32_t length = track.variable();
    if (!track.ok) return;
    if (type == 0x51 && length == 3) {
        const std::uint32_t tempo = track.big(3);
        if (track.ok && !import.foundTempo && time == 0 && tempo != 0) {
            // The nearest whole bpm: writers round the tempo to whole microseconds either way, and
            // 105 bpm stored as 571429 us must not come back as 104.
            import.bpm = static_cast<int>(std::clamp<std::uint32_t>((60000000u + tempo / 2) / tempo,
                                                                    PianoRoll::minBpm, PianoRoll::maxBpm));
            import.foundTempo = true;
        }
        return;
    }
    track.skip(length);
    if (type == 0x2F && track.ok) {
        import.lastTick = std::max(import.lastTick, cappedTick(import, time));
        endOfTrack = true;
    }
}

// A channel message whose status is known and whose data bytes follow.
bool readChannelMessage(Reader& track, Import& import, std::uint8_t status, std::uint64_t time) {
    const int kind = status >> 4;
    const int channel = status & 0x0F;
    const std::uint8_t first = track.byte();
    const std::uint8_t second = kind == 0xC || kind == 0xD ? 0 : track.byte();
    if (!track.ok || first >= 0x80 || second >= 0x80) return false;
    if (kind == 0x9 && second > 0)
        noteOn(import, channel, first, second, time);
    else if (kind == 0x8 || kind == 0x9)
        noteOff(import, channel, first, time);
    return true;
}

// One event of a track: its delta, its status (or the running one) and its data. Every call
// consumes at least the delta's byte, so a track loop always advances.
bool readEvent(Reader& track, Import& import, std::uint64_t& time, std::uint8_t& running, bool& endOfTrack) {
    time = std::min(time + track.variable(), maxTime);
    if (!track.ok || track.left() == 0) return false;
    std::uint8_t status = track.data[track.at];
    if (status & 0x80u)
        ++track.at;
    else if (running == 0)
        return false;
    else
        status = running;

    if (status == 0xFF) {
        readMeta(track, import, time, endOfTrack);
        return track.ok;
    }
    if (status == 0xF0 || status == 0xF7) {
        track.skip(track.variable());
        running = 0;
        return track.ok;
    }
    if (status >= 0xF1) return false;
    running = status;
    return readChannelMessage(track, import, status, time);
}

// The next chunk, which must be a track, parsed to its end or to its end-of-track event.
bool readTrack(Reader& file, Import& import) {
    const std::uint32_t id = file.big(4);
    const std::uint32_t length = file.big(4);
    if (!file.ok || id != 0x4D54726Bu /* "MTrk" */ || length > file.left()) return false;
    Reader track{file.data, file.at, file.at + length};
    file.at += length;
    for (auto& channel : import.starts) channel.fill(0);
    std::uint64_t time = 0;
    std::uint8_t running = 0;
    bool endOfTrack = false;
    while (!endOfTrack && track.left() > 0)
        if (!readEvent(track, import, time, running, endOfTrack)) return false;
    return true;
}

bool readHeader(Reader& file, int& tracks, std::uint32_t& ppq) {
    const std::uint32_t id = file.big(4);
    const std::uint32_t length = file.big(4);
    const std::uint32_t format = file.big(2);
    tracks = static_cast<int>(file.big(2));
    ppq = file.big(2);
    if (!file.ok || id != 0x4D546864u /* "MThd" */ || length < 6 || format > 1 || tracks < 1 || ppq == 0 ||
        ppq >= 0x8000)
        return false;
    file.skip(length - 6);
    return file.ok;
}

bool readFile(const Bytes& bytes, Import& import) {
    Reader file{bytes, 0, bytes.size()};
    int tracks = 0;
    if (!readHeader(file, tracks, import.ppq)) return false;
    for (int track = 0; track < tracks; ++track)
        if (!readTrack(file, import)) return false;
    return true;
}

} // namespace

Bytes encode(const PianoRoll& roll, int bars) {
    if (bars < 1 || bars > PianoRoll::maxBars || roll.ticks() == 0) return {};
    const int end = bars * PianoRoll::steps;
    const std::vector<Event> events = collectEvents(roll, end);
    if (events.empty()) return {};
    const Bytes track = trackData(events, roll.bpm, end);
    Bytes file;
    file.reserve(22 + track.size());
    putText(file, "MThd");
    putBig(file, 6, 4);
    putBig(file, 0, 2); // format 0
    putBig(file, 1, 2); // one track
    putBig(file, division, 2);
    putText(file, "MTrk");
    putBig(file, static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

bool decode(const Bytes& bytes, PianoRoll& output, int& ignored) {
    if (bytes.size() < minFileBytes || bytes.size() > maxFileBytes) return false;
    Import check;
    if (!readFile(bytes, check) || !check.foundNote) return false;
    // Every note starts before lastTick, so the pattern holds them all.
    const int bars =
        std::clamp((check.lastTick + PianoRoll::steps - 1) / PianoRoll::steps, 1, PianoRoll::maxBars);
    const auto ticks = static_cast<std::size_t>(bars) * PianoRoll::steps;
    PianoRoll roll;
    // The rows go into the storage of the pattern being replaced when it has room, which spares
    // mapping and faulting in megabytes afresh. Without room, new rows are allocated before
    // `output` is touched, so a failed allocation leaves it as it was.
    if (output.notes.capacity() >= ticks) roll.notes.swap(output.notes);
    roll.notes.assign(ticks, PianoRoll::Row{});
    roll.resolution = 5; // the finest grid, 1/64T, so imported timing shows as it is
    Import import;
    import.roll = &roll;
    readFile(bytes, import); // the same bytes parse the same way
    roll.bpm = import.bpm;
    output = std::move(roll);
    ignored = import.ignored;
    return true;
}

bool write(const std::string& path, const PianoRoll& roll, int bars) {
    const Bytes bytes = encode(roll, bars);
    if (bytes.empty()) return false;
    return vora::writeFileReplacing(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool read(const std::string& path, PianoRoll& output, int& ignored) {
    std::string text;
    if (!vora::readWholeFile(path, text, maxFileBytes)) return false;
    return decode(Bytes(text.begin(), text.end()), output, ignored);
}

} // namespace rollMidi
