// The per-engine arpeggiator: collects held keys and turns them, sample-counted against the
// tempo, into a stream of notes in one of twenty figures. The engine plays the result on its
// own channel 79.
#pragma once

#include <array>
#include <cstdint>

namespace vora {

class Arpeggiator {
  public:
    static constexpr unsigned maxKeys = 64;
    static constexpr unsigned maxNotes = 8; // notes of one step (the chord figure)
    static constexpr unsigned figureCount = 20;

    struct Key {
        unsigned note = 0;
        unsigned ch = 0;
        unsigned count = 0; // times the key is down; 0 = kept only by latch or pedal
        float velocity = 0;
    };

    // What one sample asks of the engine: first release the notes sounding on channel 79 (when
    // `release`), then start notes[0..count).
    struct Event {
        bool release = false;
        unsigned count = 0;
        std::array<unsigned, maxNotes> notes{};
        std::array<float, maxNotes> velocity{};
    };

    // Once per sample. `grid` is a grid code (see lfoBeatLength), `octaves` 1..4 (0 acts as 1),
    // `gate` the note length as a fraction of a step, `tempo` in BPM.
    Event tick(bool enabled, unsigned figure, unsigned grid, unsigned octaves, float gate, bool latch,
               float tempo, float rate);

    // A key goes down. With `latch` set and no key down, the latched chord is dropped first so
    // that the new key starts a new chord. Notes above 127, channels above 79 and a 65th key
    // are ignored.
    void press(unsigned note, float velocity, unsigned ch, bool latch);
    // A key comes up: it loses one count and leaves the list at 0 unless `sustained` (latch
    // or the channel's pedal).
    void release(unsigned note, unsigned ch, bool sustained);
    // Pedal up without latch: the channel's keys held only by the pedal leave.
    void releaseSustained(unsigned ch);
    void clearChannel(unsigned ch);
    // Some key is physically down (count > 0).
    bool held() const;
    // No keys, clock and counters at 0, stopped; the random state is kept so that a panic does
    // not make random figures repeat.
    void reset();
    // xorshift32 step (13, 17, 5).
    std::uint32_t rnd();

    unsigned size() const { return size_; }
    const Key& key(unsigned i) const { return keys_[i]; }

  private:
    template <class Keep> void removeUnless(Keep keep);
    unsigned patternIndex(unsigned figure, unsigned m, unsigned n, unsigned keyCount, unsigned octaves);

    std::array<Key, maxKeys> keys_{};
    unsigned size_ = 0;
    unsigned step_ = 0;
    unsigned walk_ = 0;
    std::uint32_t random_ = 0x51a75321u;
    double clock_ = 0; // samples since the arpeggio (re)started
    double next_ = 0;  // sample time of the next step
    double off_ = -1;  // sample time of the pending note-off, -1 = none
    bool wasEnabled_ = false;
    bool latch_ = false;
};

} // namespace vora
