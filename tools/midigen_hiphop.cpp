// Hip-Hop: 84 to 96 beats a minute with heavily swung sixteenths, rootless electric-piano chords,
// basses with ghost notes, short soul stabs and bell loops.
#include "midigen_pieces.h"

namespace midigen {

namespace {

// A swing of 4 ticks moves every second sixteenth a third of the way to the next one (a 67 %
// swing): the lazy, triplet-leaning feel of the style's drum machines.
constexpr int lazySwing = 4;

Piece dustyKeys() {
    Piece piece{
        .name = "Dusty Keys",
        .description =
            "Rootless electric-piano voicings over ii - V - I - vi in Eb, the chord held then tapped twice "
            "late in the bar, with a laid-back bass that steps chromatically into each change.",
        .bpm = 88,
        .bars = 4,
        .keyTonic = Eb,
        .minorKey = false,
        .layout = {.format = 1, .division = 480}};
    // Both parts draw on this one generator in list order, since a braced list is evaluated left
    // to right; moving a part or adding a call before it changes the later velocities, yet every
    // build still writes the same notes.
    Random random(seedOf(piece.name));
    // One bar per symbol gives a cycle of 4 × 192 = 768 ticks, exactly the piece's four bars, so
    // the progression plays once per loop.
    const Harmony harmony({"Fm9", "Bb13", "Ebmaj9", "Cm9"}, bar);
    const Feel feel{.swing16 = lazySwing, .velocity = 82, .spread = 8};
    // Rootless because the bass part supplies the roots; there is one voicing per change, indexed
    // like the harmony's changes.
    const auto voicings = voiceLead(harmony, {.low = 53, .high = 74, .voices = 4, .rootless = true});
    // Keys: the 'X' and six holds sound 7 × 12 = 84 ticks, then taps fall on steps 8 and 11 (ticks
    // 96 and 132); step 11 is an off-beat sixteenth, so swing16 delays it. Bass: low 36 keeps the
    // roots in [36, 47], giving F 41, Bb 46, Eb 39 and C 36, and the 'A' on step 14 steps
    // chromatically into the next bar's root.
    piece.parts = {
        {"Keys", 0, program::electricPiano,
         chordHits(harmony, voicings, "X--- ---. x-.x -...", sixteenth, piece.bars, feel, random)},
        {"Bass", 1, program::fingerBass,
         bassLine(harmony, "R--. ...g R-.F ..A.", sixteenth, piece.bars, 36, feel, random)},
    };
    return piece;
}

Piece boomBapBass() {
    Piece piece{.name = "Boom Bap Bass",
                .description =
                    "A swung D minor bass with ghosted notes between the hits and a chromatic step into each "
                    "change: Dm7, then Bbmaj7 to A7.",
                .bpm = 92,
                .bars = 2,
                .keyTonic = D,
                .minorKey = true,
                .layout = {.format = 0, .division = 96}};
    Random random(seedOf(piece.name));
    // The second bar splits into 96 ticks each, so its 'A' on step 14 falls under A7 and leads
    // into the Dm7 that the wrap brings back.
    const Harmony harmony({"Dm7", "Bbmaj7 A7"}, bar);
    const Feel feel{.swing16 = lazySwing, .velocity = 100, .spread = 7};
    // Roots lie in [38, 49]: D 38, Bb 46, A 45. The 'g' steps are soft roots between the real
    // hits, and 'F-' holds the fifth for two sixteenths.
    piece.parts = {{"Bass", 0, program::fingerBass,
                    bassLine(harmony, "R--g ..R. ..F- .gA.", sixteenth, piece.bars, 38, feel, random)}};
    return piece;
}

Piece lateNightLoop() {
    Piece piece{
        .name = "Late Night Loop",
        .description =
            "Slow C minor chords (Cm9 - Abmaj7 - Fm9 - G7sus4 resolving to G7) under a high melody in call "
            "and answer that settles on the tonic at the loop point.",
        .bpm = 86,
        .bars = 4,
        .keyTonic = C,
        .minorKey = true,
        .layout = {.format = 1, .division = 48, .runningStatus = true, .zeroVelocityOffs = true}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Cm9", "Abmaj7", "Fm9", "G7sus4 G7"}, bar);
    const Feel feel{.swing16 = lazySwing - 1, .velocity = 80};
    const auto voicings = voiceLead(harmony, {.low = 51, .high = 70, .voices = 4});
    // Call and answer take 32 sixteenths each, two bars apiece, so four bars hold exactly one of
    // each, and that answer, being the last, lands on the tonic. The range 72..88 keeps the line
    // above the chords' top of 70.
    const MelodyRule line{.scale = minor(C),
                          .low = 72,
                          .high = 88,
                          .call = "x.x- x-.. X--. x.x- ..x. x-x- X--- ----",
                          .response = "x.x- x-.. X--. x.x- x.x. x-.. X--- ----"};
    // The second hit, at tick 96, strikes the G7 half of the last bar, and the final sixteenth of
    // every bar is silent before the next chord.
    piece.parts = {
        {"Chords", 0, program::electricPiano,
         chordHits(harmony, voicings, "X--- ---- x--- ---.", sixteenth, piece.bars, feel, random)},
        {"Melody", 1, program::vibraphone, melody(harmony, line, piece.bars, feel, random)},
    };
    return piece;
}

Piece soulStabs() {
    Piece piece{
        .name = "Soul Stabs",
        .description =
            "Punchy horn-like stabs in A minor on a swung two-bar figure, Am7 then Dm9 turning to E7b9, the "
            "turn struck an eighth early.",
        .bpm = 94,
        .bars = 2,
        .keyTonic = A,
        .minorKey = true,
        .layout = {.format = 0, .division = 48, .runningStatus = true}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Am7", "Dm9 E7b9"}, bar);
    const Feel feel{.swing16 = lazySwing - 1, .velocity = 98, .spread = 7};
    const auto voicings = voiceLead(harmony, {.low = 57, .high = 76, .voices = 4});
    // With push = eighth, the hit at tick 264 sits exactly one eighth before the E7b9 change at
    // 288, on the edge of the push window. The first bar has no hit in its last eighth, so Am7
    // never anticipates Dm9.
    piece.parts = {{"Stabs", 0, program::brass,
                    chordHits(harmony, voicings, "X-.x ..x- ..x. x-.. X-.x ..x- .x.x .x-.", sixteenth,
                              piece.bars, feel, random, eighth)}};
    return piece;
}

Piece loFiPluck() {
    Piece piece{
        .name = "Lo-Fi Pluck",
        .description =
            "A plucked F major pentatonic tune over a falling Bbmaj7 - Am7 - Gm7 - Fmaj7, one low root a bar "
            "underneath; the answer of the second phrase lands on F.",
        .bpm = 84,
        .bars = 4,
        .keyTonic = F,
        .minorKey = false,
        .layout = {.format = 0, .division = 96}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Bbmaj7", "Am7", "Gm7", "Fmaj7"}, bar);
    const Feel feel{.swing16 = lazySwing, .velocity = 86, .spread = 9};
    // F major pentatonic leaves Bb and E out of the stepwise notes. With two-bar phrases, the
    // single answer in four bars is the last one, so it ends on F.
    const MelodyRule tune{.scale = majorPentatonic(F),
                          .low = 65,
                          .high = 84,
                          .call = "x-x- x.x- ..x- X--- x.x- x-.. X--- ----",
                          .response = "x-x- x.x- ..x- X--- x-x. x.x- X--- ----"};
    // The root part is unswung: each root holds 14 sixteenths (168 ticks) and then rests an
    // eighth. Low 41 gives Bb 46, A 45, G 43 and F 41.
    piece.parts = {
        {"Pluck", 0, program::harp, melody(harmony, tune, piece.bars, feel, random)},
        {"Root", 1, program::fingerBass,
         bassLine(harmony, "R--- ---- ---- --..", sixteenth, piece.bars, 41, {.velocity = 84}, random)},
    };
    return piece;
}

Piece cloudBells() {
    Piece piece{
        .name = "Cloud Bells",
        .description =
            "A swung bell arpeggio with rests, high over Gmaj7 - Em9 - Cmaj9 - D6 at two bars a chord, and "
            "a sub bass holding each root.",
        .bpm = 90,
        .bars = 8,
        .keyTonic = G,
        .minorKey = false,
        .layout = {.format = 1, .division = 480}};
    Random random(seedOf(piece.name));
    // Two bars a chord makes the cycle 8 × 192 = 1536 ticks, the whole piece.
    const Harmony harmony({"Gmaj7", "Em9", "Cmaj9", "D6"}, 2 * bar);
    const Feel feel{.swing16 = lazySwing, .velocity = 80, .spread = 8};
    const auto voicings = voiceLead(harmony, {.low = 67, .high = 86, .voices = 4});
    // Index 4 is the lowest voice an octave up, past the four-note voicing. The 18-tick gate
    // outlasts the 12-tick step, so each bell rings 6 ticks into the next. The sub holds each root
    // for 360 ticks with an eighth of rest before the change; low 31 gives G 31, E 40, C 36 and D
    // 38.
    piece.parts = {
        {"Bells", 0, program::glockenspiel,
         arpeggio(harmony, voicings, {0, 2, 1, 3, 2, 4, 3, 1}, sixteenth, 18, piece.bars, feel, random,
                  "X.xoX.x.x.oxX..x")},
        {"Sub", 1, program::synthBass,
         bassLine(harmony, "R--- ---- ---- ---- ---- ---- ---- --..", sixteenth, piece.bars, 31,
                  {.velocity = 90}, random)},
    };
    return piece;
}

Piece headNodOrgan() {
    Piece piece{
        .name = "Head Nod Organ",
        .description =
            "An E dorian organ vamp, Em7 to A9 with a Bm7 turnaround, the last chord of each bar pushed an "
            "eighth ahead of the next, over a bass that climbs through the seventh.",
        .bpm = 96,
        .bars = 4,
        .keyTonic = E,
        .minorKey = true,
        .layout = {.format = 1, .division = 48}};
    Random random(seedOf(piece.name));
    // Em7 fills bars 0 and 2, and the last bar splits between Bm7 and A9, so the turnaround's A9
    // leads back to Em7 at the wrap.
    const Harmony harmony({"Em7", "A9", "Em7", "Bm7 A9"}, bar);
    const Feel feel{.swing16 = lazySwing, .velocity = 90};
    const auto voicings = voiceLead(harmony, {.low = 55, .high = 74, .voices = 4});
    // The organ's last hit, on step 14 (tick 168), is exactly an eighth before each bar line, at
    // the edge of the push window for the coming chord. Bass: roots on steps 0 and 4, the fifth on
    // 6, the seventh on 11, the octave on 13 and the approach on 14; low 40 gives E 40, A 45 and B
    // 47.
    piece.parts = {
        {"Organ", 0, program::organ,
         chordHits(harmony, voicings, "X--. x-.X --.x ..x.", sixteenth, piece.bars, feel, random, eighth)},
        {"Bass", 1, program::fingerBass,
         bassLine(harmony, "R-.. R.FR -..S .OA.", sixteenth, piece.bars, 40, feel, random)},
    };
    return piece;
}

} // namespace

// Each builder seeds its own generator from its name, so the order of this list changes no piece's
// notes.
std::vector<Piece> hipHopPieces() {
    return {dustyKeys(), boomBapBass(), lateNightLoop(), soulStabs(),
            loFiPluck(), cloudBells(),  headNodOrgan()};
}

} // namespace midigen
