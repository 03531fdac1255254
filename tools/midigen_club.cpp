// Club: four-on-the-floor tempos of 120 to 128, minor ninth chords, off-beat basses and
// sixteenth-note arpeggios, with the light swing of a drum machine's sixteenths.
#include "midigen_pieces.h"

namespace midigen {

namespace {

// Like the ambient set, the club pieces spread formats 0 and 1, divisions of 48, 96 and 480,
// running status and zero-velocity note-offs across seven files.
Piece deepChords() {
    Piece piece{
        .name = "Deep Chords",
        .description =
            "Minor ninth chords in C minor on a syncopated stab rhythm whose last hit anticipates the next "
            "chord, over a bouncing bass with octave jumps and approach notes.",
        .bpm = 122,
        .bars = 4,
        .keyTonic = C,
        .minorKey = true,
        .layout = {.format = 1, .division = 96}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Cm9", "Fm9", "Abmaj7", "Gm7"}, bar);
    // Chords and bass share this one Feel. Both take the same sixteenth swing and base velocity of
    // 88.
    const Feel feel{.swing16 = 1, .velocity = 88};
    const auto voicings = voiceLead(harmony, {.low = 55, .high = 77, .voices = 4});
    piece.parts = {
        {"Chords", 0, program::electricPiano,
         chordHits(harmony, voicings, "X-.x -.x- --.x -.x.", sixteenth, piece.bars, feel, random, eighth)},
        {"Bass", 1, program::synthBass,
         bassLine(harmony, "R-.. R.O. .RgR .F.A", sixteenth, piece.bars, 36, feel, random)},
    };
    return piece;
}

// Two one-bar changes make a two-bar cycle, matching bars 2. The layout matches Tidal Arp's:
// format 0 at 48 ticks with running status and zero-velocity note-offs.
Piece offbeatBass() {
    Piece piece{.name = "Offbeat Bass",
                .description = "A pumping F minor bass on the off-beats, an octave leap in the third beat "
                               "and a sixteenth pickup "
                               "that walks into the next bar.",
                .bpm = 126,
                .bars = 2,
                .keyTonic = F,
                .minorKey = true,
                .layout = {.format = 0, .division = 48, .runningStatus = true, .zeroVelocityOffs = true}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Fm7", "Dbmaj7 Eb"}, bar);
    const Feel feel{.swing16 = 1, .velocity = 96};
    piece.parts = {{"Bass", 0, program::synthBass,
                    bassLine(harmony, "..R- ..R- ..O- .gRA", sixteenth, piece.bars, 36, feel, random)}};
    return piece;
}

Piece warehouseStabs() {
    Piece piece{
        .name = "Warehouse Stabs",
        .description =
            "Short minor ninth stabs in G minor, a two-bar syncopated figure over i - i - bVI - bVII, the "
            "last stab of the figure pushed an eighth early into the next chord.",
        .bpm = 128,
        .bars = 4,
        .keyTonic = G,
        .minorKey = true,
        .layout = {.format = 0, .division = 480}};
    Random random(seedOf(piece.name));
    // Gm9 is given twice as separate one-bar changes, so the four-bar progression still steps once
    // a bar. The 32-step rhythm spans two of these changes.
    const Harmony harmony({"Gm9", "Gm9", "Ebmaj9", "F6"}, bar);
    // This Feel sets no swing16, unlike the other stab and bass parts, and widens the spread to 8.
    const Feel feel{.velocity = 94, .spread = 8};
    const auto voicings = voiceLead(harmony, {.low = 58, .high = 79, .voices = 4});
    piece.parts = {{"Stabs", 0, program::brass,
                    chordHits(harmony, voicings, "X..x ..x. ..x. .x.. x..x ..X. .x.. x.x.", sixteenth,
                              piece.bars, feel, random, eighth)}};
    return piece;
}

Piece sunriseArp() {
    Piece piece{
        .name = "Sunrise Arp",
        .description =
            "A rising and falling sixteenth arpeggio through D major sevenths and ninths, two bars a chord, "
            "over a warm pad that holds its common tones across the changes.",
        .bpm = 122,
        .bars = 8,
        .keyTonic = D,
        .minorKey = false,
        .layout = {.format = 1, .division = 96}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Dmaj9", "Bm9", "Gmaj7", "A6"}, 2 * bar);
    // The arpeggio voicings span 62 to 81 and the pad voicings 45 to 61. The two ranges never
    // overlap, each led separately through the same harmony.
    const auto arpVoicings = voiceLead(harmony, {.low = 62, .high = 81, .voices = 4});
    const auto padVoicings = voiceLead(harmony, {.low = 45, .high = 61, .voices = 4, .open = true});
    const Feel arpFeel{.velocity = 84};
    const Feel padFeel{.velocity = 70, .spread = 3};
    piece.parts = {
        {"Arp", 0, program::sawLead,
         arpeggio(harmony, arpVoicings, {0, 1, 2, 3, 4, 3, 2, 1}, sixteenth, 10, piece.bars, arpFeel, random,
                  "Xxox")},
        {"Pad", 1, program::warmPad,
         tieCommonTones(chordHits(harmony, padVoicings, "X--------------- ----------------", sixteenth,
                                  piece.bars, padFeel, random))},
    };
    return piece;
}

Piece pianoLift() {
    Piece piece{
        .name = "Piano Lift",
        .description =
            "Bright Bb major piano chords on a driving syncopated rhythm, I - V/3 - vi7 - IV, the last "
            "stab of each bar anticipating the next chord, over a stepwise falling bass.",
        .bpm = 124,
        .bars = 4,
        .keyTonic = Bb,
        .minorKey = false,
        .layout = {.format = 1, .division = 480}};
    Random random(seedOf(piece.name));
    // F/A is given as a slash chord, unlike every other chord in this file.
    const Harmony harmony({"Bbmaj7", "F/A", "Gm7", "Ebmaj9"}, bar);
    const Feel feel{.velocity = 96};
    const auto voicings = voiceLead(harmony, {.low = 60, .high = 81, .voices = 4});
    piece.parts = {
        {"Piano", 0, program::piano,
         chordHits(harmony, voicings, "X-.X -.x- .x.X -.x.", sixteenth, piece.bars, feel, random, eighth)},
        {"Bass", 1, program::fingerBass,
         bassLine(harmony, "R-.R ..R- R-.R ..OA", sixteenth, piece.bars, 38, feel, random)},
    };
    return piece;
}

Piece rollingSub() {
    Piece piece{
        .name = "Rolling Sub",
        .description =
            "A rolling sixteenth sub bass in E minor: root, ghosted repeats and octave flicks, moving to C "
            "and D in the second bar.",
        .bpm = 124,
        .bars = 2,
        .keyTonic = E,
        .minorKey = true,
        .layout = {.format = 0, .division = 96}};
    Random random(seedOf(piece.name));
    // The Harmony is built from one change per bar, so bars 2 plays it once. The second change
    // carries both C and D, as the description says.
    const Harmony harmony({"Em", "C D"}, bar);
    // This Feel adds a spread of 5 to the swing. The 28 passed below is the lowest value given to
    // any bassLine in these pieces.
    const Feel feel{.swing16 = 1, .velocity = 98, .spread = 5};
    piece.parts = {{"Sub", 0, program::synthBass,
                    bassLine(harmony, "R.gg R.gO R.gg R.OA", sixteenth, piece.bars, 28, feel, random)}};
    return piece;
}

Piece neonHook() {
    Piece piece{.name = "Neon Hook",
                .description =
                    "An A minor lead in two-bar call and answer over Am7 - Fmaj7 - Dm7 - Em7, off-beat chord "
                    "chops and a syncopated bass; the answers come to rest on the fifth and the tonic.",
                .bpm = 126,
                .bars = 8,
                .keyTonic = A,
                .minorKey = true,
                .layout = {.format = 1, .division = 48, .runningStatus = true}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Am7", "Fmaj7", "Dm7", "Em7"}, 2 * bar);
    const Feel feel{.swing16 = 1, .velocity = 92};
    // The chop voicings span 52 to 67, below the lead's 69 to 88. This keeps the chords and the
    // melody apart.
    const auto voicings = voiceLead(harmony, {.low = 52, .high = 67, .voices = 3});
    const MelodyRule lead{.scale = minor(A),
                          .low = 69,
                          .high = 88,
                          .call = "X-x- .xx- X-.x .x-- x-x- .x.x X--- ----",
                          .response = "X-x- .xx- X-.x .x-- x.x. x-x- X--- ----"};
    piece.parts = {
        {"Lead", 0, program::sawLead, melody(harmony, lead, piece.bars, feel, random)},
        {"Chops", 1, program::electricPiano,
         chordHits(harmony, voicings, "..x. ..x. ..x. ..x.", sixteenth, piece.bars, {.velocity = 78},
                   random)},
        {"Bass", 2, program::synthBass,
         bassLine(harmony, "R-.. .R.. R-.. .R.A", sixteenth, piece.bars, 33, feel, random)},
    };
    return piece;
}

} // namespace

// Each piece builds its own Random from its name. Reordering this list only reorders the files
// written.
std::vector<Piece> clubPieces() {
    return {deepChords(), offbeatBass(), warehouseStabs(), sunriseArp(),
            pianoLift(),  rollingSub(),  neonHook()};
}

} // namespace midigen
