// Ambient: 60 to 80 beats a minute, chords of two bars that hold their common tones, drones, slow
// arpeggios that ring into each other, staggered swells and a four-voice choir.
#include "midigen_pieces.h"

namespace midigen {

namespace {

// A whole chord held for its two bars.
constexpr std::string_view twoBarHold = "X--- ---- ---- ---- ---- ---- ---- ----";

// Each pitch becomes a single note from tick 0 that lasts the whole piece. With bars 8 and two
// pitches, that gives two notes of length 8 * bar. An empty list gives no notes. The only velocity
// is the one passed, so a drone has no humanizing and draws nothing from a Random.
Notes drone(std::initializer_list<int> pitches, int bars, int velocity) {
    Notes notes;
    for (int p : pitches) notes.push_back({0, bars * bar, p, velocity});
    return notes;
}

// The seven ambient pieces between them use SMF formats 0 and 1, divisions of 48, 96 and 480
// ticks, running status and zero-velocity note-offs. Changing one piece's layout can leave one of
// these out of the set the importer is fed.
Piece slowTidePads() {
    Piece piece{
        .name = "Slow Tide Pads",
        .description =
            "Wide five-note pads in D lydian, Dmaj9 - Bm11 - Gmaj7#11 - A7sus4 at two bars each, tied "
            "through their common tones over an open fifth drone on D.",
        .bpm = 64,
        .bars = 8,
        .keyTonic = D,
        .minorKey = false,
        .layout = {.format = 1, .division = 96}};
    // The generator is seeded from the piece's name. Every part then draws from this one object in
    // turn. The elements of a braced list are evaluated left to right, so reordering or inserting
    // parts changes which draws each part gets.
    Random random(seedOf(piece.name));
    // Four chords of two bars each make a cycle of eight bars. That is exactly piece.bars, so the
    // progression plays once.
    const Harmony harmony({"Dmaj9", "Bm11", "Gmaj7#11", "A7sus4"}, 2 * bar);
    const auto voicings =
        voiceLead(harmony, {.low = 50, .high = 74, .voices = 5, .maxSpan = 24, .open = true});
    // Only the pad's hits go through tieCommonTones. The drone is already one unbroken note per
    // pitch.
    piece.parts = {
        {"Pad", 0, program::warmPad,
         tieCommonTones(chordHits(harmony, voicings, twoBarHold, sixteenth, piece.bars,
                                  {.velocity = 64, .spread = 4}, random))},
        {"Drone", 1, program::strings, drone({pitch(D, 2), pitch(A, 2)}, piece.bars, 56)},
    };
    return piece;
}

// This piece writes a format 0 file at 48 ticks a quarter. Slow Tide Pads writes format 1 at 96.
Piece glassBells() {
    Piece piece{
        .name = "Glass Bells",
        .description =
            "A sparse E major pentatonic bell tune of long notes in four two-bar phrases over Emaj9 - "
            "C#m9 - Amaj9 - Bsus4, each chord's root sounding low beneath it.",
        .bpm = 72,
        .bars = 8,
        .keyTonic = E,
        .minorKey = false,
        .layout = {.format = 0, .division = 48}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Emaj9", "C#m9", "Amaj9", "Bsus4"}, 2 * bar);
    // The bell range of 71 to 90 sits above every chord root that the Low Root part plays. The
    // leapChance of 0.35 is the only ambient tune that sets one.
    const MelodyRule tune{.scale = majorPentatonic(E),
                          .low = 71,
                          .high = 90,
                          .call = "X--- x-x- X--- ----",
                          .response = "X--- x--- x-X- ----",
                          .step = eighth,
                          .leapChance = 0.35};
    // Bells is evaluated before Low Root, so the melody takes the earlier draws from random.
    piece.parts = {
        {"Bells", 0, program::tubularBells,
         melody(harmony, tune, piece.bars, {.velocity = 72, .spread = 8}, random)},
        {"Low Root", 1, program::warmPad,
         bassLine(harmony, "R--- ---- ---- ---- ---- ---- ---- ---.", sixteenth, piece.bars, 40,
                  {.velocity = 60, .spread = 4}, random)},
    };
    return piece;
}

// Two chords of two bars make a four-bar cycle, matching bars 4. The division of 480 is the finest
// in this genre.
Piece fogDrone() {
    Piece piece{.name = "Fog Drone",
                .description =
                    "A C minor drone of C and G under a slow pad moving between Cm(add9) and Abmaj7, with a "
                    "three-note motif in long quarter notes drifting above.",
                .bpm = 60,
                .bars = 4,
                .keyTonic = C,
                .minorKey = true,
                .layout = {.format = 1, .division = 480}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Cmadd9", "Abmaj7"}, 2 * bar);
    // No maxSpan is given here, so the rule's default applies. Fog Drone is the only open
    // four-voice pad in this file that leaves it out.
    const auto voicings = voiceLead(harmony, {.low = 55, .high = 75, .voices = 4, .open = true});
    // The motif keeps to 76 through 88, above the pad's top of 75. Each symbol of its call and
    // response lasts a quarter note.
    const MelodyRule motif{.scale = minor(C),
                           .low = 76,
                           .high = 88,
                           .call = "X-.x ----",
                           .response = "X-.x x---",
                           .step = quarter};
    piece.parts = {
        {"Drone", 0, program::strings, drone({pitch(C, 2), pitch(G, 2)}, piece.bars, 54)},
        {"Pad", 1, program::warmPad,
         tieCommonTones(chordHits(harmony, voicings, twoBarHold, sixteenth, piece.bars,
                                  {.velocity = 60, .spread = 4}, random))},
        {"Motif", 2, program::vibraphone,
         melody(harmony, motif, piece.bars, {.velocity = 66, .spread = 6}, random)},
    };
    return piece;
}

// This is the ambient piece that sets both runningStatus and zeroVelocityOffs. Dropping either
// removes that encoding from this genre's files.
Piece tidalArp() {
    Piece piece{
        .name = "Tidal Arp",
        .description =
            "A slow eighth-note arpeggio in F lydian whose notes ring into each other like a sustain pedal, "
            "Fmaj7#11 - Dm9 - Bbmaj9 - C6, over one low root a bar.",
        .bpm = 76,
        .bars = 4,
        .keyTonic = F,
        .minorKey = false,
        .layout = {.format = 0, .division = 48, .runningStatus = true, .zeroVelocityOffs = true}};
    Random random(seedOf(piece.name));
    // Here each chord lasts one bar, unlike the two-bar chords elsewhere in this file. Four chords
    // then fill the four bars once.
    const Harmony harmony({"Fmaj7#11", "Dm9", "Bbmaj9", "C6"}, bar);
    const auto voicings =
        voiceLead(harmony, {.low = 53, .high = 77, .voices = 5, .maxSpan = 24, .open = true});
    // The arpeggio draws before the root line does. Both share the one Random seeded from "Tidal
    // Arp".
    piece.parts = {
        {"Arp", 0, program::harp,
         arpeggio(harmony, voicings, {0, 1, 2, 3, 4, 3, 2, 1}, eighth, 40, piece.bars, {.velocity = 70},
                  random, "Xxox")},
        {"Root", 1, program::warmPad,
         bassLine(harmony, "R--- ---- ---- --..", sixteenth, piece.bars, 36, {.velocity = 58, .spread = 3},
                  random)},
    };
    return piece;
}

// Each chord enters one voice at a time from the bottom, an eighth apart and a little louder each
// time, and every voice holds to the change.
Notes swell(const Harmony& harmony, const std::vector<std::vector<int>>& voicings, int bars, Random& random) {
    Notes notes;
    // The offset steps by harmony.cycle(), so cycle() must be positive for the loop to end.
    // voicings needs one entry for each change, because voicing i is read for change i.
    for (int offset = 0; offset < bars * bar; offset += harmony.cycle())
        for (std::size_t i = 0; i < harmony.changes().size(); ++i) {
            const Change& change = harmony.changes()[i];
            const std::vector<int>& voicing = voicings[i];
            for (std::size_t v = 0; v < voicing.size(); ++v) {
                // Voice v enters v eighths after the change. With five voices the top voice comes
                // in four eighths late.
                const int start = offset + change.tick + static_cast<int>(v) * eighth;
                // The length runs from each voice's own start to the end of the change, so every
                // voice stops together at the change. For a two-bar change, voice 2 lasts 2 * bar
                // - 2 * eighth. The velocity is 48 + 7v plus a draw from -3 to 3, so voice 0 falls
                // in 45 to 51 and voice 4 in 76 to 82. A change shorter than the last entry's
                // delay would give a length of zero or below.
                notes.push_back({start, offset + change.tick + change.length - start, voicing[v],
                                 48 + 7 * static_cast<int>(v) + random.between(-3, 3)});
            }
        }
    return notes;
}

Piece cloudSwell() {
    Piece piece{
        .name = "Cloud Swell",
        .description =
            "A major chords that build voice by voice from the bottom, Aadd9 - F#m11 - Dmaj9 - Esus4, two "
            "bars each, over a held root.",
        .bpm = 68,
        .bars = 8,
        .keyTonic = A,
        .minorKey = false,
        .layout = {.format = 1, .division = 96}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Aadd9", "F#m11", "Dmaj9", "Esus4"}, 2 * bar);
    const auto voicings =
        voiceLead(harmony, {.low = 52, .high = 76, .voices = 5, .maxSpan = 24, .open = true});
    // The held Root uses twoBarHold. It therefore strikes once for each two-bar chord, in step
    // with the swell's entries.
    piece.parts = {
        {"Swell", 0, program::choirPad, swell(harmony, voicings, piece.bars, random)},
        {"Root", 1, program::strings,
         bassLine(harmony, twoBarHold, sixteenth, piece.bars, 33, {.velocity = 58, .spread = 3}, random)},
    };
    return piece;
}

// The top voice of the choir: each chord's tone, and where the next chord's top lies a third away,
// the scale tone between them on the last beat.
Notes sopranoLine(const Harmony& harmony, const std::vector<std::vector<int>>& voicings, const Scale& scale,
                  int bars, Random& random) {
    Notes notes;
    const auto& changes = harmony.changes();
    for (int offset = 0; offset < bars * bar; offset += harmony.cycle())
        for (std::size_t i = 0; i < changes.size(); ++i) {
            // The soprano is the last entry of each voicing, and next is the last entry of the
            // following change's voicing. The modulo makes the last chord of the cycle look ahead
            // to the first.
            const int top = voicings[i].back();
            const int next = voicings[(i + 1) % changes.size()].back();
            const int start = offset + changes[i].tick;
            const int velocity = velocityFor(start, 1, {.velocity = 70, .spread = 4}, random);
            // gap * gap equal to 9 or 16 catches a third either way. For top 67 and next 71, gap
            // is 4, so the passing tone is stepped upward from 67. A gap of 0 never qualifies.
            const int gap = next - top;
            const int passing = scale.step(top, gap > 0 ? 1 : -1);
            // The split needs a change of at least a bar, so a quarter can be taken from its end.
            // It also needs a passing tone that differs from next, which fails where the scale has
            // no tone between the two.
            if (changes[i].length >= bar && (gap * gap == 9 || gap * gap == 16) && passing != next) {
                // The chord tone is shortened by a quarter. The passing tone fills that last
                // quarter at velocity - 8, so the two notes still end together at the change.
                notes.push_back({start, changes[i].length - quarter, top, velocity});
                notes.push_back({start + changes[i].length - quarter, quarter, passing, velocity - 8});
            } else {
                notes.push_back({start, changes[i].length, top, velocity});
            }
        }
    // The line is tied like the inner voices. With one note per change and no split, a top that
    // stays the same across a change is handled here.
    return tieCommonTones(notes);
}

// Each change gives one note at voicings[i][voice] for the change's full length. voice must be
// below the number of voices in every voicing.
Notes innerVoice(const Harmony& harmony, const std::vector<std::vector<int>>& voicings, std::size_t voice,
                 int bars, Random& random) {
    Notes notes;
    for (int offset = 0; offset < bars * bar; offset += harmony.cycle())
        for (std::size_t i = 0; i < harmony.changes().size(); ++i) {
            const Change& change = harmony.changes()[i];
            notes.push_back({offset + change.tick, change.length, voicings[i][voice],
                             velocityFor(offset + change.tick, 1, {.velocity = 62, .spread = 4}, random)});
        }
    return tieCommonTones(notes);
}

Piece hollowChoir() {
    Piece piece{
        .name = "Hollow Choir",
        .description =
            "Four-part choir in G minor, one voice a track: Gm7 - Ebmaj7 - Cm7 - D7sus4 to D7, the upper "
            "voices moving by the smallest steps, the soprano passing between chord tones.",
        .bpm = 66,
        .bars = 4,
        .keyTonic = G,
        .minorKey = true,
        .layout = {.format = 1, .division = 48}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Gm7", "Ebmaj7", "Cm7", "D7sus4 D7"}, bar);
    // There are three voices. Index 0 feeds the tenor, index 1 the alto, and the last (index 2)
    // the soprano, while the bass comes from bassLine rather than the voicings.
    const auto voicings = voiceLead(harmony, {.low = 50, .high = 74, .voices = 3});
    piece.parts = {
        {"Soprano", 0, program::choir, sopranoLine(harmony, voicings, minor(G), piece.bars, random)},
        {"Alto", 1, program::choir, innerVoice(harmony, voicings, 1, piece.bars, random)},
        {"Tenor", 2, program::choir, innerVoice(harmony, voicings, 0, piece.bars, random)},
        {"Bass", 3, program::choir,
         bassLine(harmony, "R--- ---- ---- ----", sixteenth, piece.bars, 38, {.velocity = 66, .spread = 4},
                  random)},
    };
    return piece;
}

Piece lanternDrift() {
    Piece piece{
        .name = "Lantern Drift",
        .description =
            "A Bb major pentatonic tune of few notes and long rests over a soft pad, Bbmaj9 - Gm9 - Ebmaj9 "
            "- Fsus4, the second phrase answering the first and closing on Bb.",
        .bpm = 78,
        .bars = 4,
        .keyTonic = Bb,
        .minorKey = false,
        .layout = {.format = 0, .division = 96}};
    Random random(seedOf(piece.name));
    const Harmony harmony({"Bbmaj9", "Gm9", "Ebmaj9", "Fsus4"}, bar);
    // The pad tops out at 69, one below the tune's low of 70, so pad and melody never share a
    // pitch range.
    const auto voicings = voiceLead(harmony, {.low = 50, .high = 69, .voices = 4, .open = true});
    const MelodyRule tune{.scale = majorPentatonic(Bb),
                          .low = 70,
                          .high = 89,
                          .call = "X--- --x- x-X- ----",
                          .response = "x-x- X--- --x- X---",
                          .step = eighth};
    piece.parts = {
        {"Melody", 0, program::electricPiano, melody(harmony, tune, piece.bars, {.velocity = 70}, random)},
        {"Pad", 1, program::warmPad,
         tieCommonTones(chordHits(harmony, voicings, "X--- ---- ---- ----", sixteenth, piece.bars,
                                  {.velocity = 58, .spread = 3}, random))},
    };
    return piece;
}

} // namespace

// Each piece builds its own Random from its own name. The order of this list therefore changes
// only the order of files, not their notes.
std::vector<Piece> ambientPieces() {
    return {slowTidePads(), glassBells(),  fogDrone(),    tidalArp(),
            cloudSwell(),   hollowChoir(), lanternDrift()};
}

} // namespace midigen
