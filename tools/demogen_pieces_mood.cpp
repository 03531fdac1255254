// The slower and glassier demos: a night drive, arpeggios of glass, a ballad, an ambient swell
// with grain phrases, and a melody that leaves an afterimage.
#include "demogen_pieces.h"

#include <cmath>

namespace demogen {

// A slow night drive in F minor at 84: a held ensemble pad, a legato sub bass and a wide solo
// line on a laid-back half-time beat. Intro 1-4
// (pad and bass), cruise 5-12, outro 13-16 (the drums stop, then the bass; the lead answers once
// more).
Demo nightDrive() {
    Demo demo;
    demo.bpm = 84;
    demo.bars = 16;
    Random random(seedOf("Night Drive"));
    const Harmony road({"Fm9", "Dbmaj7", "Bbm7", "C7sus4"}, 2 * bar);
    const Feel feel{.velocity = 86};

    Track pad = factorySound(37); // Night Ensemble
    const auto voicing = voiceLead(road, {.low = 53, .high = 75, .voices = 4, .open = true});
    pad.notes = tieCommonTones(chordHits(road, voicing, "X--------------- ------------.x--", sixteenth, 16,
                                         {.velocity = 76, .spread = 3}, random));
    pad.mix = {.level = 0.65f, .pan = -0.1f};

    Track sub = newSound(0); // NIGHT DRIVE SUB
    sub.notes = bassLine(road, "R-----.R --.O---- R-------- ..F-.A", sixteenth, 16, 29, feel, random);
    sub.silentBars = barRange(14, 15);
    sub.mix = {.level = 0.95f};

    Track lead = factorySound(30); // Wide Solo
    lead.adjust = [](vora::Preset& p) { p.gain = 0.9f; };
    const MelodyRule line{.scale = minor(F),
                          .low = 65,
                          .high = 84,
                          .call = "X--- ..x- x-X- ---- ..x. x-x- X--- ----",
                          .response = "X--- ..x- x-x. x-x- X--- ---- ---- ----"};
    lead.notes = atBar(melody(road, line, 12, feel, random), 4, 12);
    lead.mix = {.level = 1.2f, .pan = 0.15f};
    demo.tracks = {pad, sub, lead};

    demo.drums = {.sampleKit = 0,
                  .bars = 2,
                  .lanes = {
                      {DrumPart::Kick, "X.......x.X..... X.......x.....x.", 0.8f},
                      {DrumPart::Snare, "........X.......", 0.55f},
                      {DrumPart::ClosedHat, "x.x.x.x.x.x.x.xx", 0.3f, 0.2f},
                      {DrumPart::Rim, "......x......... .............x..", 0.3f, -0.3f},
                  },
                  .volume = 0.7f,
                  .mix = {.level = 1.4f},
                  .silentBars = joined({barRange(0, 3), barRange(12, 15)})};
    return demo;
}

// Glassy sixteenth arpeggios in E minor at 126: a plucked glass arpeggio and a bell figure over
// circuit chords and a punchy beat. Intro 1-4 (the arpeggio alone), main 5-20, outro 21-24 (the
// chords leave, then the drums).
Demo glassCircuit() {
    Demo demo;
    demo.bpm = 126;
    demo.bars = 24;
    Random random(seedOf("Glass Circuit"));
    const Harmony glass({"Em9", "Cmaj7#11", "Am9", "Bsus4"}, 2 * bar);

    Track arp = factorySound(15); // Glass Pluck
    const auto arpVoicing = voiceLead(glass, {.low = 64, .high = 83, .voices = 4});
    arp.notes = arpeggio(glass, arpVoicing, {0, 1, 2, 3, 4, 2, 3, 1}, sixteenth, 9, 24, {.velocity = 84}, random,
                         "Xxox");
    arp.mix = {.level = 1.2f, .pan = -0.25f};

    Track chords = newSound(16); // CIRCUIT CHORD
    chords.adjust = [](vora::Preset& p) { p.gain = 0.55f; };
    const auto voicing = voiceLead(glass, {.low = 50, .high = 69, .voices = 4});
    chords.notes = chordHits(glass, voicing, "X--.--X- ..X.--.. X--.--X- ..X.-x-.", sixteenth, 24, {.velocity = 80},
                             random, sixteenth);
    chords.silentBars = joined({barRange(0, 3), barRange(20, 23)});
    chords.mix = {.level = 1.5f};

    Track bells = factorySound(56); // Glass Bell
    const MelodyRule figure{.scale = minor(E),
                            .low = 71,
                            .high = 88,
                            .call = "X--x --x- x--- ---- X--x --x- x-x- ----",
                            .response = ""};
    bells.notes = atBar(melody(glass, figure, 16, {.velocity = 84}, random), 4, 16);
    bells.mix = {.level = 1.2f, .pan = 0.25f};
    demo.tracks = {arp, chords, bells};

    demo.drums = {.sampleKit = 1,
                  .bars = 4,
                  .lanes = {
                      {DrumPart::Kick, "X.....X...X..... X.....X...X...x. X.....X...X..... X.....X...X.x.x.", 0.8f},
                      {DrumPart::Clap, "....X.......X...", 0.5f},
                      {DrumPart::ClosedHat, "xxXxxxXxxxXxxxXx", 0.3f, 0.2f},
                      {DrumPart::Rim, "..x....x..x....x", 0.3f, -0.3f},
                  },
                  .volume = 0.7f,
                  .mix = {.level = 1.4f},
                  .silentBars = joined({barRange(0, 3), barRange(22, 23)})};
    return demo;
}

// A ballad in Eb major at 72: tine keys in broken chords, a round bass in half notes and a flute
// melody over brushed time. Intro 1-4 (keys alone), verse 5-12, ending 13-16 (the drums and bass
// leave the keys and the melody alone).
Demo blueHour() {
    Demo demo;
    demo.bpm = 72;
    demo.bars = 16;
    Random random(seedOf("Blue Hour"));
    const Harmony hour({"Ebmaj7", "Cm7", "Abmaj7", "Bb7sus4"}, bar);
    const Feel feel{.velocity = 80, .spread = 8};

    Track keys = factorySound(58); // Tine Keys
    const auto voicing = voiceLead(hour, {.low = 55, .high = 74, .voices = 4});
    append(keys.notes, arpeggio(hour, voicing, {0, 1, 2, 3, 2, 1, 0, 2}, eighth, 22, 16, feel, random, "Xxxx"));
    keys.mix = {.level = 1.2f, .pan = -0.15f};

    Track bass = factorySound(1); // Round Bass
    bass.notes = bassLine(hour, "R-------F-----A-", sixteenth, 16, 34, {.velocity = 84}, random);
    bass.silentBars = joined({barRange(0, 3), barRange(12, 15)});
    bass.mix = {.level = 0.9f};

    Track flute = factorySound(32); // Triangle Flute
    flute.adjust = [](vora::Preset& p) { p.gain = 0.8f; };
    const MelodyRule song{.scale = major(Eb),
                          .low = 67,
                          .high = 84,
                          .call = "X--x x-x- X--- ---- x-x- X-x- X--- ----",
                          .response = "X--x x-x- x-x- X--- X--- ---- ---- ----"};
    flute.notes = atBar(melody(hour, song, 12, feel, random), 4, 12);
    flute.mix = {.level = 0.8f, .pan = 0.15f};
    demo.tracks = {keys, bass, flute};

    demo.drums = {.sampleKit = 0,
                  .bars = 1,
                  .lanes = {
                      {DrumPart::Kick, "X.........x.....", 0.6f},
                      {DrumPart::Rim, "....X.......X...", 0.45f},
                      {DrumPart::ClosedHat, "x.x.x.x.x.x.x.x.", 0.25f, 0.2f},
                  },
                  .volume = 0.7f,
                  .mix = {.level = 1.6f},
                  .silentBars = joined({barRange(0, 3), barRange(12, 15)})};
    return demo;
}

// An ambient swell in D major at 70: a three-engine pad that blooms, grain phrases of the choir
// source walked by the grain generator, and a soft bell pulse; the pad motion opens from the pad
// toward the grains and drifts on toward the noise corner as the pad fades. Opening 1-4, bloom
// 5-12 (a soft beat), fading 13-16.
Demo slowBloom() {
    Demo demo;
    demo.bpm = 70;
    demo.bars = 16;
    Random random(seedOf("Slow Bloom"));
    const Harmony bloom({"Dmaj9", "Bm9", "Gmaj7#11", "A7sus4"}, 2 * bar);

    Track pad = newSound(7); // THREE ENGINE BLOOM
    pad.adjust = [](vora::Preset& p) { p.gain = 1; };
    const auto voicing = voiceLead(bloom, {.low = 50, .high = 74, .voices = 4, .open = true});
    pad.notes = tieCommonTones(chordHits(bloom, voicing, "X--------------- ----------------", sixteenth, 16,
                                         {.velocity = 80, .spread = 3}, random));
    // The swell: each chord struck harder toward the middle of the piece, softer again after it.
    for (Note& n : pad.notes) {
        const double at = static_cast<double>(n.tick) / (16 * bar);
        n.velocity = static_cast<int>(std::lround(n.velocity * (0.45 + 0.85 * std::sin(M_PI * at))));
    }
    pad.mix = {.level = 2.0f};

    Track grains = factorySound(87); // Grain Aurora
    grains.adjust = [](vora::Preset& p) { p.gain = 1; };
    grains.assets = {{"Factory-Grain/Choir-Ah.wav", 0, vora::OscSource::Granular}};
    grains.grain = {.root = 62, .scale = 1, .octaves = 2, .division = 1, .probability = 70, .gate = 80, .spread = 3};
    grains.phrases = {{4, 17}, {8, 41}};
    grains.mix = {.level = 2.0f, .pan = 0.2f};

    Track bells = factorySound(43); // Bell Keys
    bells.adjust = [](vora::Preset& p) { p.gain = 1; };
    const auto bellVoicing = voiceLead(bloom, {.low = 74, .high = 90, .voices = 3});
    bells.notes = arpeggio(bloom, bellVoicing, {0, 2, 1, 3}, eighth, 16, 16, {.velocity = 60, .spread = 8}, random,
                           "Xxxx");
    bells.silentBars = joined({barRange(0, 1), barRange(14, 15)});
    bells.mix = {.level = 2.0f, .pan = -0.25f};
    demo.tracks = {pad, grains, bells};

    demo.xyEnabled = true;
    demo.xyMotion = motion({{0, -0.5f, -0.5f}, {4, -0.2f, -0.2f}, {8, 0, -0.1f}, {12, -0.1f, -0.1f}, {15.5, 0.2f, 0.2f}});
    demo.drums = {.synthKit = 0,
                  .bars = 1,
                  .lanes = {
                      {DrumPart::Kick, "X.......X.......", 0.5f, 0, -2, 0.8f},
                      {DrumPart::ClosedHat, "..x...x...x...x.", 0.2f, 0.3f},
                      {DrumPart::Rim, "....x.......x...", 0.25f, -0.3f},
                  },
                  .volume = 0.6f,
                  .mix = {.level = 2.0f},
                  .silentBars = joined({barRange(0, 3), barRange(12, 15)})};
    return demo;
}

// A melody in C# minor at 100 and its afterimage: a bell-key line echoed a dotted eighth later
// an octave up on glass, over a moving PWM pad; in the middle section the pad motion lets the
// afterimage take over from the line. Intro 1-4, theme 5-12, afterimage 13-16 (no drums), theme
// again 17-20.
Demo afterimage() {
    Demo demo;
    demo.bpm = 100;
    demo.bars = 20;
    Random random(seedOf("Afterimage"));
    const Harmony image({"C#m7", "Amaj7", "E", "B6"}, bar);
    const Feel feel{.velocity = 88};

    Track pad = factorySound(7); // Moving PWM Pad
    const auto voicing = voiceLead(image, {.low = 49, .high = 71, .voices = 4, .open = true});
    Notes padNotes = tieCommonTones(chordHits(image, voicing, "X---------------", sixteenth, 20,
                                              {.velocity = 76, .spread = 3}, random));
    // The pad's lowest voice doubles as the bass: the chord's root an octave below on every bar.
    append(padNotes, bassLine(image, "R-------.R------", sixteenth, 20, 37, {.velocity = 82}, random));
    pad.notes = padNotes;
    pad.mix = {.level = 1.2f};

    Track line = factorySound(43); // Bell Keys
    line.adjust = [](vora::Preset& p) { p.gain = 1; };
    const MelodyRule theme{.scale = minor(Db),
                           .low = 64,
                           .high = 80,
                           .call = "X-x- x-.x X--- .x.x X-x- x-x. X--- ----",
                           .response = ""};
    const Notes melodyNotes = melody(image, theme, 16, feel, random);
    line.notes = atBar(melodyNotes, 4, 16);
    line.mix = {.level = 2.0f, .pan = -0.2f};

    Track echo = newSound(3); // CHROME BELL
    echo.adjust = [](vora::Preset& p) { p.gain = 1; };
    echo.notes = shifted(transposed(line.notes, 12, 0.7), 3 * sixteenth, demo.bars * bar);
    echo.mix = {.level = 1.5f, .pan = 0.3f};
    demo.tracks = {pad, line, echo};

    demo.xyEnabled = true;
    demo.xyMotion = motion({{0, -0.3f, -0.5f}, {12, -0.3f, -0.5f}, {13, -0.6f, 0.4f}, {16, -0.6f, 0.4f},
                            {17, -0.3f, -0.5f}, {19.5, -0.5f, -0.6f}});
    demo.drums = {.sampleKit = 1,
                  .bars = 2,
                  .lanes = {
                      {DrumPart::Kick, "X......xX....... X......x..X.....", 0.75f},
                      {DrumPart::Snare, "....X.......X...", 0.5f},
                      {DrumPart::ClosedHat, "x.x.x.x.x.x.x.x.", 0.3f, 0.2f},
                      {DrumPart::OpenHat, "..............X. ................", 0.3f, -0.2f},
                  },
                  .volume = 0.7f,
                  .mix = {.level = 1.5f},
                  .silentBars = joined({barRange(0, 3), barRange(12, 15)})};
    return demo;
}

} // namespace demogen
