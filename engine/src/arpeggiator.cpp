// Arpeggiator: key list, step clock and the twenty figures.
//
// The clock counts samples in double precision and steps fall on the first sample at or after
// each multiple of the step length, so a fractional step length (most tempos) never drifts
// against the song. While no key is held the clock stands at 0, which makes the next key start
// at once instead of waiting for a grid that no longer means anything.
#include <vora/arpeggiator.h>

#include <algorithm>

namespace vora {
namespace {

constexpr unsigned maxNote = 127;
constexpr unsigned maxChannel = 79;
constexpr unsigned maxOctaves = 4;
// Step and gate times are compared with this slack (in samples): a float gate such as 0.6f is a
// hair above 0.6, and summed step lengths drift by far less than this, yet either would push an
// event that belongs on an exact sample (3600, 720000) one sample late.
constexpr double timeSlack = 1e-3;

} // namespace

template <class Keep> void Arpeggiator::removeUnless(Keep keep) {
    unsigned kept = 0;
    for (unsigned i = 0; i < size_; ++i) {
        if (keep(keys_[i])) keys_[kept++] = keys_[i];
    }
    size_ = kept;
}

void Arpeggiator::press(unsigned note, float velocity, unsigned ch, bool latch) {
    if (note > maxNote || ch > maxChannel) return;
    if (latch && !held()) size_ = 0;
    for (unsigned i = 0; i < size_; ++i) {
        Key& k = keys_[i];
        if (k.note == note && k.ch == ch) {
            ++k.count;
            k.velocity = velocity;
            return;
        }
    }
    if (size_ < maxKeys) keys_[size_++] = Key{note, ch, 1, velocity};
}

void Arpeggiator::release(unsigned note, unsigned ch, bool sustained) {
    removeUnless([&](Key& k) {
        if (k.note != note || k.ch != ch) return true;
        if (k.count > 0) --k.count;
        return k.count > 0 || sustained;
    });
}

void Arpeggiator::releaseSustained(unsigned ch) {
    removeUnless([&](const Key& k) { return k.ch != ch || k.count > 0; });
}

void Arpeggiator::clearChannel(unsigned ch) {
    removeUnless([&](const Key& k) { return k.ch != ch; });
}

bool Arpeggiator::held() const {
    for (unsigned i = 0; i < size_; ++i) {
        if (keys_[i].count > 0) return true;
    }
    return false;
}

void Arpeggiator::reset() {
    size_ = 0;
    step_ = 0;
    walk_ = 0;
    clock_ = 0;
    next_ = 0;
    off_ = -1;
    wasEnabled_ = false;
    latch_ = false;
}

std::uint32_t Arpeggiator::rnd() {
    std::uint32_t x = random_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random_ = x;
    return x;
}

// Pattern index 0..n-1 of step m for the single-note figures; n = keyCount * octaves notes,
// key k in octave t at index t * keyCount + k.
unsigned Arpeggiator::patternIndex(unsigned figure, unsigned m, unsigned n, unsigned keyCount,
                                   unsigned octaves) {
    const unsigned i = m % n;
    const unsigned r = std::max(n - 1, 1u);
    const unsigned bounce = std::max(2 * n - 2, 1u);
    const unsigned p = m % bounce;
    const unsigned pp = p < n ? p : 2 * n - 2 - p;
    unsigned index = i;
    switch (figure) {
    case 1:
        index = n - 1 - i;
        break;
    case 2:
        index = pp;
        break;
    case 3:
        index = n - 1 - pp;
        break;
    case 5:
        index = rnd() % n;
        break;
    case 6:
        index = i % 2 == 0 ? i / 2 : n - 1 - i / 2;
        break;
    case 7:
        index = (n / 2 + (i % 2 == 1 ? i / 2 : n - 1 - i / 2)) % n;
        break;
    case 8:
        index = m % 2 == 0 ? 0 : (m / 2) % r + 1;
        break;
    // n + n - ... keeps the unsigned sum positive; for n >= 2 the mod R term is at most n - 2.
    case 9:
        index = m % 2 == 0 ? n - 1 : (2 * n - (m / 2) % r - 2) % n;
        break;
    case 10:
        index = (2 * m) % n;
        break;
    case 11:
        index = (m / 3 + 2 * (m % 3)) % n;
        break;
    case 12:
        index = (m / 2) % keyCount + (m % 2 == 1 ? n - keyCount : 0);
        break;
    case 17:
        walk_ = (walk_ + n + rnd() % 3 - 1) % n;
        index = walk_;
        break;
    case 18:
        index = (m / 2) % n;
        break;
    case 19: {
        const unsigned r1 = rnd();
        const unsigned r2 = rnd();
        index = r1 % keyCount + keyCount * (r2 % octaves);
        break;
    }
    default:
        break; // 0, 4, 13, 15, 16 and unknown figures: up
    }
    // With a single pattern note the "lowest between each other note" figure would ask for a
    // second note; every figure stays inside the pattern.
    return index % n;
}

Arpeggiator::Event Arpeggiator::tick(bool enabled, unsigned figure, unsigned grid, unsigned octaves,
                                     float gate, bool latch, float tempo, float rate) {
    Event event;
    if (!enabled) {
        event.release = wasEnabled_;
        wasEnabled_ = false;
        off_ = -1;
        clock_ = next_ = 0;
        return event;
    }
    if (!wasEnabled_) {
        clock_ = next_ = 0;
        step_ = 0;
        off_ = -1;
        wasEnabled_ = true;
    }
    if (!latch && latch_) removeUnless([](const Key& k) { return k.count > 0; });
    latch_ = latch;

    if (off_ >= 0 && off_ <= clock_ + timeSlack) {
        event.release = true;
        off_ = -1;
    }
    if (size_ == 0) {
        if (off_ >= 0) event.release = true;
        clock_ = next_ = 0;
        off_ = -1;
        return event;
    }

    if (clock_ + timeSlack >= next_) {
        event.release = true;
        // Argument order: a NaN tempo reads as the slowest tempo.
        const double bpm = std::min(240.0f, std::max(40.0f, tempo));
        const unsigned base = std::min(grid, 14u) / 3;
        const double variant = grid % 3 == 1 ? 2.0 / 3.0 : grid % 3 == 2 ? 1.5 : 1.0;
        const double spacing = variant * (static_cast<double>(rate) * 60 / bpm) / (1u << base);

        const unsigned keyCount = size_;
        const unsigned octaveCount = std::min(std::max(octaves, 1u), maxOctaves);
        const unsigned n = keyCount * octaveCount;

        // Sorted by note on a copy; insertion sort is stable, so equal notes on different
        // channels keep the order they were pressed in.
        std::array<Key, maxKeys> order;
        std::copy_n(keys_.begin(), keyCount, order.begin());
        if (figure != 4) {
            for (unsigned i = 1; i < keyCount; ++i) {
                const Key k = order[i];
                unsigned j = i;
                for (; j > 0 && order[j - 1].note > k.note; --j) order[j] = order[j - 1];
                order[j] = k;
            }
        }

        const unsigned m = step_++;
        const bool rest =
            (figure == 15 && m % 8 != 0 && m % 8 != 3 && m % 8 != 6) || (figure == 16 && (5 * m) % 8 > 4);
        if (!rest) {
            const auto play = [&](unsigned p, unsigned transpose) {
                const Key& k = order[p % keyCount];
                const unsigned note = k.note + 12 * (p / keyCount) + transpose;
                event.notes[event.count] = std::min(note, maxNote);
                event.velocity[event.count] = k.velocity;
                ++event.count;
            };
            if (figure == 14) {
                for (unsigned p = 0; p < std::min(n, maxNotes); ++p) play(p, 0);
            } else {
                play(patternIndex(figure, m, n, keyCount, octaveCount), figure == 13 && m % 2 == 1 ? 7 : 0);
            }
            const double length = std::min(0.98, std::max(0.05, static_cast<double>(gate)));
            off_ = next_ + spacing * length;
        }
        next_ += spacing;
    }
    clock_ += 1;
    return event;
}

} // namespace vora
