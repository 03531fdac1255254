/*
 * Turns chord symbols and step patterns into lists of timed MIDI-style notes: a tick, a length, a
 * pitch and a velocity for each. Chord symbols are parsed into Chord values and laid along a
 * looping Harmony timeline. voiceLead then picks one voicing per change by minimising a
 * movement-and-shape cost, and chordHits and arpeggio look those voicings up by change index
 * through Harmony::indexAt. bassLine and melody read chords straight from the Harmony instead.
 * Each renderer draws from one Random xorshift state passed by reference, and a Feel sets swing
 * and velocity; the last few helpers merge, move, transpose and join the results.
 */
#include "midigen_compose.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace midigen {

namespace {

// Any parse or range failure goes through here, so the callers below never return on bad input.
[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "midigen: %s\n", what.c_str());
    std::exit(1);
}

Scale scaleOf(int tonic, std::vector<int> intervals) { return Scale{tonic, std::move(intervals)}; }

// Every pitch of the scale from 0 to 127, so that stepping through it is indexing.
std::vector<int> ladder(const Scale& scale) {
    // The result is ascending by construction, which the lower_bound searches in Scale::step and
    // scaleMoves rely on.
    std::vector<int> pitches;
    for (int p = 0; p < 128; ++p)
        if (scale.contains(p)) pitches.push_back(p);
    return pitches;
}

// One chord quality: the text that follows the root in a symbol, and its semitones above the root.
struct Quality {
    std::string_view suffix;
    std::vector<int> intervals;
};

// Chord qualities by suffix. A ninth, eleventh or thirteenth keeps its compound interval so that
// a voicing drops the right tones first; voicings fold everything into pitch classes anyway.
const std::vector<Quality>& qualities() {
    // Built once on first use; chord() looks entries up by exact suffix, so an empty suffix means
    // a major triad and suffix case matters.
    static const std::vector<Quality> table = {
        {"", {0, 4, 7}},
        {"m", {0, 3, 7}},
        {"7", {0, 4, 7, 10}},
        {"m7", {0, 3, 7, 10}},
        {"maj7", {0, 4, 7, 11}},
        {"6", {0, 4, 7, 9}},
        {"9", {0, 4, 7, 10, 14}},
        {"m9", {0, 3, 7, 10, 14}},
        {"maj9", {0, 4, 7, 11, 14}},
        {"add9", {0, 4, 7, 14}},
        {"madd9", {0, 3, 7, 14}},
        {"sus4", {0, 5, 7}},
        {"7sus4", {0, 5, 7, 10}},
        {"m11", {0, 3, 7, 10, 14, 17}},
        {"13", {0, 4, 7, 10, 14, 21}},
        {"maj7#11", {0, 4, 7, 11, 18}},
        {"7b9", {0, 4, 7, 10, 13}},
    };
    return table;
}

// Only the uppercase letters A to G are accepted, mapped through the pitch-class constants;
// anything else faults.
int letterClass(char letter) {
    static const std::map<char, int> classes = {{'C', C}, {'D', D}, {'E', E}, {'F', F},
                                                {'G', G}, {'A', A}, {'B', B}};
    const auto found = classes.find(letter);
    if (found == classes.end()) fault(std::string("bad note letter '") + letter + "'");
    return found->second;
}

// "F#", "Bb", "C" at the front of `text`; consumes what it read.
int readPitchClass(std::string_view& text) {
    if (text.empty()) fault("missing note name");
    int pc = letterClass(text.front());
    text.remove_prefix(1);
    // Only one accidental is read, so in "F##" the second '#' is left over for chord() to read as
    // part of the suffix.
    if (!text.empty() && (text.front() == '#' || text.front() == 'b')) {
        pc += text.front() == '#' ? 1 : -1;
        text.remove_prefix(1);
    }
    // Wraps the accidental around the octave: "Cb" gives -1, which becomes 11, and "B#" gives 12,
    // which becomes 0.
    return (pc + 12) % 12;
}

// Which tones a voicing may give up when it has fewer voices than the chord has tones: the fifth
// adds least colour, the root is the bass's, and after that the highest extension goes.
std::vector<int> voicedClasses(const Chord& chord, const VoicingRule& rule) {
    std::vector<int> intervals = chord.intervals;
    // Only removes a tone while more than three remain, so the fifth and root are never dropped
    // from a plain triad.
    auto drop = [&](int interval) {
        const auto found = std::find(intervals.begin(), intervals.end(), interval);
        if (found != intervals.end() && intervals.size() > 3) intervals.erase(found);
    };
    if (rule.rootless) drop(0);
    // Example with a "9" chord {0,4,7,10,14}: four voices drop the fifth to give {4,10,14} plus
    // the root, {0,4,10,14}; three voices then drop the root, leaving {4,10,14}. Once drop()
    // refuses, pop_back removes the last interval regardless of the three-tone floor.
    while (static_cast<int>(intervals.size()) > rule.voices) {
        const std::size_t before = intervals.size();
        drop(7);
        if (intervals.size() == before) drop(0);
        if (intervals.size() == before) intervals.pop_back();
    }
    std::vector<int> classes;
    // Classes stay in interval order, and enumerateVoicings fills them in that order.
    for (int interval : intervals) classes.push_back((chord.root + interval) % 12);
    return classes;
}

// How far a voicing moves from the previous one: the sum of the distances of matched voices
// (or of each note to its nearest neighbour when the counts differ), the top voice counted
// half again because the ear follows it, and a pull back to the middle so that a long loop does
// not drift. Then its shape: seconds in the low register turn to mud, a hole of more than an
// octave between neighbours splits the chord in two, and the rule asks for close or open chords.
double voicingCost(const std::vector<int>& notes, const std::vector<int>& previous, double middle,
                   bool open) {
    double cost = 0;
    double mean = 0;
    for (int n : notes) mean += n;
    // notes must not be empty; candidates arrive sorted ascending, so front() is the bass and
    // back() the top voice.
    mean /= static_cast<double>(notes.size());
    if (previous.empty()) {
        // The first chord has nothing to move from, so only its distance from the middle of the
        // range counts, doubled.
        cost = 2 * std::abs(mean - middle);
    } else if (previous.size() == notes.size()) {
        for (std::size_t i = 0; i < notes.size(); ++i) cost += std::abs(notes[i] - previous[i]);
    } else {
        for (int n : notes) {
            // Starts above any possible MIDI distance so the first neighbour always replaces it.
            int nearest = 128;
            for (int p : previous) nearest = std::min(nearest, std::abs(n - p));
            cost += nearest;
        }
    }
    if (!previous.empty())
        cost += 0.5 * std::abs(notes.back() - previous.back()) + 0.25 * std::abs(mean - middle);
    for (std::size_t i = 1; i < notes.size(); ++i) {
        const int gap = notes[i] - notes[i - 1];
        // Close intervals cost 6 below pitch 55, otherwise 3 for a semitone and 1.5 for a whole
        // tone or unison; below 48 anything up to a major third costs another 3.
        if (gap <= 2) cost += notes[i - 1] < 55 ? 6 : gap == 1 ? 3 : 1.5;
        if (gap <= 4 && notes[i - 1] < 48) cost += 3;
        if (gap > 12) cost += 0.5 * (gap - 12);
    }
    const int span = notes.back() - notes.front();
    // Example in close position: {60,64,67} after {60,65,69} with middle 60 gives moves 0+1+2=3,
    // top 0.5*2=1, pull 0.25*3.67≈0.92, no gap cost, span 7*0.3=2.1, about 7.0 in total.
    return cost + (open ? -0.2 : 0.3) * span;
}

// Builds every combination of one pitch per class inside [low, high], so the count is roughly the
// product of the octaves each class fits in: four classes over two octaves give about 16
// candidates before the span filter.
void enumerateVoicings(const std::vector<int>& classes, const VoicingRule& rule, std::vector<int>& chosen,
                       std::vector<std::vector<int>>& out) {
    if (chosen.size() == classes.size()) {
        std::vector<int> sorted = chosen;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.back() - sorted.front() <= rule.maxSpan) out.push_back(sorted);
        return;
    }
    const int pc = classes[chosen.size()];
    for (int p = rule.low; p <= rule.high; ++p)
        if (pitchClass(p) == pc) {
            chosen.push_back(p);
            enumerateVoicings(classes, rule, chosen, out);
            chosen.pop_back();
        }
}

// Ranks a tick by its place in the bar: downbeat 8, every second quarter 4, other quarters 2,
// off-beat eighths 0 and anything finer -4.
int metricWeight(int tick) {
    const int position = tick % bar;
    if (position == 0) return 8;
    if (position % (2 * quarter) == 0) return 4;
    if (position % quarter == 0) return 2;
    if (position % eighth == 0) return 0;
    return -4;
}

// 'X' is an accent (2), 'o' and 'g' are ghosts (0), and every other hit letter is plain (1);
// velocityFor turns these into scale factors.
int accentOf(char c) { return c == 'X' ? 2 : c == 'o' || c == 'g' ? 0 : 1; }

// A hit placed on the swung grid: its end moves with the grid too, so a note keeps reaching the
// step where the next one starts.
Note placed(int tick, int length, int pitch, int velocity, const Feel& feel, int end) {
    // The stop is clipped to `end` and the length kept at least one tick, so a note swung past the
    // end still sounds briefly.
    const int start = swung(tick, feel);
    const int stop = std::min(swung(tick + length, feel), end);
    return {start, std::max(stop - start, 1), pitch, velocity};
}

int fifthOf(const Chord& chord) {
    // Prefers the perfect fifth, then the diminished and then the augmented one; with none present
    // a perfect fifth is assumed.
    for (int interval : {7, 6, 8})
        if (std::find(chord.intervals.begin(), chord.intervals.end(), interval) != chord.intervals.end())
            return interval;
    return 7;
}

int thirdOf(const Chord& chord) {
    // Major third first, then minor, then the fourth and second of suspended chords, defaulting to
    // a major third.
    for (int interval : {4, 3, 5, 2})
        if (std::find(chord.intervals.begin(), chord.intervals.end(), interval) != chord.intervals.end())
            return interval;
    return 4;
}

// The pitch of class `pc` in [low, low + 11].
int inOctaveFrom(int pc, int low) { return low + (pc - pitchClass(low) + 12) % 12; }

// The tones a phrase may come to rest on: the tonic, then the fifth, then the third of the key.
std::vector<int> restingClasses(const Scale& scale, bool final) {
    if (final) return {scale.tonic};
    std::vector<int> classes;
    // The fifth and the thirds are offered only when the scale holds them; the tonic is always
    // last, so it is the fallback.
    for (int interval : {7, 4, 3})
        if (scale.contains(scale.tonic + interval)) classes.push_back((scale.tonic + interval) % 12);
    classes.push_back(scale.tonic);
    return classes;
}

// Two pitches: the note that leads in, and the note the phrase ends on.
struct Cadence {
    int approach;
    int rest;
};

// Where an answer comes to rest (the first resting tone that belongs to the chord under it) and
// the scale tone above it that leads there, in the octave whose approach lies nearest the line.
Cadence cadence(const Chord& chord, const MelodyRule& rule, bool final, int from) {
    // Falls back to the tonic when no resting tone belongs to the chord.
    int pc = rule.scale.tonic;
    for (int candidate : restingClasses(rule.scale, final))
        if (chord.contains(candidate)) {
            pc = candidate;
            break;
        }
    Cadence best{-1, -1};
    for (int p = rule.low; p <= rule.high; ++p) {
        if (pitchClass(p) != pc) continue;
        int approach = rule.scale.step(p, 1);
        // The leading tone normally comes from the scale step above; at the top of the range it
        // comes from below instead.
        if (approach > rule.high) approach = rule.scale.step(p, -1);
        // Strict comparison keeps the lowest octave on a tie; a range narrower than an octave may
        // hold no pitch of the class and faults.
        if (best.rest < 0 || std::abs(approach - from) < std::abs(best.approach - from)) best = {approach, p};
    }
    if (best.rest < 0) fault("a melody's range holds no resting tone");
    return best;
}

// The chord tone nearest `from` in `direction` (+1 up, -1 down, 0 either), at least `minimum`
// semitones away and inside the range. At the edge of the range the line turns back; `from`
// itself when no chord tone qualifies at all.
int chordToneToward(const Chord& chord, int from, int direction, int minimum, int low, int high) {
    int best = -1;
    for (int p = low; p <= high; ++p) {
        const int distance = p - from;
        // A minimum of 0 lets `from` itself qualify; 1 forces a real move.
        if (!chord.contains(p) || std::abs(distance) < minimum) continue;
        if (direction != 0 && distance * direction < 0) continue;
        // Pitches are scanned upward and replaced only on a strictly shorter distance, so of two
        // equally near tones the lower wins.
        if (best < 0 || std::abs(distance) < std::abs(best - from)) best = p;
    }
    if (best < 0 && direction != 0) return chordToneToward(chord, from, -direction, minimum, low, high);
    return best < 0 ? from : best;
}

// Holds the current pitch and the last interval taken; it only borrows the rule and the generator,
// which must outlive it.
struct Walker {
    const MelodyRule& rule;
    Random& random;
    int pitch;
    int lastMove = 0;

    int keepInRange(int candidate, int direction) {
        // An out-of-range candidate is replaced by one scale step against the intended direction
        // from the current pitch.
        if (candidate < rule.low || candidate > rule.high) return rule.scale.step(pitch, -direction);
        return candidate;
    }
    // The next note in `direction`: a chord tone on the beat, otherwise a scale step, now and then
    // a leap to a chord tone; a leap is followed by a step back. The caller moves the walker.
    int move(const Chord& chord, bool onBeat, int direction) {
        int next;
        // A move of more than four semitones counts as a leap and is always answered by one scale
        // step back against it.
        if (std::abs(lastMove) > 4)
            next = rule.scale.step(pitch, lastMove > 0 ? -1 : 1);
        else if (onBeat)
            next = chordToneToward(chord, pitch, direction, random.chance(0.1) ? 0 : 1, rule.low, rule.high);
        else if (random.chance(rule.leapChance))
            next = chordToneToward(chord, pitch, direction, 3, rule.low, rule.high);
        else
            next = rule.scale.step(pitch, direction * (random.chance(0.2) ? 2 : 1));
        return keepInRange(next, direction);
    }
};

// The moves of a phrase in scale steps, so that an answer can repeat a call's shape from another
// note.
std::vector<int> scaleMoves(const Scale& scale, const std::vector<int>& pitches) {
    // A pitch outside the scale indexes as the next scale tone above it. Example in C major: 60 to
    // 64 gives 2, 64 to 62 gives -1. Fewer than two pitches give no moves.
    const std::vector<int> tones = ladder(scale);
    auto index = [&](int p) {
        return static_cast<int>(std::lower_bound(tones.begin(), tones.end(), p) - tones.begin());
    };
    std::vector<int> moves;
    for (std::size_t i = 1; i < pitches.size(); ++i)
        moves.push_back(index(pitches[i]) - index(pitches[i - 1]));
    return moves;
}

// A span of melody: its start tick, the hit pattern it uses (pointing into melody's local
// vectors), whether it is a call, and whether it reaches the end.
struct Phrase {
    int start;
    const std::vector<Hit>* hits;
    bool call;
    bool last;
};

} // namespace

// Standard 32-bit xorshift with shifts 13, 17 and 5; each call advances the shared state, so the
// order of draws decides every later value.
std::uint32_t Random::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

int Random::between(int low, int high) {
    // Both ends are included: between(-3, 3) yields one of seven values.
    return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1));
}

bool Random::chance(double probability) {
    // Resolution is one in ten thousand: 0.15 becomes true for draws 0 to 1499.
    return (next() % 10000u) < static_cast<std::uint32_t>(probability * 10000);
}

std::uint32_t seedOf(std::string_view name) {
    // Deterministic 32-bit FNV-1a, so the same name always gives the same seed.
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return hash;
}

// The second modulo lifts negatives: -1 becomes 11.
int pitchClass(int pitch) { return ((pitch % 12) + 12) % 12; }

bool Scale::contains(int pitch) const {
    const int interval = pitchClass(pitch - tonic);
    return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
}

// The ladder is rebuilt on every call, 128 membership tests each time.
int Scale::step(int pitch, int count) const {
    const std::vector<int> tones = ladder(*this);
    // For a pitch in the scale this is its own index; otherwise it is the next scale tone above,
    // which is already one step up.
    const int at = static_cast<int>(std::lower_bound(tones.begin(), tones.end(), pitch) - tones.begin());
    int index = at + count;
    // Example in C major from 61: up one gives 62 and down one gives 60. Results clamp to the
    // lowest and highest scale tones in 0 to 127.
    if (!contains(pitch) && count > 0) index -= 1;
    return tones[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(tones.size()) - 1))];
}

Scale major(int tonic) { return scaleOf(tonic, {0, 2, 4, 5, 7, 9, 11}); }
Scale minor(int tonic) { return scaleOf(tonic, {0, 2, 3, 5, 7, 8, 10}); }
Scale harmonicMinor(int tonic) { return scaleOf(tonic, {0, 2, 3, 5, 7, 8, 11}); }
Scale majorPentatonic(int tonic) { return scaleOf(tonic, {0, 2, 4, 7, 9}); }

bool Chord::contains(int pitch) const {
    // Compares pitch classes only, so any octave matches and a slash bass outside the chord does
    // not count.
    for (int interval : intervals)
        if (pitchClass(root + interval) == pitchClass(pitch)) return true;
    return false;
}

int Chord::seventh() const {
    // Minor seventh first, then major, then the sixth of a "6" chord; a minor seventh is assumed
    // when none is present.
    for (int interval : {10, 11, 9})
        if (std::find(intervals.begin(), intervals.end(), interval) != intervals.end()) return interval;
    return 10;
}

Chord chord(std::string_view symbol) {
    std::string_view text = symbol;
    Chord result;
    // Example "Am7/G": root 9, suffix "m7", bass 7. Without a slash the bass is the root.
    result.root = readPitchClass(text);
    const std::size_t slash = text.find('/');
    const std::string_view suffix = text.substr(0, slash);
    const auto& table = qualities();
    const auto quality =
        std::find_if(table.begin(), table.end(), [&](const Quality& q) { return q.suffix == suffix; });
    if (quality == table.end()) fault("unknown chord symbol " + std::string(symbol));
    result.intervals = quality->intervals;
    result.bass = result.root;
    if (slash != std::string_view::npos) {
        std::string_view bass = text.substr(slash + 1);
        result.bass = readPitchClass(bass);
        // The bass must be one note name with nothing after it.
        if (!bass.empty()) fault("unknown chord symbol " + std::string(symbol));
    }
    return result;
}

Harmony::Harmony(std::initializer_list<std::string_view> symbols, int length) {
    // Each group fills `length` ticks, split evenly among its space-separated symbols. Example: "C
    // G" over 1920 gives two changes of 960. Integer division drops any remainder, and an extra
    // space yields an empty symbol, which faults.
    for (std::string_view group : symbols) {
        std::vector<std::string_view> parts;
        while (!group.empty()) {
            const std::size_t space = group.find(' ');
            parts.push_back(group.substr(0, space));
            group = space == std::string_view::npos ? std::string_view() : group.substr(space + 1);
        }
        const int share = length / static_cast<int>(parts.size());
        for (std::string_view part : parts) {
            changes_.push_back({chord(part), cycle_, share});
            cycle_ += share;
        }
    }
    if (changes_.empty()) fault("empty harmony");
}

int Harmony::indexAt(int tick) const {
    // Ticks wrap around the full cycle, so the progression loops. Example: a cycle of 3840 with
    // two 1920 changes puts tick 5000 at 1160, index 0.
    const int t = tick % cycle_;
    for (std::size_t i = 0; i < changes_.size(); ++i)
        if (t < changes_[i].tick + changes_[i].length) return static_cast<int>(i);
    return static_cast<int>(changes_.size()) - 1;
}

int Harmony::endOf(int tick) const {
    const Change& change = changes_[static_cast<std::size_t>(indexAt(tick))];
    // Returns the absolute end tick in the same loop pass: tick 5000 above ends at 3840 + 0 + 1920
    // = 5760.
    return tick - tick % cycle_ + change.tick + change.length;
}

std::vector<std::vector<int>> voiceLead(const Harmony& harmony, const VoicingRule& rule) {
    std::vector<std::vector<int>> voicings;
    std::vector<int> previous;
    const double middle = (rule.low + rule.high) / 2.0;
    // Greedy: each change takes the cheapest candidate given the voicing just chosen, and the
    // result has one voicing per change in change order, which chordHits and arpeggio rely on.
    for (const Change& change : harmony.changes()) {
        const std::vector<int> classes = voicedClasses(change.chord, rule);
        std::vector<std::vector<int>> candidates;
        std::vector<int> chosen;
        enumerateVoicings(classes, rule, chosen, candidates);
        if (candidates.empty()) fault("no voicing fits the range");
        const auto best =
            std::min_element(candidates.begin(), candidates.end(), [&](const auto& a, const auto& b) {
                return voicingCost(a, previous, middle, rule.open) <
                       voicingCost(b, previous, middle, rule.open);
            });
        previous = *best;
        voicings.push_back(previous);
    }
    return voicings;
}

// Each non-space character is one step. Example "X-.x" with step 240 gives an accented hit at 0 of
// length 480 and a plain hit at 720 of length 240. A leading '-' or one after '.' extends nothing.
std::vector<Hit> steps(std::string_view pattern, int step) {
    std::vector<Hit> hits;
    int index = 0;
    bool holding = false;
    for (char c : pattern) {
        if (c == ' ') continue;
        if (c == '-') {
            if (holding) hits.back().length += step;
        } else if (c == '.') {
            holding = false;
        } else if (std::string_view("XxoRFOTSAg").find(c) != std::string_view::npos) {
            hits.push_back({index * step, step, accentOf(c), c});
            holding = true;
        } else {
            fault(std::string("bad step '") + c + "' in " + std::string(pattern));
        }
        ++index;
    }
    return hits;
}

int stepsLength(std::string_view pattern, int step) {
    // Rests and holds count as steps, so this is the pattern's loop length.
    return static_cast<int>(std::count_if(pattern.begin(), pattern.end(), [](char c) { return c != ' '; })) *
           step;
}

int swung(int tick, const Feel& feel) {
    // A note on the second sixteenth of an eighth takes the sixteenth swing; one on the off-beat
    // eighth of a quarter takes the eighth swing; the sixteenth test runs first.
    if (tick % eighth == sixteenth) return tick + feel.swing16;
    if (tick % quarter == eighth) return tick + feel.swing8;
    return tick;
}

int velocityFor(int tick, int accent, const Feel& feel, Random& random) {
    // An accent about 15 % above a plain hit, a ghost note a little over half of one.
    const double accentScale = accent == 2 ? 1.15 : accent == 0 ? 0.62 : 1.0;
    // Example: base 90 on a downbeat with an accent gives (90+8)*1.15≈112.7, rounded to 113, then
    // shifted by the random spread and clamped to 1 to 127.
    const double level = (feel.velocity + metricWeight(tick)) * accentScale;
    return std::clamp(static_cast<int>(std::lround(level)) + random.between(-feel.spread, feel.spread), 1,
                      127);
}

Notes chordHits(const Harmony& harmony, const std::vector<std::vector<int>>& voicings,
                std::string_view pattern, int step, int bars, const Feel& feel, Random& random, int push) {
    Notes notes;
    const std::vector<Hit> hits = steps(pattern, step);
    const int loop = stepsLength(pattern, step);
    const int end = bars * bar;
    const int count = static_cast<int>(voicings.size());
    for (int offset = 0; offset < end; offset += loop)
        for (const Hit& hit : hits) {
            const int t = offset + hit.tick;
            if (t >= end) break;
            int index = harmony.indexAt(t);
            // A hit is cut at the chord change so it never sounds over the next harmony.
            int length = std::min(hit.length, harmony.endOf(t) - t);
            // When a hit starts within `push` ticks of a change, it anticipates the next voicing
            // at full length; the modulo wraps the last change to the first.
            if (push > 0 && harmony.endOf(t) - t <= push) {
                index = (index + 1) % count;
                length = hit.length;
            }
            const int velocity = velocityFor(t, hit.accent, feel, random);
            const std::vector<int>& voicing = voicings[static_cast<std::size_t>(index)];
            for (std::size_t v = 0; v < voicing.size(); ++v) {
                const bool top = v + 1 == voicing.size();
                // Only the top voice keeps the hit's velocity; the others sit about eight lower,
                // with three either way of jitter.
                const int level = top ? velocity : std::clamp(velocity - 8 + random.between(-3, 3), 1, 127);
                notes.push_back(placed(t, length, voicing[v], level, feel, end));
            }
        }
    return notes;
}

Notes bassLine(const Harmony& harmony, std::string_view pattern, int step, int bars, int low,
               const Feel& feel, Random& random) {
    Notes notes;
    const std::vector<Hit> hits = steps(pattern, step);
    const int loop = stepsLength(pattern, step);
    const int end = bars * bar;
    // The starting point for the first approach note's direction.
    int previous = low + 6;
    for (int offset = 0; offset < end; offset += loop)
        for (const Hit& hit : hits) {
            const int t = offset + hit.tick;
            if (t >= end) break;
            const Chord& now = harmony.at(t);
            // Slash-chord bass for the root hits; fifths, thirds and sevenths are built from the
            // chord root instead.
            const int root = inOctaveFrom(now.bass, low);
            const int chordRoot = inOctaveFrom(now.root, low);
            int note = root;
            switch (hit.role) {
            case 'O':
                note = root + 12;
                break;
            case 'F':
                note = chordRoot + fifthOf(now);
                break;
            case 'T':
                note = chordRoot + thirdOf(now);
                break;
            case 'S':
                note = chordRoot + now.seventh();
                break;
            case 'A': {
                const int target = inOctaveFrom(harmony.at(t + hit.length).bass, low);
                // Approaches the next chord's bass: a fourth below when the bass stays, else a
                // semitone from the side the line comes from. Example: previous 36, target 43
                // gives 42.
                note = target == root ? root - 5 : previous < target ? target - 1 : target + 1;
                if (note < low) note += 12;
                break;
            }
            default:
                break;
            }
            const int length = std::min(hit.length, end - t);
            notes.push_back(placed(t, length, note, velocityFor(t, hit.accent, feel, random), feel, end));
            previous = note;
        }
    return notes;
}

Notes arpeggio(const Harmony& harmony, const std::vector<std::vector<int>>& voicings,
               const std::vector<int>& order, int step, int gate, int bars, const Feel& feel, Random& random,
               std::string_view accents) {
    Notes notes;
    const int end = bars * bar;
    // Steps keep counting through rests, so the order and accent cycles stay aligned with the
    // grid; both must be non-empty.
    for (int k = 0; k * step < end; ++k) {
        const int t = k * step;
        const char mark = accents[static_cast<std::size_t>(k) % accents.size()];
        if (mark == '.') continue;
        const std::vector<int>& voicing = voicings[static_cast<std::size_t>(harmony.indexAt(t))];
        const int n = static_cast<int>(voicing.size());
        const int index = order[static_cast<std::size_t>(k) % order.size()];
        // Indices past the voicing climb octaves: with three notes, index 4 gives voicing[1] + 12.
        const int note = voicing[static_cast<std::size_t>(index % n)] + 12 * (index / n);
        notes.push_back(placed(t, gate, note, velocityFor(t, accentOf(mark), feel, random), feel, end));
    }
    return notes;
}

Notes melody(const Harmony& harmony, const MelodyRule& rule, int bars, const Feel& feel, Random& random) {
    const std::vector<Hit> call = steps(rule.call, rule.step);
    const std::vector<Hit> answer = rule.response.empty() ? call : steps(rule.response, rule.step);
    const int phraseLength = stepsLength(rule.call, rule.step);
    const int end = bars * bar;
    std::vector<Phrase> phrases;
    // Phrases are spaced by the call's length even when the answer pattern differs, alternating
    // call and answer.
    for (int start = 0, i = 0; start < end; start += phraseLength, ++i)
        phrases.push_back({start, i % 2 == 0 ? &call : &answer, i % 2 == 0, start + phraseLength >= end});

    Notes notes;
    // The walker starts two fifths of the way up the range.
    Walker walker{rule, random, rule.low + (rule.high - rule.low) * 2 / 5};
    std::vector<int> callMoves;
    for (const Phrase& phrase : phrases) {
        const std::vector<Hit>& hits = *phrase.hits;
        std::vector<int> pitches;
        const int count = static_cast<int>(hits.size());
        Cadence ending{};
        for (int i = 0; i < count; ++i) {
            const int t = phrase.start + hits[static_cast<std::size_t>(i)].tick;
            const Chord& now = harmony.at(t);
            const bool onBeat = t % quarter == 0;
            int note;
            // An answer's last two hits are its cadence; it is computed once, at the second to
            // last, from the chord under the final hit.
            if (!phrase.call && count >= 2 && i >= count - 2) {
                if (i == count - 2)
                    ending =
                        cadence(harmony.at(phrase.start + hits.back().tick), rule, phrase.last, walker.pitch);
                note = i == count - 2 ? ending.approach : ending.rest;
            } else if (i == 0) {
                // A call starts near the lower third of the range; an answer starts from the
                // nearest chord tone to three semitones above where the last phrase ended.
                const int aim = phrase.call ? rule.low + (rule.high - rule.low) / 3 : walker.pitch + 3;
                note = chordToneToward(now, aim, 0, 0, rule.low, rule.high);
            } else if (!phrase.call && i < count / 2 && i - 1 < static_cast<int>(callMoves.size())) {
                // The answer opens with the call's shape, from its own first note.
                const int move = callMoves[static_cast<std::size_t>(i - 1)];
                // callMoves[i-1] is the move into the call's note i. An out-of-range move is
                // mirrored, and on a downbeat the note snaps to a chord tone.
                note = rule.scale.step(walker.pitch, move);
                if (note < rule.low || note > rule.high) note = rule.scale.step(walker.pitch, -move);
                if (t % bar == 0 && !now.contains(note))
                    note = chordToneToward(now, note, 0, 0, rule.low, rule.high);
            } else {
                // A call rises for its first two thirds and turns; an answer falls.
                const int direction = phrase.call ? (i < count * 2 / 3 ? 1 : -1) : (i < count / 3 ? 1 : -1);
                note = walker.move(now, onBeat, random.chance(0.15) ? -direction : direction);
            }
            // Every branch updates the walker here, which Walker::move needs for its leap
            // recovery.
            walker.lastMove = note - walker.pitch;
            walker.pitch = note;
            pitches.push_back(note);
            const Hit& hit = hits[static_cast<std::size_t>(i)];
            notes.push_back(placed(t, std::min(hit.length, end - t), note,
                                   velocityFor(t, hit.accent, feel, random), feel, end));
        }
        // Recorded only from calls, so each answer copies the call just before it.
        if (phrase.call) callMoves = scaleMoves(rule.scale, pitches);
    }
    return notes;
}

Notes tieCommonTones(Notes notes) {
    // Ordering among notes with equal ticks is unspecified, since std::sort is not stable.
    std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.tick < b.tick; });
    Notes tied;
    for (const Note& note : notes) {
        const auto held = std::find_if(tied.begin(), tied.end(), [&](const Note& t) {
            // A note that starts exactly where a kept note of the same pitch ends extends it, so
            // chains merge into one note with the first note's velocity.
            return t.pitch == note.pitch && t.tick + t.length == note.tick;
        });
        if (held != tied.end())
            held->length += note.length;
        else
            tied.push_back(note);
    }
    return tied;
}

Notes shifted(Notes notes, int ticks, int end) {
    Notes kept;
    for (Note note : notes) {
        note.tick += ticks;
        // Notes moved before zero or to `end` or later are dropped; the rest are trimmed to end by
        // `end`.
        if (note.tick >= 0 && note.tick < end) {
            note.length = std::min(note.length, end - note.tick);
            kept.push_back(note);
        }
    }
    return kept;
}

Notes transposed(Notes notes, int semitones, double level) {
    for (Note& note : notes) {
        // Pitch is not clamped; velocity is scaled, rounded and clamped, so 100 at level 0.8
        // becomes 80.
        note.pitch += semitones;
        note.velocity = std::clamp(static_cast<int>(std::lround(note.velocity * level)), 1, 127);
    }
    return notes;
}

// Concatenates without sorting; tieCommonTones sorts by tick if order matters.
void append(Notes& notes, const Notes& more) { notes.insert(notes.end(), more.begin(), more.end()); }

} // namespace midigen
