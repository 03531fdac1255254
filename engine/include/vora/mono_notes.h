// Held-key memory of the Mono and Legato voice modes: last-note priority over up to 128 keys,
// with repeated presses counted and keys kept alive by the sustain pedal ("latched").
#pragma once

#include <array>
#include <cstdint>

namespace vora {

class MonoNotes {
  public:
    // An entry is in use while a key is down (presses > 0) or the pedal holds it (latched).
    struct Note {
        int note = -1; // -1: free
        int channel = 0;
        unsigned presses = 0;
        float velocity = 0;
        bool latched = false;
        std::uint64_t age = 0; // larger = pressed later
    };

    static constexpr int capacity = 128;

    // A key goes down. A full table gives up its oldest entry, so the newest key always sounds.
    void press(int note, int channel, float velocity);
    // A key comes up: the in-use entry loses one press; at 0 presses it stays (latched) while
    // the channel's pedal is down, otherwise it is freed. Returns false when no entry matched.
    bool release(int note, int channel, bool pedalDown);
    // Pedal up on a channel: the entries held only by the pedal are freed.
    void unlatch(int channel);
    // The in-use entry pressed last, or nullptr when no key is held.
    const Note* latest() const;
    // Frees every entry of the channel.
    void remove(int channel);
    // Frees everything and restarts the age count.
    void clear();

    const std::array<Note, capacity>& notes() const { return notes_; }

  private:
    static bool inUse(const Note& n) { return n.presses > 0 || n.latched; }

    std::array<Note, capacity> notes_{};
    std::uint64_t age_ = 0;
};

} // namespace vora
