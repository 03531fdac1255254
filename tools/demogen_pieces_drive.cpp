// The demos with a steady beat all the way: synth-pop, an acid step groove, broken beats, house,
// and a transmission that breaks down into noise.
#include "demogen_pieces.h"

namespace demogen {

// Driving synth-pop in A minor at 118: an eighth-note arpeggio over a pulsing octave bass, and a
// chorus where the lead takes over from the arpeggio. Intro 1-4 (pad and arpeggio), verse 5-12,
// chorus 13-20, outro 21-24 (the bass and then the drums drop out).
Demo neonTransit() {
    Demo demo;
    demo.bpm = 118;
    demo.bars = 24;
    Random random(seedOf("Neon Transit"));
    const Harmony verse({"Am7", "Fmaj7", "C", "G"}, bar);
    const Harmony chorus({"Fmaj7", "G", "Em7", "Am"}, bar);
    const Feel feel{.velocity = 90};

    Track pad = factorySound(18); // PWM Strings
    const auto padVerse = voiceLead(verse, {.low = 52, .high = 72, .voices = 4, .open = true});
    const auto padChorus = voiceLead(chorus, {.low = 53, .high = 74, .voices = 4, .open = true});
    append(pad.notes, atBar(tieCommonTones(chordHits(verse, padVerse, "X---------------", sixteenth, 12,
                                                     {.velocity = 74, .spread = 3}, random)),
                            0, 12));
    append(pad.notes, atBar(chordHits(chorus, padChorus, "X-----.x --.x----", sixteenth, 8, feel, random, eighth), 12, 8));
    append(pad.notes, atBar(tieCommonTones(chordHits(verse, padVerse, "X---------------", sixteenth, 4,
                                                     {.velocity = 70, .spread = 3}, random)),
                            20, 4));
    pad.mix = {.level = 0.8f, .pan = -0.15f};

    Track bass = factorySound(0); // Pulse Bass
    // The line runs through the whole song; the arrangement keeps it out of the intro and outro.
    append(bass.notes, atBar(bassLine(verse, "R.O.R.O.R.O.R.OA", sixteenth, 12, 33, feel, random), 0, 12));
    append(bass.notes, atBar(bassLine(chorus, "R.O.R.O.R.O.R.OA", sixteenth, 8, 33, feel, random), 12, 8));
    append(bass.notes, atBar(bassLine(verse, "R...R...R...R...", sixteenth, 4, 33, feel, random), 20, 4));
    bass.mix = {.level = 0.9f};
    bass.silentBars = joined({barRange(0, 3), barRange(20, 23)});

    Track lead = newSound(1); // NEON PWM LEAD
    lead.adjust = [](vora::Preset& p) { p.gain = 1; };
    const auto arpVoicing = voiceLead(verse, {.low = 60, .high = 79, .voices = 3});
    const Notes arp = arpeggio(verse, arpVoicing, {0, 1, 2, 3, 4, 3, 2, 1}, eighth, 14, 12, {.velocity = 72}, random, "Xxxx");
    append(lead.notes, atBar(arp, 0, 12));
    const MelodyRule hook{.scale = minor(A),
                          .low = 67,
                          .high = 84,
                          .call = "X-x- x-X- ..x- x-x- X--- x-x- X--- ----",
                          .response = "X-x- x-X- ..x- x-x- x-x- X-x- X--- ----"};
    append(lead.notes, atBar(melody(chorus, hook, 8, feel, random), 12, 8));
    append(lead.notes, atBar(arpeggio(verse, arpVoicing, {0, 1, 2, 3, 4, 3, 2, 1}, eighth, 14, 4, {.velocity = 64}, random, "Xxxx"), 20, 4));
    lead.mix = {.level = 0.85f, .pan = 0.15f};
    demo.tracks = {pad, bass, lead};

    demo.drums = {.sampleKit = 1,
                  .bars = 4,
                  .lanes = {
                      {DrumPart::Kick, "X...X...X...X...", 0.8f},
                      {DrumPart::Clap, "....X.......X... ....X.......X... ....X.......X... ....X.......X.xx", 0.6f},
                      {DrumPart::ClosedHat, "x.X.x.X.x.X.x.X.", 0.4f, 0.2f},
                      {DrumPart::OpenHat, "................ ................ ................ ..............X.", 0.35f, -0.2f},
                      {DrumPart::Tom, "................ ................ ................ ........x.x.....", 0.5f, 0.1f},
                  },
                  .volume = 0.7f,
                  .mix = {.level = 1.3f},
                  .silentBars = joined({barRange(0, 3), barRange(22, 23)})};
    return demo;
}

// An acid step groove in D minor at 112 on the "909" drums: a sixteenth acid line climbing the
// steps of Dm - C - Bb - A, clavinet stabs and a brass answer. Intro 1-4 (drums and acid), main
// 5-16, break 17-20 (the drums stop, the brass sings over the line), return 21-24.
Demo copperSteps() {
    Demo demo;
    demo.bpm = 112;
    demo.bars = 24;
    Random random(seedOf("Copper Steps"));
    const Harmony steps({"Dm7", "C", "Bbmaj7", "A7"}, bar);
    const Feel feel{.velocity = 92};

    Track stabs = factorySound(16); // Short Clav
    stabs.adjust = [](vora::Preset& p) { p.gain = 0.9f; };
    const auto voicing = voiceLead(steps, {.low = 57, .high = 74, .voices = 3});
    stabs.notes = chordHits(steps, voicing, "..x. ..x. .x.. x.x.", sixteenth, 24, feel, random, sixteenth);
    stabs.silentBars = joined({barRange(0, 3), barRange(16, 19)});
    stabs.mix = {.level = 1.1f, .pan = -0.25f};

    Track acid = newSound(12); // COPPER ACID
    acid.notes = bassLine(steps, "RgOR gRFg RgOR gTSA", sixteenth, 24, 38, {.velocity = 96, .spread = 10}, random);
    acid.mix = {.level = 0.8f};

    Track brass = factorySound(45); // Plucked Brass
    brass.adjust = [](vora::Preset& p) { p.gain = 1; };
    const MelodyRule answer{.scale = minor(D),
                            .low = 62,
                            .high = 81,
                            .call = "X-.x ..x- X-.. x.x. X--- ..x. x-x- X---",
                            .response = "..x. x.x- X-.x ..x. x.x. x-x. X--- ----"};
    append(brass.notes, atBar(melody(steps, answer, 8, feel, random), 8, 8));
    append(brass.notes, atBar(melody(steps, answer, 8, feel, random), 16, 8));
    brass.mix = {.level = 1.2f, .pan = 0.25f};
    demo.tracks = {stabs, acid, brass};

    demo.drums = {.synthKit = 1,
                  .bars = 4,
                  .lanes = {
                      {DrumPart::Kick, "X...X...X...X...", 0.8f},
                      {DrumPart::Snare, "....X.......X... ....X.......X... ....X.......X... ....X...X.X.XXXX", 0.55f},
                      {DrumPart::ClosedHat, "xxXxxxXxxxXxxxXx", 0.35f, 0.15f},
                      {DrumPart::OpenHat, "..x...x...x...x.", 0.3f, -0.15f},
                      {DrumPart::Rim, "...x..x....x..x.", 0.35f, 0.3f},
                  },
                  .volume = 0.7f,
                  .mix = {.level = 0.9f},
                  .silentBars = barRange(16, 19)};
    return demo;
}

// Broken beats in G minor at 94: velvet electric-piano chords with pushes, a walking wooden bass
// and a soft brass riff, over a syncopated kick, ghosted snares and a four-bar fill. Intro 1-4
// (the keys alone), groove 5-12, break 13-16 (the drums alone), groove with brass 17-24.
Demo velvetBreaks() {
    Demo demo;
    demo.bpm = 94;
    demo.bars = 24;
    Random random(seedOf("Velvet Breaks"));
    const Harmony groove({"Gm9", "Cm9", "Ebmaj7", "D7b9"}, bar);
    const Feel feel{.velocity = 88, .spread = 8};

    Track keys = newSound(2); // VELVET TINES
    const auto voicing = voiceLead(groove, {.low = 55, .high = 74, .voices = 4, .rootless = true});
    keys.notes = chordHits(groove, voicing, "X--.x-.x --.X--.x", sixteenth, 24, feel, random, sixteenth);
    keys.silentBars = barRange(12, 15);
    keys.mix = {.level = 0.6f, .pan = -0.2f};

    Track bass = factorySound(27); // Wood Bass
    bass.adjust = [](vora::Preset& p) { p.gain = 1; };
    bass.notes = bassLine(groove, "R-.O ..R. F-.R .gSA", sixteenth, 24, 31, feel, random);
    bass.silentBars = joined({barRange(0, 3), barRange(12, 15)});
    bass.mix = {.level = 1.3f};

    Track brass = factorySound(10); // Soft Brass
    brass.adjust = [](vora::Preset& p) { p.gain = 1; };
    const MelodyRule riff{.scale = minor(G),
                          .low = 62,
                          .high = 79,
                          .call = "..X- .x.x X--- ....",
                          .response = "..X- .x.x x-x- X---"};
    brass.notes = atBar(melody(groove, riff, 8, feel, random), 16, 8);
    brass.mix = {.level = 1.3f, .pan = 0.3f};
    demo.tracks = {keys, bass, brass};

    demo.drums = {.sampleKit = 0,
                  .bars = 4,
                  .lanes = {
                      {DrumPart::Kick, "X.....x...X..x.. X.....x..x...... X.....x...X..x.. X.....x..x..x...", 0.85f},
                      {DrumPart::Snare, "....X..x.o..X... .o..X......oX..o ....X..x.o..X... .o..X...X.XXoXXX", 0.6f},
                      {DrumPart::ClosedHat, "x.xxx.x.x.xxx.xo", 0.35f, 0.2f},
                      {DrumPart::Rim, "..........x..... ......x......... ..........x..... ................", 0.4f, -0.3f},
                  },
                  .volume = 0.7f,
                  .mix = {.level = 0.85f},
                  .silentBars = barRange(0, 3)};
    return demo;
}

// House in C minor at 124: organ stabs on the off-beats, a rubber off-beat bass and a wide pad
// that carries the breakdown. Intro 1-8 (drums and bass), main 9-16, breakdown 17-24 (the drums
// stop, the pad swells), drop 25-32.
Demo orbitHouse() {
    Demo demo;
    demo.bpm = 124;
    demo.bars = 32;
    Random random(seedOf("Orbit House"));
    const Harmony loop({"Cm9", "Cm9", "Abmaj7", "Bb6"}, bar);
    const Feel feel{.swing16 = 0, .velocity = 94};

    Track stabs = genreSound(0); // HOUSE - ORGAN STAB
    const auto voicing = voiceLead(loop, {.low = 58, .high = 77, .voices = 4});
    stabs.notes = chordHits(loop, voicing, "..X. ..x. ..X. .x.x", sixteenth, 32, feel, random, sixteenth);
    stabs.silentBars = joined({barRange(0, 7), barRange(16, 23)});
    stabs.mix = {.level = 0.8f, .pan = 0.1f};

    Track bass = factorySound(2); // Rubber Bass
    bass.adjust = [](vora::Preset& p) { p.gain = 1; };
    bass.notes = bassLine(loop, "..R. ..R. ..O. .gRA", sixteenth, 32, 36, feel, random);
    bass.silentBars = barRange(16, 23);
    bass.mix = {.level = 1.4f};

    Track pad = factorySound(20); // Air Pad
    const auto padVoicing = voiceLead(loop, {.low = 55, .high = 79, .voices = 4, .open = true});
    pad.notes = atBar(tieCommonTones(chordHits(loop, padVoicing, "X---------------", sixteenth, 16,
                                               {.velocity = 80, .spread = 3}, random)),
                      16, 16);
    pad.mix = {.level = 1.0f, .pan = -0.1f};
    demo.tracks = {stabs, bass, pad};

    demo.drums = {.sampleKit = 1,
                  .bars = 4,
                  .lanes = {
                      {DrumPart::Kick, "X...X...X...X...", 0.85f},
                      {DrumPart::Clap, "....X.......X... ....X.......X... ....X.......X... ....X.......X.x.", 0.55f},
                      {DrumPart::ClosedHat, "x.x.x.x.x.x.x.x.", 0.3f, -0.2f},
                      {DrumPart::OpenHat, "..X...X...X...X.", 0.4f, 0.2f},
                      {DrumPart::Cymbal, "X............... ................ ................ ................", 0.3f},
                  },
                  .volume = 0.7f,
                  .mix = {.level = 1.2f},
                  .silentBars = barRange(16, 23)};
    return demo;
}

// A transmission in B minor at 96 on the "808" drums that breaks up: a sub bass and a sync lead
// over restless chords, then the pad slides into the noise corner and the signal is lost.
// Signal 1-8, interference 9-12 (the motion moves toward the noise sources), lost 13-16 (the
// drums stop, only noise and the last chords remain).
Demo signalLost() {
    Demo demo;
    demo.bpm = 96;
    demo.bars = 16;
    Random random(seedOf("Signal Lost"));
    const Harmony signal({"Bm", "G", "Em7", "F#7sus4"}, bar);
    const Feel feel{.velocity = 90};
    // The noise source of each sound is what remains when the pad reaches the noise corner.
    const auto noisy = [](float level) {
        return [level](vora::Preset& p) {
            p.gain = 1;
            p.noiseLevel = level;
            p.noiseEnvelope = {0.3f, 0.4f, 0.8f, 0.6f};
        };
    };

    Track chords = factorySound(52); // Random Motion
    chords.adjust = noisy(0.35f);
    const auto voicing = voiceLead(signal, {.low = 54, .high = 74, .voices = 4, .open = true});
    chords.notes = chordHits(signal, voicing, "X---.--- x---.-x-", sixteenth, 16, {.velocity = 80}, random);
    chords.mix = {.level = 1.0f, .pan = -0.2f};

    Track sub = factorySound(24); // Sub Foundation
    sub.adjust = noisy(0.2f);
    sub.notes = bassLine(signal, "R--. ..R- .R-. R.FA", sixteenth, 16, 35, feel, random);
    sub.mix = {.level = 1.5f};

    Track lead = factorySound(49); // Sync Lead
    lead.adjust = noisy(0.3f);
    const MelodyRule call{.scale = minor(B),
                          .low = 66,
                          .high = 83,
                          .call = "X-.x X-.x ..x- x--- X-.x x-x- X--- ----",
                          .response = ""};
    lead.notes = melody(signal, call, 16, feel, random);
    lead.silentBars = barRange(0, 3);
    lead.mix = {.level = 2.0f, .pan = 0.2f};
    demo.tracks = {chords, sub, lead};

    demo.xyEnabled = true;
    demo.xyMotion = motion({{0, -0.2f, -0.2f}, {8, -0.2f, -0.2f}, {12, 0.7f, 0.7f}, {15.5, 1, 1}});
    demo.drums = {.synthKit = 0,
                  .bars = 2,
                  .lanes = {
                      {DrumPart::Kick, "X.....X...X..... X.....X..X...X..", 0.85f, 0, 0, 0.7f},
                      {DrumPart::Snare, "....X.......X...", 0.5f},
                      {DrumPart::ClosedHat, "x.xxx.x.x.xxx.x.", 0.3f, 0.25f},
                      {DrumPart::Rim, "...x.....x...... .......x..x...x.", 0.35f, -0.35f},
                  },
                  .volume = 0.7f,
                  .mix = {.level = 0.85f},
                  .silentBars = barRange(12, 15)};
    return demo;
}

} // namespace demogen
