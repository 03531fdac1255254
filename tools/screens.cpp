// Writes every page of the screen, in ordinary and extreme states, as 1024 x 768 BMP files so that
// a person can look at each one.
//
//   zanto_screens [output folder] [glyph sheet]
//
// The folder defaults to "screens" (created when missing), the sheet to "font.bmp" in the working
// folder (the build folder has one). Each file is named after its scene, e.g. 04-filter-extremes.bmp.

#include "files/sound_assets.h"
#include "files/wavetable_builder.h"
#include "sequencer/drums.h"
#include "sequencer/grain_live.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/audio_output.h"
#include "shell/extra_fx.h"
#include "shell/sample_layer.h"
#include "shell/settings.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/controls.h"
#include "ui/drum_page.h"
#include "ui/list_view.h"
#include "ui/mix_input.h"
#include "ui/name_keyboard.h"
#include "ui/offscreen_frame.h"
#include "ui/roll_page.h"
#include "ui/screen.h"
#include "ui/screen_state.h"
#include "ui/song_input.h"
#include "ui/splash.h"
#include "ui/xy_editor.h"

#include <vora/synth.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Scene pairs an output file name with a setUp that edits the global state after resetState, and
// an optional overlay that main calls after draw() so it paints over the finished frame; a null
// overlay is simply skipped.
struct Scene {
    std::string name;
    std::function<void()> setUp;
    std::function<void()> overlay; // drawn over the frame, for bodies the frame does not draw yet
};

// The state right after start-up with a fuller sound than the default and a signal on the meters.
void resetState() {
    // main calls resetState before every scene, so each scene starts from the same baseline and no
    // scene's edits leak into the next; the resets run first so that the values written below are
    // the ones every scene starts from.
    resetScreenState();
    trackMixer = SongMixer{};
    songPlayback = SongPlayback{};
    resetMixPage();
    song = SongArrangement{};
    resetSongPage();
    patch.gain = 0.25f;
    patch.osc[0].level = 0.6f;
    patch.osc[1].level = 0.4f;
    patch.osc[2].level = 0.3f;
    // Scenes that need a louder meter overwrite this afterwards; the analog extremes scene raises
    // it to 950.
    outputPeak = 420;
    // A chord-like test signal in the scope buffers: left a saw-ish wave, right a slower sine.
    for (unsigned i = 0; i < 2048; ++i) {
        // t is the time in seconds at 48000 samples a second, so the 2048 samples span about 42.7
        // ms, which is about 9.4 cycles of the 220 Hz part on the left channel.
        const float t = static_cast<float>(i) / 48000.0f;
        scopeRing[0][i] = 0.45f * std::sin(2 * vora::pi * 220 * t) + 0.2f * std::sin(2 * vora::pi * 660 * t);
        scopeRing[1][i] = 0.35f * std::sin(2 * vora::pi * 110 * t + 1);
    }
    // Putting the write position back to zero on every reset keeps the scope picture identical
    // from scene to scene.
    scopeWrite = 0;
    // A sine with a period of 48 entries and a peak of 450; for example, j = 12 gives 450 and j =
    // 36 gives -450.
    for (std::size_t j = 0; j < scope.size(); ++j)
        scope[j] = static_cast<int>(450 * std::sin(2 * vora::pi * static_cast<float>(j) / 48.0f));
}

// Moves to page p with row r selected; r defaults to row 0, which is what the plain per-page
// scenes use.
void onPage(int p, int r = 0) {
    page = p;
    row = r;
}

// An imported table for slot 1 built from eight cycles whose brightness grows frame by frame.
void importBrightTable() {
    // Eight frames of 512 samples each, stored one after another, so frame f begins at index f *
    // 512.
    std::vector<float> cycles(8 * 512);
    for (int f = 0; f < 8; ++f)
        for (int i = 0; i < 512; ++i) {
            const float x = static_cast<float>(i) / 512;
            float v = 0;
            // The number of harmonics grows by three per frame, each at 1/h strength. Frame 0 has
            // only the fundamental, while frame 7 sums 22 harmonics into a saw-like shape.
            for (int h = 1; h <= 1 + 3 * f; ++h) v += std::sin(2 * vora::pi * h * x) / h;
            cycles[static_cast<std::size_t>(f * 512 + i)] = 0.6f * v;
        }
    importedTables[0] = makeTable(cycles, 48000);
    // Slot 1 now points at the table just built, so scenes that select bank 1 show it instead of a
    // built-in table.
    activeTables[1] = &importedTables[0];
}

// A two-bar phrase on the master roll: a chord, a run of rising velocities and a note longer
// than the window, so that bars of every shade and a cut-off bar show.
void writeRollPhrase() {
    // The roll is sized to two bars before any note is written, and every tick passed to put must
    // lie inside that length because it indexes the notes table directly.
    pianoRoll.resizeBars(2);
    const auto put = [](int tick, int pitch, int velocity, int length) {
        // Notes are stored by tick and then by pitch, each holding a velocity and a length in
        // ticks.
        pianoRoll.notes[static_cast<std::size_t>(tick)][static_cast<std::size_t>(pitch)] = {
            static_cast<std::uint8_t>(velocity), static_cast<std::uint16_t>(length)};
    };
    // Three notes start together at tick 0, each with velocity 110 and length 44.
    for (int pitch : {60, 64, 67}) put(0, pitch, 110, 44);
    // Eight notes, one every 12 ticks from tick 48 to tick 132. Their pitch rises from 57 to 64
    // and their velocity from 16 to 121 in steps of 15, and each is 9 ticks long.
    for (int k = 0; k < 8; ++k) put(48 + 12 * k, 57 + k, 16 + 15 * k, 9);
    // Starting at tick 156 with a length of 300 ticks, this note runs on past the end of the
    // window, which is where the cut-off bar comes from.
    put(156, 62, 127, 300);
    // The name is far longer than a name field shows, so the roll page has to cut it.
    currentPatternName = "NIGHT DRIVE - A NAME LONGER THAN THIRTY CHARACTERS";
}

// Builds one plain scene per page, named from the pages table, and then the hand-made scenes.
// Names must all differ, because a later scene with the same name would overwrite the earlier
// file.
std::vector<Scene> scenes() {
    std::vector<Scene> list;
    for (int p = 0; p < pageCount; ++p) {
        char name[48];
        // A two-digit page number, a hyphen and the page title; snprintf cuts anything that would
        // run past the 48-byte buffer.
        std::snprintf(name, sizeof name, "%02d-%s", p, pages[static_cast<std::size_t>(p)]);
        std::string fileName = name;
        // Spaces become hyphens and letters become lower case, so a title such as "OSC 1" on page
        // 0 becomes "00-osc-1".
        for (char& c : fileName) c = c == ' ' ? '-' : static_cast<char>(std::tolower(c));
        list.push_back({fileName, [p] { onPage(p); }, nullptr});
    }
    // The overlay defaults to null, so most scenes pass only a name and a setUp.
    const auto add = [&list](std::string name, std::function<void()> setUp,
                             std::function<void()> overlay = nullptr) {
        list.push_back({std::move(name), std::move(setUp), std::move(overlay)});
    };
    add("00-osc-1-analog-extremes", [] {
        vora::HybridOscillator& osc = patch.osc[0];
        osc.tune = -36;
        osc.fine = -100;
        osc.unisonDetune = 40;
        osc.phase = 360;
        patch.voiceMode = vora::VoiceMode::Legato;
        patch.bendRange = 24;
        onPage(0, 7);
        outputPeak = 950;
        // The status text is longer than the line can hold and ends with two bytes outside
        // printable text, so both the cutting and the handling of such bytes show up in the
        // picture.
        status = "A STATUS TEXT THAT IS FAR LONGER THAN THE SEVENTY-SIX CHARACTERS THE LINE CAN SHOW\x01\xff";
    });
    add("01-osc-2-fm-six-operators", [] {
        vora::HybridOscillator& osc = patch.osc[1];
        osc.source = vora::OscSource::FM;
        osc.fmSix = 1;
        osc.algorithm = 7;
        fmOperator[1] = 5;
        // Operator 5 gets a high fixed frequency and a very small ratio, so the operator panel
        // shows values at the edges of their ranges.
        osc.operators[5].frequency = 16000;
        osc.operators[5].fixed = 1;
        osc.operators[5].ratio = 0.125f;
        onPage(1, 16);
    });
    add("00-osc-1-wavetable-loaded", [] {
        importBrightTable();
        patch.osc[0].source = vora::OscSource::Wavetable;
        patch.osc[0].bank = 1;
        patch.osc[0].position = 0.57f;
        patch.osc[0].wtBend = -1;
        tableFiles[1] = "Factory-WT/A-VERY-LONG-WAVETABLE-FILE-NAME-THAT-GOES-ON-AND-ON-AND-ON-FOREVER.wav";
        onPage(0, 4);
    });
    add("02-osc-3-wavetable-built-in", [] {
        patch.osc[2].source = vora::OscSource::Wavetable;
        patch.osc[2].position = 1;
        onPage(2, 0);
    });
    add("01-osc-2-granular", [] {
        patch.osc[1].source = vora::OscSource::Granular;
        patch.osc[1].grainStart = 0.2f;
        patch.osc[1].grainEnd = 0.8f;
        patch.osc[1].position = 0.5f;
        activeFiles[0] = "voice take.wav";
        onPage(1, 15);
    });
    add("04-filter-extremes", [] {
        patch.cutoff = 18000;
        patch.filterEnv = -8;
        patch.resonance = 0.95f;
        patch.amp = {5, 0, 1, 5};
        patch.filter = {0, 5, 0.3f, 0.02f};
        ampMeter = 3 * 1024 + 1000;
        filterMeter = 1 * 1024 + 400;
        onPage(4, 12);
    });
    add("04-filter-cutoff-at-the-top", [] {
        patch.cutoff = 18000;
        patch.filterEnv = -8;
        patch.filterType = 3;
        onPage(4, 1);
    });
    add("05-effects-tape", [] {
        effectPage = 4;
        // effectsPage is used here instead of a number, and effectPage picks which effect of that
        // page is shown.
        onPage(effectsPage, 6);
    });
    add("05-effects-chorus", [] {
        effectPage = 1;
        patch.chorusDepth = 0.0115f;
        onPage(effectsPage, 3);
    });
    add("06-lfo-1-sample-hold", [] {
        patch.lfoShape = vora::LfoShape::SampleHold;
        onPage(6, 2);
    });
    add("06-lfo-2-square", [] {
        selectedLfo = 1;
        patch.lfo2Shape = 3;
        onPage(6, 2);
    });
    add("06-lfo-3-smooth-random-morph", [] {
        selectedLfo = 2;
        patch.lfo3Shape = 12;
        patch.lfo3Morph = 0.9f;
        patch.lfo3Rate = 30;
        onPage(6, 3);
    });
    add("06-lfo-draw", [] {
        selectedLfo = 3;
        patch.lfo4Curve[2] = 1;
        patch.lfo4Step[9] = 1;
        onPage(6, 1);
    });
    add("07-draw-point-extremes", [] {
        curvePoint = 4;
        patch.lfo4Points[0] = 1;
        patch.lfo4Points[4] = 1;
        patch.lfo4Points[15] = -1;
        patch.lfo4Curve[4] = -1;
        patch.lfo4Step[10] = 1;
        onPage(drawPage, 1);
    });
    add("08-mod-long-target", [] {
        patch.osc[0].source = vora::OscSource::Pluck;
        modRoute = 15;
        // A route from the fourth LFO to the pluck decay of oscillator A at amount -1; oscillator
        // 1 is switched to Pluck first so that this target applies.
        patch.matrix[15] = {vora::ModSource::Lfo4, vora::ModTarget::APluckDecay, -1};
        onPage(modPage, 2);
    });
    add("11-grain-gen-granular-osc-3", [] {
        patch.osc[2].source = vora::OscSource::Granular;
        onPage(generatorPage, 8);
    });
    add("11-grain-gen-edit-steps", [] {
        patch.osc[0].source = vora::OscSource::Granular;
        GrainGenerator& generator = grainGenerators[0];
        generator.root = 57;
        // 19 steps, so the panel shows the last 16 with the ring wrapped; rests and sharps among them.
        const int notes[] = {57, 60, -1, 64, 67, 69, -1, 72, 74, 61, -1, 66, 68, 70, 75, 78, 81, -1, 92};
        // Each value is remembered as a step. Rests (-1) get 0 as the second argument and the
        // others get 60 + note % 50, so 57 gives 67 and 92 gives 102.
        for (int note : notes) generator.remember(note, note < 0 ? 0 : 60 + note % 50);
        // Step 6 is muted and is also the step being edited, so the muted look and the edit mark
        // fall on the same cell.
        generator.phraseStep(6).muted = true;
        grainPreview.track = 0;
        grainPreview.count = 16;
        grainPreview.index = 10;
        grainEditMode = true;
        grainEditStep = 6;
        status = "EDIT CAPTURED GRAIN STEPS";
        onPage(generatorPage, 0);
    });
    add("12-noise-extremes", [] {
        patch.noiseTone = 20000;
        patch.noiseColor = 3;
        patch.noiseEnvelope = {0.001f, 5, 1, 5};
        onPage(noisePage, 10);
    });
    add("03-sample-on", [] {
        sampleEnabled = true;
        sampleLevel = 0.8f;
        onPage(samplePage, 1);
    });
    add("16-scope-2048-gain-16", [] {
        scopeWindow = 3;
        scopeGain = 4;
        onPage(scopePage);
    });
    add("16-scope-256-frozen", [] {
        scopeWindow = 0;
        scopeGain = 0;
        scopeFrozen = true;
        onPage(scopePage);
    });
    add("17-help-2", [] {
        quickStartPage = 1;
        onPage(helpPage);
    });
    add("17-help-3", [] {
        quickStartPage = 2;
        onPage(helpPage);
    });
    add("19-settings-bluetooth-channel-16", [] {
        settingsRow = 1;
        audioPreference = 1;
        midiInputChannel = 16;
        bluetoothOutput = true;
        midiStatus = "MIDI: A KEYBOARD WITH AN EXTREMELY LONG PORT NAME THAT DOES NOT FIT ON ONE LINE AT ALL";
        status = "SETTINGS SAVED - RESTART FOR AUDIO. AND A LOT MORE TEXT TO PASS SEVENTY-FOUR CHARACTERS";
        onPage(settingsPage);
    });
    add("20-track-synth-3", [] {
        selectedSynthTrack = 2;
        trackSoundNames[1] = "EXPERIMENTAL - GRAIN FM WITH A NAME FAR TOO LONG FOR ITS BOX AT ALL";
        onPage(trackPage);
    });
    add("09-mix-strips-and-xy-automation", [] {
        // Four tracks, the last two at the ends of their ranges, so the mix strips show their
        // extremes.
        trackMixer.tracks = {TrackMix{1.35f, -0.4f, false, false}, TrackMix{0.8f, 0.65f, true, false},
                             TrackMix{2, -1, false, true}, TrackMix{0, 1, true, true}};
        trackMixer.xyEnabled = true;
        trackMixer.xyMotion = {{0, -0.8f, -0.6f}, {384, 0.7f, 0.4f}};
        songTick = 200;
        mixTrack = 2;
        mixColumn = 3;
        status = "XY RECORDING STOPPED";
        onPage(mixPage);
    });
    add("09-mix-xy-recording-at-the-edge", [] {
        trackMixer.tracks[1].pan = 0.05f;
        trackMixer.xyEnabled = true;
        trackMixer.xyMotion = {{0, -0.8f, -0.6f}};
        // The pad sits in its far corner while recording, which is the edge case this scene is
        // named after.
        trackMixer.xyX = 1;
        trackMixer.xyY = 1;
        songTick = 40;
        xyRecording = true;
        mixTrack = 3;
        status = "XY RECORDING - MOVE RIGHT STICK";
        onPage(mixPage);
    });
    add("15-song-cells-and-cell-menu", [] {
        song.enabled = true;
        song.bars = 20;
        // Track 0 gets cells at bars 16, 19, 22, 25, 28 and 31; bar 22, for example, gets pattern
        // 1 + 22 % 8 = 7 and clip 1 + 22 % 32 = 23.
        for (int b = 16; b < 32; b += 3) {
            song.patterns[0][static_cast<std::size_t>(b)] = 1 + b % 8;
            song.clips[0][static_cast<std::size_t>(b)] = 1 + b % 32;
        }
        // -1 is written to both the pattern and the clip of this cell on track 1.
        song.patterns[1][18] = -1;
        song.clips[1][18] = -1;
        song.patterns[2][25] = 8;
        song.patterns[3][16] = 2;
        song.patterns[3][24] = 1;
        songTrack = 2;
        songCursor = 22;
        songCellMenu = true;
        cellField = presetField;
        cellPatternName = "7 NIGHT DRIVE - A NAME LONGER THAN THIRTY-FOUR CHARACTERS / 2B";
        cellPresetName = "32 EMPTY SLOT";
        status = "CELL PASTED";
        onPage(songPage);
    });
    add("15-song-move-mode-drums", [] {
        song.bars = 64;
        // Every even bar on track 3 gets a pattern that cycles from 1 to 8: bar 0 gets 1, bar 2
        // gets 3 and bar 8 gets 1 again.
        for (int b = 0; b < 64; b += 2) song.patterns[3][static_cast<std::size_t>(b)] = 1 + b % 8;
        songTrack = 3;
        songCursor = 63;
        songMove = true;
        songCellMenu = true;
        cellPatternName = "EMPTY SLOT";
        status = "SONG LENGTH: 64 BARS";
        onPage(songPage);
    });
    add("15-song-xy-points", [] {
        song.bars = 8;
        trackMixer.xyMotion = {
            {0, -1, 0.2f}, {192, 1, -0.5f}, {400, 0.25f, 1}, {401, -0.6f, -1}, {1000, 0.5f, 0.5f}};
        trackMixer.xyX = 0.8f;
        xyEditor = true;
        xyPointIndex = 2;
        xyEditY = true;
        xyZoom = 1;
        status = "XY POINT ADDED";
        onPage(songPage);
    });
    add("15-song-xy-insert-one-bar", [] {
        song.bars = 8;
        trackMixer.xyMotion = {{200, -1, 0.2f}, {260, 1, -0.5f}, {300, 0.25f, 1}};
        xyEditor = true;
        xyPlaceMode = true;
        xyCursor = 250;
        xyZoom = 3;
        onPage(songPage);
    });
    add("15-song-xy-no-points", [] {
        xyEditor = true;
        trackMixer.xyX = -0.4f;
        trackMixer.xyY = 0.6f;
        onPage(songPage);
    });
    add("10-preset-new-sounds", [] {
        soundCategory = 6;
        soundIndex = 8;
        presetSlot = 31;
        trackSoundNames[0] = "GRAIN AND BRASS";
        status = "PREVIEW GRAIN AND BRASS";
        onPage(presetPage, 1);
    });
    // The browsers' lists are filled by the file browser; the overlay shows how the list view lays
    // them out, a long name and an unprintable byte included.
    add(
        "00-osc-1-wav-browser",
        [] {
            onPage(0);
            browser = true;
        },
        [] {
            std::vector<std::string> files;
            for (int i = 0; i < 12; ++i) files.push_back("sample-" + std::to_string(i) + ".wav");
            // Entry 6 gets a name longer than the list column and ends in a byte that is not
            // printable, and the same index 6 is passed to browserLines.
            files[6] = "A-FILE-NAME-WITH-MORE-THAN-THIRTY-EIGHT-CHARACTERS-\x7f.wav";
            drawBrowserList("", browserLines(files, 6, BrowserKind::Wav));
        });
    add(
        "13-drums-drum-browser",
        [] {
            onPage(drumPage);
            // Both flags are set together, so the drum page draws its browser state.
            browser = drumBrowser = true;
        },
        [] {
            drawBrowserList("KICK  DrumSamples/Kits/Deep/",
                            browserLines({"../", "Loops/", "A.WAV", "b.wav"}, 0, BrowserKind::Drum));
        });
    add("13-drums-factory-beat-playhead", [] {
        drums = factoryDrums(2);
        drumTrack = 2;
        drumCursor = 6;
        drumPlayhead = 100; // step 8
        status = "DRUM PATTERN LOADED";
        onPage(drumPage);
    });
    add("13-drums-two-bars-1-16t-last-step", [] {
        drums = factoryDrums(5);
        drums.bars = 2;
        drums.resolution = 1;
        // The hit and the accent are both set on position 376 of track 7, next to the playhead at
        // 368.
        drums.tracks[7].hits.set(376);
        drums.tracks[7].accents.set(376);
        drumTrack = 7;
        drumCursor = 47; // the third page of 16 cells
        drumPlayhead = 368;
        drumFiles[7] = "Pylon House Core/cymbals/A-VERY-LONG-FOLDER-NAME-THAT-NEVER-ENDS/crash-01-longer.wav";
        onPage(drumPage);
    });
    add("13-drums-settings", [] {
        drums = factoryDrums(1);
        drums.tracks[3].tune = -12;
        drums.tracks[3].pan = 1;
        drumSettings = true;
        drumTrack = 3;
        drumRow = 7;
        drumFactory = 5;
        drumSlot = 7;
        pylonKit = 1;
        drumFiles[3] = "Pylon House Core/hats/open-03.wav";
        // The status line takes whatever pylonKitLoaded returns for kit 1, so it matches the kit
        // chosen above.
        status = pylonKitLoaded(1);
        onPage(drumPage);
    });
    add("18-roll-notes-and-playhead", [] {
        writeRollPhrase();
        rollStep = 96;
        rollPitch = 62;
        visiblePlayhead = 130;
        pianoRoll.playhead = 130;
        status = "SAVED NIGHT DRIVE";
        onPage(rollPage);
    });
    add("18-roll-counting-in-1-64t", [] {
        writeRollPhrase();
        pianoRoll.resolution = 5;
        pianoRoll.countInBars = 3;
        pianoRoll.recording = true;
        visibleCountIn = 500;
        rollStep = 230;
        rollPitch = 127;
        rollEdit = RollEdit::Velocity;
        onPage(rollPage);
    });
    add("18-roll-export-mode-synth-3", [] {
        selectedSynthTrack = 2;
        extraRolls[1].resizeBars(64);
        exportBars = 64;
        exportGrains = false;
        tape.mix = 0.4f;
        rollPitch = 0;
        // 64 * 192 - 12 = 12276, a step near the end of the 64 bars resized above.
        rollStep = 64 * 192 - 12;
        rollEdit = RollEdit::Export;
        onPage(rollPage);
    });
    add("18-roll-menu", [] {
        writeRollPhrase();
        rollMenu = true;
        menuRow = 7;
        exportGrains = false;
        status = "DELETE NOTES IN LAST BAR FIRST";
        onPage(rollPage);
    });
    add("18-roll-name-keyboard-full-draft", [] {
        rollMenu = true;
        namingPattern = true;
        patternDraft = "ABCDEFGHIJKLMNOPQRSTUVWX";
        nameKey = 38;
        status = "TYPE A NAME";
        onPage(rollPage);
    });
    // Half way through the splash: the bars are drawn in full and the progress line half filled.
    add(
        "splash", [] {}, [] { drawSplashFrame(1500); });
    add(
        "18-roll-pattern-browser-empty",
        [] {
            onPage(rollPage);
            browser = midiBrowser = true;
        },
        [] { drawBrowserList("<  SAVED PATTERNS  >", browserLines({}, 0, BrowserKind::Pattern)); });
    return list;
}

} // namespace

int main(int argc, char** argv) {
    // Both arguments are optional and are read by position, so a glyph sheet can only be given
    // together with an output folder.
    const std::string folder = argc > 1 ? argv[1] : "screens";
    const std::string fontPath = argc > 2 ? argv[2] : "font.bmp";
    std::error_code error;
    // The error_code form does not throw; if the folder cannot be made, the first saveBmp fails
    // and the program stops there.
    std::filesystem::create_directories(folder, error);
    // The sample pool has to exist before any scene is drawn, so a failed allocation stops the
    // program before anything is written.
    if (!makeDemoBank()) {
        std::fprintf(stderr, "cannot allocate the sample pool\n");
        return 1;
    }
    OffscreenFrame frame(fontPath);
    // A non-empty error() means the glyph sheet could not be used, and nothing is drawn.
    if (!frame.error().empty()) {
        std::fprintf(stderr, "%s\n", frame.error().c_str());
        return 1;
    }
    int written = 0;
    // Each scene runs in a fixed order: reset, setUp, draw, then overlay, then save. The overlay
    // has to come after draw or the frame would paint over it.
    for (const Scene& scene : scenes()) {
        resetState();
        scene.setUp();
        draw();
        if (scene.overlay) scene.overlay();
        const std::string path = folder + "/" + scene.name + ".bmp";
        // The first file that cannot be written ends the run with status 1, and the files written
        // before it stay on disk.
        if (!frame.saveBmp(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    // written counts only the files saved, which here always equals the number of scenes because
    // any failure returns early.
    std::printf("%d screens written to %s/\n", written, folder.c_str());
    return 0;
}
