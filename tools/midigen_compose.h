// The small music theory the factory MIDI patterns are composed with: chord symbols, scales,
// voice-led voicings, step-string rhythms, bass lines, arpeggios and call-and-response melodies,
// all in the sequencer's own ticks (48 per quarter note, 192 per bar of four quarters).
//
// Everything is deterministic: the only randomness is a seeded xorshift per piece, so every build
// writes the same files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace midigen {

constexpr int quarter = 48;
constexpr int bar = 4 * quarter;
constexpr int eighth = quarter / 2;
constexpr int sixteenth = quarter / 4;
constexpr int thirtySecond = quarter / 8;
constexpr int eighthTriplet = quarter / 3;

struct Note {
    int tick;
    int length;
    int pitch;
    int velocity;
};
using Notes = std::vector<Note>;

class Random {
  public:
    explicit Random(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t next();
    int between(int low, int high); // inclusive
    bool chance(double probability);

  private:
    std::uint32_t state_;
};

// A seed from a piece's name, so that renaming a piece is the only thing that reshuffles it.
std::uint32_t seedOf(std::string_view name);

// MIDI note number of a pitch class in an octave, with C4 = 60.
constexpr int pitch(int pitchClass, int octave) { return 12 * (octave + 1) + pitchClass; }
constexpr int C = 0, Db = 1, D = 2, Eb = 3, E = 4, F = 5, Fs = 6, G = 7, Ab = 8, A = 9, Bb = 10, B = 11;

int pitchClass(int pitch);

struct Scale {
    int tonic = 0;              // pitch class
    std::vector<int> intervals; // semitones above the tonic, ascending, first 0
    bool contains(int pitch) const;
    // The scale tone `count` tones above (or below, when negative) `pitch`; a pitch outside the
    // scale first moves to the neighbouring scale tone in the direction of travel.
    int step(int pitch, int count) const;
};

Scale major(int tonic);
Scale minor(int tonic); // natural minor
Scale harmonicMinor(int tonic);
Scale majorPentatonic(int tonic);

struct Chord {
    int root = 0;               // pitch class
    std::vector<int> intervals; // above the root, the root itself first
    int bass = 0;               // pitch class of the lowest note: the root, or the note after '/'
    bool contains(int pitch) const;
    // The chord's own seventh, or a minor seventh above the root for a triad.
    int seventh() const;
};

// A chord symbol such as "Am9", "F#m7/C#", "Bbmaj7#11" or "G13". An unknown symbol is a fault
// of the piece table and stops the generator.
Chord chord(std::string_view symbol);

struct Change {
    Chord chord;
    int tick;
    int length;
};

// Chords in time. The progression repeats every `cycle` ticks, so a 2-bar progression serves an
// 8-bar piece.
class Harmony {
  public:
    // Each symbol lasts `length` ticks; "Am7 D7" inside one symbol string splits its time in two.
    Harmony(std::initializer_list<std::string_view> symbols, int length);
    int cycle() const { return cycle_; }
    const std::vector<Change>& changes() const { return changes_; }
    int indexAt(int tick) const;
    const Chord& at(int tick) const { return changes_[static_cast<std::size_t>(indexAt(tick))].chord; }
    // The tick at which the chord sounding at `tick` ends, on the unrolled time line.
    int endOf(int tick) const;

  private:
    std::vector<Change> changes_;
    int cycle_ = 0;
};

struct VoicingRule {
    int low;               // lowest allowed note
    int high;              // highest allowed note
    int voices = 4;        // at most this many notes: fifths go first, then roots
    bool rootless = false; // leave the root to the bass
    int maxSpan = 19;      // semitones from the lowest to the highest note
    bool open = false;     // spread over the range (pads) rather than close (stabs, arpeggios)
};

// One voicing per change of the harmony, each the arrangement of the chord's tones within the
// rule's range that moves the voices least from the previous one, so inversions come out of the
// voice leading by themselves. The first chord sits nearest the middle of the range.
std::vector<std::vector<int>> voiceLead(const Harmony& harmony, const VoicingRule& rule);

// A rhythm written one character per grid step: 'X' an accented hit, 'x' a hit, 'o' a ghost hit,
// '-' holds the previous hit one more step, '.' a rest, spaces are only for reading. The letters
// of a bass line ('R', 'O', 'F', 'T', 'S', 'A', 'g') are hits too, and `role` keeps the letter.
struct Hit {
    int tick;
    int length;
    int accent; // 2 accented, 1 plain, 0 ghost
    char role;
};
std::vector<Hit> steps(std::string_view pattern, int step);
// The pattern's length in ticks.
int stepsLength(std::string_view pattern, int step);

// How a part is played: the swing of off-beat sixteenths or eighths in ticks, the loudness of a
// plain hit, and how far velocities wander from it.
struct Feel {
    int swing16 = 0;
    int swing8 = 0;
    int velocity = 92;
    int spread = 6;
};
int swung(int tick, const Feel& feel);
// A velocity for a hit of `accent` at `tick`: louder on the beat, softer off it, and never quite
// the same twice.
int velocityFor(int tick, int accent, const Feel& feel, Random& random);

// Chords struck on the rhythm `pattern` (repeated over `bars`), each hit taking the voicing of the
// chord sounding then, or of the next chord when the hit falls within `push` ticks before a change
// (an anticipation). The top voice sounds a little louder than the inner ones.
Notes chordHits(const Harmony& harmony, const std::vector<std::vector<int>>& voicings,
                std::string_view pattern, int step, int bars, const Feel& feel, Random& random, int push = 0);

// A bass line on the rhythm `pattern`: 'R' root (or the slash bass), 'O' the root an octave up,
// 'F' the fifth, 'T' the third, 'S' the seventh, 'A' a chromatic step into the root of the
// chord that follows it (or the fifth below when that chord stays), 'g' a ghosted root; 'X' and
// 'x' are roots too. The root sits in [low, low + 11].
Notes bassLine(const Harmony& harmony, std::string_view pattern, int step, int bars, int low,
               const Feel& feel, Random& random);

// An arpeggio over the voicings: `order` indexes the voicing extended by octaves (index n is the
// lowest note an octave up), one entry per `step`, running on across chord changes; `gate` is the
// sounding part of each step in ticks. The accents repeat with the order.
Notes arpeggio(const Harmony& harmony, const std::vector<std::vector<int>>& voicings,
               const std::vector<int>& order, int step, int gate, int bars, const Feel& feel, Random& random,
               std::string_view accents = "X");

struct MelodyRule {
    Scale scale;
    int low;
    int high;
    std::string_view call;     // the rhythm of the calling phrase, a step string
    std::string_view response; // the answer's rhythm; empty repeats the call's
    int step = sixteenth;
    double leapChance = 0.25; // how often a weak-beat note leaps to a chord tone
};

// Phrases that alternate call and answer: the call climbs from a chord tone and turns, the answer
// starts on the call's rhythm and comes down to a stable tone; only the last answer lands on the
// tonic, the others on the third or fifth, so the loop closes on the way back to the top. Notes
// on the beat are chord tones, the rest step through the scale, and a leap is answered by a step
// back.
Notes melody(const Harmony& harmony, const MelodyRule& rule, int bars, const Feel& feel, Random& random);

// Joins a note with the next of the same pitch that starts where it ends: a pad holds its common
// tones across a chord change instead of striking them again.
Notes tieCommonTones(Notes notes);
// Shifts the notes by `ticks` (positive or negative) and keeps those that start inside [0, end).
Notes shifted(Notes notes, int ticks, int end);
// Adds `semitones` to every pitch and scales every velocity by `level`.
Notes transposed(Notes notes, int semitones, double level = 1.0);
// Appends `more` to `notes`.
void append(Notes& notes, const Notes& more);

} // namespace midigen
