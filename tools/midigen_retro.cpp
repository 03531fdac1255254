// Retro: the 8-bit console idiom at 100 to 140 beats a minute: chords played as very fast
// arpeggios, octave-jumping basses, square-wave leads with an echo, and a fanfare in triplets.
#include "midigen_pieces.h"

namespace midigen {

namespace {

Piece chipArpRun() {
    Piece piece{.name = "Chip Arp Run",
                .description =
                    "C minor triads broken into thirty-second arpeggios that climb each voicing to its "
                    "octave, the way a "
                    "one-voice sound chip fakes chords, over an eighth-note octave bass: Cm - Ab - Eb - Bb.",
                .bpm = 132,
                .bars = 4,
                .keyTonic = C,
                .minorKey = true,
                .layout = {.format = 0, .division = 48}};
    // All parts draw on this generator in list order, so reordering them changes their velocities.
    Random random(seedOf(piece.name));
    const Harmony harmony({"Cm", "Ab", "Eb", "Bb"}, bar);
    const auto voicings = voiceLead(harmony, {.low = 60, .high = 76, .voices = 3});
    const Feel feel{.velocity = 96, .spread = 3};
    // The arp order climbs three triad tones plus the lowest an octave up in four 6-tick steps,
    // repeating 8 times a bar, and the 5-tick gate leaves 1 tick between notes. Bass hits hold two
    // sixteenths each; the octave falls on steps 4 and 10 and the 'A' on 14. Low 36 gives C 36, Ab
    // 44, Eb 39 and Bb 46.
    piece.parts = {
        {"Arp", 0, program::squareLead,
         arpeggio(harmony, voicings, {0, 1, 2, 3}, thirtySecond, 5, piece.bars, feel, random, "Xxxx")},
        {"Bass", 1, program::synthBass,
         bassLine(harmony, "R-R- O-R- R-O- R-A-", sixteenth, piece.bars, 36, feel, random)},
    };
    return piece;
}

Piece pixelQuest() {
    Piece piece{
        .name = "Pixel Quest",
        .description =
            "An adventure theme in G major: a square lead in two-bar call and answer over G - Em - C - D, "
            "a bouncing octave bass and a soft sixteenth arpeggio in the middle.",
        .bpm = 120,
        .bars = 8,
        .keyTonic = G,
        .minorKey = false,
        .layout = {.format = 1, .division = 96}};
    Random random(seedOf(piece.name));
    // Two bars a chord makes the cycle the piece's eight bars.
    const Harmony harmony({"G", "Em", "C", "D"}, 2 * bar);
    const Feel feel{.velocity = 94, .spread = 4};
    const auto voicings = voiceLead(harmony, {.low = 55, .high = 67, .voices = 3});
    const MelodyRule lead{.scale = major(G),
                          .low = 69,
                          .high = 88,
                          .call = "X-x- x-x- X--- x-x- X-x- x-xx X--- ----",
                          .response = "X-x- x-x- X--- x-x- x-x- x-x- X--- ----"};
    // "RORO FORA" repeats every bar, so in a chord's first bar the closing 'A' at tick 168 meets
    // the same chord in the next bar and is played as the fifth below; only the second bar's 'A'
    // steps into a new root. Low 31 gives G 31, E 40, C 36 and D 38. Call and answer are two bars
    // each, so only the answer ending bar 8 lands on G.
    piece.parts = {
        {"Lead", 0, program::squareLead, melody(harmony, lead, piece.bars, feel, random)},
        {"Bass", 1, program::synthBass, bassLine(harmony, "RORO FORA", eighth, piece.bars, 31, feel, random)},
        {"Arp", 2, program::squareLead,
         arpeggio(harmony, voicings, {0, 1, 2, 1}, sixteenth, 10, piece.bars, {.velocity = 70, .spread = 4},
                  random, "xoxo")},
    };
    return piece;
}

Piece pulseBass() {
    Piece piece{
        .name = "Pulse Bass",
        .description =
            "An E minor pulse bass jumping octaves in eighths, a ghosted sixteenth and a lead-in at the end "
            "of each bar: Em, then C and D.",
        .bpm = 128,
        .bars = 2,
        .keyTonic = E,
        .minorKey = true,
        .layout = {.format = 0, .division = 480}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Em", "C D"}, bar);
    // C and D split the second bar. Each bar closes with root, ghost, octave and then the approach
    // at tick 180: into C after Em, and into Em at the wrap after D. Low 40 gives E 40, C 48 and D
    // 50.
    piece.parts = {{"Bass", 0, program::synthBass,
                    bassLine(harmony, "R-O- R-O- R-O- RgOA", sixteenth, piece.bars, 40,
                             {.velocity = 100, .spread = 4}, random)}};
    return piece;
}

Piece dungeonStairs() {
    Piece piece{
        .name = "Dungeon Stairs",
        .description =
            "A D harmonic minor descent, Dm - Dm/C - Bb - A7, the bass stepping down in eighths under a "
            "six-note arpeggio that runs across the beat and a slow lead above.",
        .bpm = 108,
        .bars = 4,
        .keyTonic = D,
        .minorKey = true,
        .layout = {.format = 1, .division = 48, .runningStatus = true, .zeroVelocityOffs = true}};
    Random random(seedOf(piece.name));
    // With the slash bass C and low 33, the bass falls D 38, C 36, Bb 34, A 33, a step down each
    // bar.
    const Harmony harmony({"Dm", "Dm/C", "Bb", "A7"}, bar);
    const Feel feel{.velocity = 90, .spread = 4};
    const auto voicings = voiceLead(harmony, {.low = 57, .high = 72, .voices = 3});
    const MelodyRule lead{.scale = harmonicMinor(D),
                          .low = 74,
                          .high = 88,
                          .call = "X--- x-x-",
                          .response = "X-x- X---",
                          .step = quarter};
    // Six arpeggio entries last 72 ticks, a beat and a half, so the figure starts on a different
    // part of the beat each time and does not divide the 192-tick bar. The quarter-step call and
    // answer are two bars each.
    piece.parts = {
        {"Bass", 0, program::synthBass,
         bassLine(harmony, "R-R- R-R- R-R- R-R-", sixteenth, piece.bars, 33, feel, random)},
        {"Arp", 1, program::squareLead,
         arpeggio(harmony, voicings, {0, 1, 2, 3, 2, 1}, sixteenth, 9, piece.bars, feel, random, "Xxo")},
        {"Lead", 2, program::sawLead, melody(harmony, lead, piece.bars, feel, random)},
    };
    return piece;
}

Piece turboSprite() {
    Piece piece{
        .name = "Turbo Sprite",
        .description =
            "A racing A major sixteenth riff answered every bar, an echo of it a dotted eighth later and an "
            "octave up, over A - F#m - D - E and a driving bass.",
        .bpm = 140,
        .bars = 4,
        .keyTonic = A,
        .minorKey = false,
        .layout = {.format = 1, .division = 96}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"A", "F#m", "D", "E"}, bar);
    const Feel feel{.velocity = 96, .spread = 4};
    // Call and answer are one 16-step bar each, so the riff is answered every bar.
    const MelodyRule riff{.scale = major(A),
                          .low = 67,
                          .high = 79,
                          .call = "X-xx X-x- xxX- x-X-",
                          .response = "X-xx X-x- x-x- X---"};
    // The lead is built before the parts list so that the echo can copy it, which also means the
    // melody takes its random draws before the bass.
    const Notes lead = melody(harmony, riff, piece.bars, feel, random);
    // The echo is the lead 36 ticks (a dotted eighth) later, an octave up at 55 % velocity.
    // shifted keeps only notes that start before 768, so notes pushed past the loop end are
    // dropped rather than wrapped.
    piece.parts = {
        {"Lead", 0, program::squareLead, lead},
        {"Echo", 1, program::squareLead,
         transposed(shifted(lead, 3 * sixteenth, piece.bars * bar), 12, 0.55)},
        {"Bass", 2, program::synthBass,
         bassLine(harmony, "R-R- O-R- R-O- R-A-", sixteenth, piece.bars, 33, feel, random)},
    };
    return piece;
}

Piece stageClearFanfare() {
    Piece piece{
        .name = "Stage Clear Fanfare",
        .description =
            "A two-bar victory fanfare in C: triplet runs up to the high G and A, then F - G - C brass hits "
            "and a held top C.",
        .bpm = 112,
        .bars = 2,
        .keyTonic = C,
        .minorKey = false,
        .layout = {.format = 0, .division = 48}};
    Random random(seedOf(piece.name));
    // "F G C C" gives the second bar four changes of 48 ticks each, so the brass hits at ticks
    // 192, 240 and 288 fall on F, G and C.
    const Harmony harmony({"C", "F G C C"}, bar);
    const auto voicings = voiceLead(harmony, {.low = 48, .high = 64, .voices = 3});
    const Feel feel{.velocity = 98, .spread = 3};
    // t is 16 ticks, so three triplets fill each 48-tick beat.
    const int t = eighthTriplet;
    Notes fanfare = {
        {0, t, pitch(G, 4), 0},
        {t, t, pitch(C, 5), 0},
        {2 * t, t, pitch(E, 5), 0},
        {quarter, eighth, pitch(G, 5), 0},
        {quarter + eighth, eighth, pitch(E, 5), 0},
        {2 * quarter, t, pitch(F, 5), 0},
        {2 * quarter + t, t, pitch(G, 5), 0},
        {2 * quarter + 2 * t, t, pitch(A, 5), 0},
        {3 * quarter, quarter, pitch(G, 5), 0},
        {bar, quarter - sixteenth, pitch(A, 5), 0},
        {bar + quarter - sixteenth, sixteenth, pitch(G, 5), 0},
        {bar + quarter, quarter, pitch(B, 5), 0},
        {bar + 2 * quarter, 2 * quarter, pitch(C, 6), 0},
    };
    // Notes on a quarter boundary (ticks 0, 48, 96, 144, 192, 240 and 288) get accent 2 and the
    // rest get 1. The fanfare takes its random draws before the brass and the bass.
    for (Note& note : fanfare)
        note.velocity = velocityFor(note.tick, note.tick % quarter == 0 ? 2 : 1, feel, random);
    // The brass and bass share one rhythm, so each chord lands with its root; low 36 gives C 36, F
    // 41 and G 43.
    piece.parts = {
        {"Fanfare", 0, program::squareLead, fanfare},
        {"Brass", 1, program::brass,
         chordHits(harmony, voicings, "X--. .... X--. .... X--. X--. X--- ----", sixteenth, piece.bars, feel,
                   random)},
        {"Bass", 2, program::synthBass,
         bassLine(harmony, "R--. .... R--. .... R--. R--. R--- ----", sixteenth, piece.bars, 36, feel,
                  random)},
    };
    return piece;
}

Piece neonSynthDrive() {
    Piece piece{
        .name = "Neon Synth Drive",
        .description =
            "Eighties-style F# minor drive: a steady eighth-note bass with an octave kick, off-beat chord "
            "stabs and a bright arpeggio on top, F#m - D - A - E.",
        .bpm = 116,
        .bars = 4,
        .keyTonic = Fs,
        .minorKey = true,
        .layout = {.format = 1, .division = 480}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"F#m", "D", "A", "E"}, bar);
    const Feel feel{.velocity = 92, .spread = 5};
    // Two voicing sets come from the one harmony, the stabs in 57..69 and the arpeggio in 70..86,
    // each voice-led on its own.
    const auto stabVoicings = voiceLead(harmony, {.low = 57, .high = 69, .voices = 3});
    const auto arpVoicings = voiceLead(harmony, {.low = 70, .high = 86, .voices = 3});
    // The bass plays eighths with the octave on beat four (step 12); low 33 gives F# 42, D 38, A
    // 33 and E 40. The stabs sound only on the off-beat eighths, at ticks 24, 72, 120 and 168.
    piece.parts = {
        {"Bass", 0, program::synthBass,
         bassLine(harmony, "R-R- R-R- R-R- O-R-", sixteenth, piece.bars, 33, feel, random)},
        {"Stabs", 1, program::brass,
         chordHits(harmony, stabVoicings, "..x- ..x- ..x- ..x-", sixteenth, piece.bars, feel, random)},
        {"Arp", 2, program::sawLead,
         arpeggio(harmony, arpVoicings, {0, 1, 2, 1}, sixteenth, 9, piece.bars, {.velocity = 80, .spread = 5},
                  random, "Xoxo")},
    };
    return piece;
}

} // namespace

// Each piece seeds its generator from its own name, so this order changes no notes.
std::vector<Piece> retroPieces() {
    return {chipArpRun(),  pixelQuest(),        pulseBass(),     dungeonStairs(),
            turboSprite(), stageClearFanfare(), neonSynthDrive()};
}

} // namespace midigen
