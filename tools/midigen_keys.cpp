// Keys: piano and electric-piano writing at 70 to 110 beats a minute: jazz voicings with
// anticipations, walking and two-feel basses, broken-chord accompaniments under melodies.
#include "midigen_pieces.h"

namespace midigen {

namespace {

// Off-beat eighths a third of a beat late: the triplet swing of a jazz or shuffle rhythm section.
constexpr int tripletSwing = eighthTriplet / 2;

Piece openVoicings() {
    Piece piece{
        .name = "Open Voicings",
        .description =
            "Rootless jazz voicings through ii - V - I - VI7 in C and a iii - VI7 turnaround, each chord "
            "pushed an eighth early on a swung comp, over a two-feel bass of roots and fifths.",
        .bpm = 76,
        .bars = 8,
        .keyTonic = C,
        .minorKey = false,
        .layout = {.format = 1, .division = 480}};
    Random random(seedOf(piece.name));
    // With eight one-bar chords, the cycle equals the piece's eight bars, and voiceLead yields
    // eight voicings, one per change, even where a chord repeats.
    const Harmony harmony({"Dm9", "G13", "Cmaj9", "A7b9", "Dm9", "G13", "Em7", "A7b9"}, bar);
    // tripletSwing is eighthTriplet / 2 = 8 ticks, so an off-beat eighth at tick 24 sounds at 32,
    // the last triplet of the beat.
    const Feel feel{.swing8 = tripletSwing, .velocity = 78};
    const auto voicings = voiceLead(harmony, {.low = 50, .high = 72, .voices = 4, .rootless = true});
    // The comp holds 12 steps (144 ticks) and then strikes step 14, tick 168, an eighth before the
    // bar line, at the edge of the push window for the next chord. The bass plays root then fifth,
    // half a bar each; low 36 gives D 38, G 43, C 36, A 45 and E 40.
    piece.parts = {
        {"Piano", 0, program::piano,
         chordHits(harmony, voicings, "X--- ---- ---- ..x-", sixteenth, piece.bars, feel, random, eighth)},
        {"Bass", 1, program::fingerBass,
         bassLine(harmony, "R--- ---- F--- ----", sixteenth, piece.bars, 36, feel, random)},
    };
    return piece;
}

Piece sundayWalk() {
    Piece piece{
        .name = "Sunday Walk",
        .description =
            "A shuffling F major piano comp on the off-beats over a walking bass of root, third, fifth and a "
            "chromatic approach, through F6 - Bb7 - F6 D7 - Gm7 C7.",
        .bpm = 96,
        .bars = 4,
        .keyTonic = F,
        .minorKey = false,
        .layout = {.format = 1, .division = 96}};
    Random random(seedOf(piece.name));
    // "F6 D7" and "Gm7 C7" split their bars at tick 96, giving each of those chords two quarters.
    const Harmony harmony({"F6", "Bb7", "F6 D7", "Gm7 C7"}, bar);
    const Feel feel{.swing8 = tripletSwing, .velocity = 86};
    const auto voicings = voiceLead(harmony, {.low = 55, .high = 74, .voices = 4});
    // The comp's 8 eighth steps make one bar, with hits at ticks 0, 72 and 120; the last two are
    // off-beats that swing8 delays. Each walking step reads the chord at its own tick: in the
    // third bar the root and third sound under F6, the fifth under D7, and the 'A' leads into Gm7.
    piece.parts = {
        {"Piano", 0, program::piano,
         chordHits(harmony, voicings, "x-.x .x-.", eighth, piece.bars, feel, random)},
        {"Walking Bass", 1, program::fingerBass,
         bassLine(harmony, "RTFA", quarter, piece.bars, 36, feel, random)},
    };
    return piece;
}

Piece quietBallad() {
    Piece piece{
        .name = "Quiet Ballad",
        .description =
            "An Eb major ballad: a flowing left hand of root, fifth and octave in eighths, and a right-hand "
            "melody in two-bar phrases that rises, turns and comes home to Eb.",
        .bpm = 70,
        .bars = 4,
        .keyTonic = Eb,
        .minorKey = false,
        .layout = {.format = 1, .division = 480}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Ebmaj9", "Cm9", "Abmaj7", "Bb7sus4 Bb7"}, bar);
    // Eighth steps make each 16-step phrase two bars, so one call and one answer fill the four
    // bars. leapChance 0.15 leaps less often than the default 0.25.
    const MelodyRule tune{.scale = major(Eb),
                          .low = 67,
                          .high = 86,
                          .call = "x-xx X--- x-x- X---",
                          .response = "x-xx X--- x-x. X---",
                          .step = eighth,
                          .leapChance = 0.15};
    // Each part carries its own unswung Feel, with the left hand softer at 62. "RFOF" twice fills
    // a bar of eighths; low 39 puts the roots at Eb 39, C 48, Ab 44 and Bb 46.
    piece.parts = {
        {"Right Hand", 0, program::piano,
         melody(harmony, tune, piece.bars, {.velocity = 74, .spread = 7}, random)},
        {"Left Hand", 1, program::piano,
         bassLine(harmony, "RFOF RFOF", eighth, piece.bars, 39, {.velocity = 62, .spread = 5}, random)},
    };
    return piece;
}

Piece eveningStudy() {
    Piece piece{.name = "Evening Study",
                .description = "A classical broken-chord accompaniment in sixteenths (low, high, middle, "
                               "high) through Am - Dm/F "
                               "- E7/G# - Am, under an A harmonic minor melody in eighths.",
                .bpm = 84,
                .bars = 4,
                .keyTonic = A,
                .minorKey = true,
                .layout = {.format = 0, .division = 48}};
    Random random(seedOf(piece.name));
    // The slash chords set the bass to F and G#. With three voices, E7 must lose one of its four
    // tones, the fifth first by the rule.
    const Harmony harmony({"Am", "Dm/F", "E7/G#", "Am"}, bar);
    const auto voicings = voiceLead(harmony, {.low = 48, .high = 67, .voices = 3});
    const MelodyRule tune{.scale = harmonicMinor(A),
                          .low = 69,
                          .high = 88,
                          .call = "X-x- x-x- X-x- X---",
                          .response = "X-x- x-x- x-x- X---",
                          .step = eighth};
    // Order {0, 2, 1, 2} on a three-note voicing plays low, high, middle, high, four cycles a bar.
    // The 11-tick gate leaves a 1-tick gap in each 12-tick step.
    piece.parts = {
        {"Melody", 0, program::piano, melody(harmony, tune, piece.bars, {.velocity = 80}, random)},
        {"Broken Chords", 1, program::piano,
         arpeggio(harmony, voicings, {0, 2, 1, 2}, sixteenth, 11, piece.bars, {.velocity = 64, .spread = 4},
                  random, "Xoxo")},
    };
    return piece;
}

Piece brightComping() {
    Piece piece{
        .name = "Bright Comping",
        .description =
            "A swinging G major comp that strikes on one and on the and of two, Gmaj7 then Am7 - D7, over "
            "a bass that steps chromatically into the ii chord.",
        .bpm = 108,
        .bars = 2,
        .keyTonic = G,
        .minorKey = false,
        .layout = {.format = 0, .division = 96}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Gmaj7", "Am7 D7"}, bar);
    const Feel feel{.swing8 = tripletSwing, .velocity = 88};
    const auto voicings = voiceLead(harmony, {.low = 55, .high = 74, .voices = 4, .rootless = true});
    // The comp hits at ticks 0, 72 and 120. The bass's 8 quarter steps span both bars: the root
    // holds half a bar, then come the fifth and an 'A' into Am7's root; in the second bar the root
    // on beat three falls under D7. Roots are G 43, A 45 and D 38.
    piece.parts = {
        {"Comp", 0, program::piano,
         chordHits(harmony, voicings, "X-.x .x-.", eighth, piece.bars, feel, random)},
        {"Bass", 1, program::fingerBass,
         bassLine(harmony, "R-FA R-R-", quarter, piece.bars, 38, feel, random)},
    };
    return piece;
}

Piece rainGlass() {
    Piece piece{
        .name = "Rain Glass",
        .description =
            "A glassy electric-piano arpeggio in sixteenths through Bm9 - Gmaj9 - Dmaj7 - A6 with a high B "
            "minor melody answering itself every two bars.",
        .bpm = 100,
        .bars = 4,
        .keyTonic = B,
        .minorKey = true,
        .layout = {.format = 1, .division = 48, .runningStatus = true}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Bm9", "Gmaj9", "Dmaj7", "A6"}, bar);
    const auto voicings = voiceLead(harmony, {.low = 50, .high = 69, .voices = 4});
    const MelodyRule tune{.scale = minor(B),
                          .low = 71,
                          .high = 90,
                          .call = "X--- x-x- X--- ..x- x-x- x-x- X--- ----",
                          .response = "X--- x-x- X--- ..x- x.x. x-x- X--- ----"};
    // Order 0 to 4 and back climbs to the lowest voice an octave up and returns in eight
    // sixteenths, half a bar. The 32-step call and answer give one of each in four bars.
    piece.parts = {
        {"Arpeggio", 0, program::electricPiano,
         arpeggio(harmony, voicings, {0, 1, 2, 3, 4, 3, 2, 1}, sixteenth, 11, piece.bars, {.velocity = 72},
                  random, "Xoxo")},
        {"Melody", 1, program::vibraphone, melody(harmony, tune, piece.bars, {.velocity = 84}, random)},
    };
    return piece;
}

// A semitone grace note slid into the top voice of each bar's first chord, a thirty-second early.
Notes graceNotes(const Harmony& harmony, const std::vector<std::vector<int>>& voicings, int bars,
                 Random& random) {
    Notes notes;
    const int end = bars * bar;
    for (int b = 0; b < bars; ++b) {
        // The voicing is chosen by the chord sounding on the bar line; voiceLead gives one voicing
        // per change, so indexAt indexes it directly, and back() is its top voice.
        const int top = voicings[static_cast<std::size_t>(harmony.indexAt(b * bar))].back();
        // end is added before % because C++ % keeps the sign of a negative left operand. With 4
        // bars (end 768), bar 0's grace lands at (0 - 6 + 768) % 768 = 762, the loop's last 6
        // ticks, and bar 1's lands at 186. The pitch is a semitone under the top voice, and the
        // velocity is 54..62 inclusive.
        notes.push_back(
            {(b * bar - thirtySecond + end) % end, thirtySecond, top - 1, random.between(54, 62)});
    }
    return notes;
}

Piece slowSoulKeys() {
    Piece piece{
        .name = "Slow Soul Keys",
        .description =
            "Lush five-note Ab major voicings, Abmaj9 - Fm9 - Dbmaj9 - Eb7sus4 to Eb7, each bar entered "
            "with a semitone slide into the top voice, over a slow bass.",
        .bpm = 80,
        .bars = 4,
        .keyTonic = Ab,
        .minorKey = false,
        .layout = {.format = 0, .division = 480}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Abmaj9", "Fm9", "Dbmaj9", "Eb7sus4 Eb7"}, bar);
    const Feel feel{.velocity = 78, .spread = 7};
    const auto voicings = voiceLead(harmony, {.low = 53, .high = 75, .voices = 5});
    // The keys strike for 96 ticks and again at ticks 120 and 144. The grace notes are appended
    // afterwards, so they take their random draws only after every chord hit.
    Notes keys = chordHits(harmony, voicings, "X--- ---- ..x- x---", sixteenth, piece.bars, feel, random);
    append(keys, graceNotes(harmony, voicings, piece.bars, random));
    // Bass: the root holds half a bar, the root returns at 120 and the fifth at 144, then the 'A'
    // on the last sixteenth (tick 180) leads into the next root. Low 36 gives Ab 44, F 41, Db 37
    // and Eb 39.
    piece.parts = {
        {"Keys", 0, program::electricPiano, keys},
        {"Bass", 1, program::fingerBass,
         bassLine(harmony, "R--- ---- ..R. F-.A", sixteenth, piece.bars, 36, feel, random)},
    };
    return piece;
}

} // namespace

// Each piece seeds its generator from its own name, so this order changes no piece's notes.
std::vector<Piece> keysPieces() {
    return {openVoicings(),  sundayWalk(), quietBallad(), eveningStudy(),
            brightComping(), rainGlass(),  slowSoulKeys()};
}

} // namespace midigen
