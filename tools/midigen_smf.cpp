/*
 * Turns a composed piece into the bytes of a Standard MIDI File. settle trims, deduplicates and
 * checks the notes in place. encodeSmf then builds timed events for the conductor metas and for
 * each part, and trackChunk sorts and writes each track as an MTrk chunk behind one MThd header.
 * One FileClock is shared by every part: it maps sequencer ticks to file ticks and, at 480 ticks
 * per quarter, draws small seeded offsets in the order the parts and notes are encoded. encodeSmf
 * checks nothing itself, so it expects a piece that settle accepted.
 */
#include "midigen_smf.h"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

namespace midigen {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Events are gathered unsorted and ordered only in trackChunk, which may also drop the status byte
// of a message.
struct Event {
    std::uint32_t time; // file ticks
    int order;          // at one time: metas, then set-up messages, then note-offs, then note-ons
    Bytes message;      // status byte first
};

// trackChunk sorts on these numeric values at one time. A note-off of a pitch is therefore written
// before a note-on at that same time, and the metas come before any channel message.
enum Order { metaOrder, setupOrder, offOrder, onOrder };

// Big-endian, keeping only the low count bytes: 500000 with count 3 gives 07 A1 20.
void putBig(Bytes& out, std::uint32_t value, int count) {
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Variable-length quantity. The 7-bit groups are collected low first and written high first, with
// the top bit set on all but the last: 480 gives 83 60. Zero still writes the single byte 00
// because of the do-while.
void putVariable(Bytes& out, std::uint32_t value) {
    Bytes groups;
    do {
        groups.push_back(static_cast<std::uint8_t>(value & 0x7Fu));
        value >>= 7;
    } while (value != 0);
    for (std::size_t i = groups.size(); i-- > 0;)
        out.push_back(static_cast<std::uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
}

// A meta event without its delta time: FF, the type, the length as a variable-length quantity,
// then the data.
Bytes meta(std::uint8_t type, const Bytes& data) {
    Bytes bytes = {0xFF, type};
    putVariable(bytes, static_cast<std::uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

Bytes text(const std::string& words) { return Bytes(words.begin(), words.end()); }

// Sharps (positive) or flats (negative) of the major key on each tonic, C to B.
constexpr std::array<int, 12> majorKeySharps = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};

std::vector<Event> conductorEvents(const Piece& piece) {
    Bytes tempo;
    // Microseconds per quarter in three bytes: 120 bpm gives 500000.
    putBig(tempo, 60000000u / static_cast<std::uint32_t>(piece.bpm), 3);
    // A minor key shares its signature with the major key three semitones up, so A minor (tonic 9)
    // looks up index 0 and gets no sharps.
    const int sharps =
        majorKeySharps[static_cast<std::size_t>((piece.keyTonic + (piece.minorKey ? 3 : 0)) % 12)];
    // All five are at time 0 in meta order, so the stable sort keeps them in the listed order.
    return {
        {0, metaOrder, meta(0x03, text(piece.name))},
        {0, metaOrder, meta(0x01, text(piece.description))},
        {0, metaOrder, meta(0x51, tempo)},
        {0, metaOrder, meta(0x58, {4, 2, 24, 8})}, // 4/4, a click every quarter, 8 32nds a quarter
        {0, metaOrder,
         meta(0x59, {static_cast<std::uint8_t>(sharps), piece.minorKey ? std::uint8_t{1} : std::uint8_t{0}})},
    };
}

// At 480 ticks per quarter each sequencer tick spans ten file ticks, and the notes keep the small
// offsets of a played take: they start up to 4 file ticks late and let go up to 4 early. That
// stays inside the half sequencer tick the import rounds away, and a note-off never moves past
// the next note-on of its pitch.
class FileClock {
  public:
    // The offsets draw from a generator of their own, so that they do not shift with the music.
    explicit FileClock(const Piece& piece)
        : scale_(piece.layout.division / quarter), played_(piece.layout.division == 480),
          random_(seedOf(piece.name) ^ 0x5EEDu) {}
    std::uint32_t on(int tick) {
        return static_cast<std::uint32_t>(tick * scale_ + (played_ ? random_.between(0, 4) : 0));
    }
    std::uint32_t off(int tick) {
        // With scale 10, a note at tick 12 of length 3 turns on at 120..124 and off at 146..150.
        // Even at length 1 the off stays after its own on.
        return static_cast<std::uint32_t>(tick * scale_ - (played_ ? random_.between(0, 4) : 0));
    }
    // No offset, so every track ends exactly on the last bar line.
    std::uint32_t end(int tick) const { return static_cast<std::uint32_t>(tick * scale_); }

  private:
    int scale_;
    bool played_;
    Random random_;
};

// Each call advances the shared clock, so the offsets a part gets depend on the parts encoded
// before it.
std::vector<Event> partEvents(const Part& part, const Layout& layout, FileClock& clock) {
    const auto channel = static_cast<std::uint8_t>(part.channel);
    std::vector<Event> events = {
        {0, setupOrder, {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(part.program)}},
        {0, setupOrder, {static_cast<std::uint8_t>(0xB0 | channel), 7, 100}}, // channel volume
        {0, setupOrder, {static_cast<std::uint8_t>(0xB0 | channel), 10, 64}}, // pan centre
    };
    for (const Note& note : part.notes) {
        const auto key = static_cast<std::uint8_t>(note.pitch);
        events.push_back(
            {clock.on(note.tick),
             onOrder,
             {static_cast<std::uint8_t>(0x90 | channel), key, static_cast<std::uint8_t>(note.velocity)}});
        // A note-on of velocity 0 shares the note-on status and can ride on running status. The
        // other form is 0x8n with release velocity 64.
        const Bytes off = layout.zeroVelocityOffs ? Bytes{static_cast<std::uint8_t>(0x90 | channel), key, 0}
                                                  : Bytes{static_cast<std::uint8_t>(0x80 | channel), key, 64};
        events.push_back({clock.off(note.tick + note.length), offOrder, off});
    }
    return events;
}

// Events are taken by value because they are sorted here. end must not be earlier than the last
// event's time, or the unsigned subtraction below wraps.
Bytes trackChunk(std::vector<Event> events, std::uint32_t end, bool runningStatus) {
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return std::tie(a.time, a.order) < std::tie(b.time, b.order);
    });
    Bytes data;
    std::uint32_t previous = 0;
    std::uint8_t running = 0;
    for (const Event& event : events) {
        putVariable(data, event.time - previous);
        previous = event.time;
        const std::uint8_t status = event.message.front();
        const bool channelMessage = status < 0xF0;
        // The status is left out only when running status is on, the message is a channel message,
        // and its status equals the one in effect. For example, two note-ons on channel 0 in a row
        // write 90 once.
        if (!(runningStatus && channelMessage && status == running)) data.push_back(status);
        running = channelMessage ? status : 0; // a meta event ends running status in files
        data.insert(data.end(), event.message.begin() + 1, event.message.end());
    }
    putVariable(data, end - previous);
    data.insert(data.end(), {0xFF, 0x2F, 0x00});
    Bytes chunk = {'M', 'T', 'r', 'k'};
    // The length counts only the event bytes, not the 8-byte header.
    putBig(chunk, static_cast<std::uint32_t>(data.size()), 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    return chunk;
}

std::string checkLayout(const Piece& piece) {
    const Layout& layout = piece.layout;
    if (layout.format != 0 && layout.format != 1) return "format must be 0 or 1";
    if (layout.division != 48 && layout.division != 96 && layout.division != 480)
        return "division must be 48, 96 or 480";
    if (piece.bars < 1 || piece.bars > 64 || piece.bpm < 40 || piece.bpm > 240)
        return "bars or bpm out of range";
    if (piece.parts.empty()) return "no parts";
    // insert reports a repeated channel through .second, so a duplicate gives the same fault as
    // channel 9.
    std::set<int> channels;
    for (const Part& part : piece.parts) {
        // Channel 10 (9 here) is the drum channel in other software.
        if (part.channel < 0 || part.channel > 15 || part.channel == 9 ||
            !channels.insert(part.channel).second)
            return "part " + part.name + " needs a channel of its own";
        if (part.program < 0 || part.program > 127) return "part " + part.name + " has a bad program";
    }
    return {};
}

} // namespace

std::string settle(Piece& piece) {
    if (std::string fault = checkLayout(piece); !fault.empty()) return fault;
    // Notes starting at or after this tick are dropped, not shortened.
    const int end = piece.bars * bar;
    std::vector<Note*> all;
    for (Part& part : piece.parts) {
        std::erase_if(part.notes, [&](const Note& n) { return n.tick < 0 || n.tick >= end; });
        for (Note& note : part.notes) {
            note.length = std::min(note.length, end - note.tick);
            all.push_back(&note);
        }
    }
    // Sorts by pitch, then tick, then velocity descending (a and b swap in the last place). Across
    // all parts, the louder of two notes at one pitch and tick therefore comes first.
    std::sort(all.begin(), all.end(), [](const Note* a, const Note* b) {
        return std::tie(a->pitch, a->tick, b->velocity) < std::tie(b->pitch, b->tick, a->velocity);
    });
    Note* kept = nullptr;
    for (Note* note : all) {
        // A later note at the same pitch and tick is no louder than kept. Velocity 0 marks it for
        // the erase below, and kept stays as it is.
        if (kept && kept->pitch == note->pitch && kept->tick == note->tick) {
            note->velocity = 0; // marked: a doubling of a louder note
            continue;
        }
        // If kept is at tick 0 with length 20 and the next note is at tick 12, kept is cut to 12.
        // The ticks differ here, so the cut length stays at least 1.
        if (kept && kept->pitch == note->pitch && kept->tick + kept->length > note->tick)
            kept->length = note->tick - kept->tick;
        kept = note;
    }
    for (Part& part : piece.parts) {
        // Also drops any note that came in with velocity 0.
        std::erase_if(part.notes, [](const Note& n) { return n.velocity == 0; });
        if (part.notes.empty()) return "part " + part.name + " has no notes";
        for (const Note& n : part.notes)
            if (n.pitch < 21 || n.pitch > 108 || n.velocity > 127 || n.length < 1)
                return "part " + part.name + " has a note out of range at tick " + std::to_string(n.tick);
    }
    return {};
}

std::vector<std::uint8_t> encodeSmf(const Piece& piece) {
    const Layout& layout = piece.layout;
    // One clock for all tracks, so the offsets depend on the order of parts and notes.
    FileClock clock(piece);
    const std::uint32_t end = clock.end(piece.bars * bar);
    std::vector<Bytes> tracks;
    // Format 0 merges the conductor metas and every part into one track, and the sort interleaves
    // the parts by time.
    if (layout.format == 0) {
        std::vector<Event> events = conductorEvents(piece);
        for (const Part& part : piece.parts) {
            std::vector<Event> more = partEvents(part, layout, clock);
            events.insert(events.end(), more.begin(), more.end());
        }
        tracks.push_back(trackChunk(events, end, layout.runningStatus));
    } else {
        tracks.push_back(trackChunk(conductorEvents(piece), end, layout.runningStatus));
        for (const Part& part : piece.parts) {
            std::vector<Event> events = partEvents(part, layout, clock);
            events.insert(events.begin(), {0, metaOrder, meta(0x03, text(part.name))});
            tracks.push_back(trackChunk(events, end, layout.runningStatus));
        }
    }
    // MThd with header length 6, then the format, track count and division, each in two bytes.
    Bytes file = {'M', 'T', 'h', 'd'};
    putBig(file, 6, 4);
    putBig(file, static_cast<std::uint32_t>(layout.format), 2);
    putBig(file, static_cast<std::uint32_t>(tracks.size()), 2);
    putBig(file, static_cast<std::uint32_t>(layout.division), 2);
    for (const Bytes& track : tracks) file.insert(file.end(), track.begin(), track.end());
    return file;
}

} // namespace midigen
