// The MIX page: the strips' cells under the d-pad and A/Y/X, XY blending with the live notes it
// moves, clearing and recording the motion, START, the right stick on the pad, and where the
// page draws its cells, the pad's state and its marker.
#include "editor_fixture.h"
#include "ui/frame_fixture.h"

#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/midi.h"
#include "shell/sticks.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/input.h"
#include "ui/mix_input.h"
#include "ui/mix_page.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <vora/synth.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The song, the mixer and the page as a fresh start has them.
void resetMixer() {
    // Used before and after each test, and before cases, so that every strip, the XY pad and its
    // motion start from the defaults. xyGains is set back to four unity gains along with them.
    song = SongArrangement{};
    trackMixer = SongMixer{};
    songPlayback = SongPlayback{};
    xyGains = {1, 1, 1, 1};
    resetMixPage();
}

SDL_Event axisEvent(int axis, int value) {
    SDL_Event event{};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.axis = static_cast<Uint8>(axis);
    event.jaxis.value = static_cast<Sint16>(value);
    return event;
}

class MixPageTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        resetMixer();
        pianoRoll = PianoRoll{};
        page = mixPage;
    }
    void TearDown() override {
        resetMixer();
        pianoRoll = PianoRoll{};
        EditorFixture::TearDown();
    }
    // Returns the three synth engines in track order: the main synth, then the two extras. The
    // pointers stay owned by their globals.
    static std::array<vora::Synth*, 3> engines() {
        return {synth.get(), extraSynths[0].get(), extraSynths[1].get()};
    }
};

TEST_F(MixPageTest, ButtonsChangeTheSelectedCellWithinItsLimits) {
    struct Case {
        const char* name;
        int track;
        int column;
        TrackMix before;
        int action;
        int times;
        TrackMix after;
        std::string shown;
    };
    // A default TrackMix is level 1, pan 0, not muted and not soloed; the cases compare against it
    // for unity.
    const TrackMix unity{};
    // Level and pan move in steps of 0.05. Level is clamped to 0..2, so 25 A presses from 1 stop
    // at 2 ("200%"). Pan is clamped to -1..1, so 7 Y presses give -0.35 ("-35") and 45 stop at -1.
    // X resets only the selected cell's own field.
    const Case cases[] = {
        {"A raises the level a step", 2, mixLevelColumn, unity, aAction, 1, {1.05f, 0, false, false}, "105%"},
        {"level stops at 2", 0, mixLevelColumn, unity, aAction, 25, {2, 0, false, false}, "200%"},
        {"Y lowers the level to 0", 3, mixLevelColumn, unity, yAction, 30, {0, 0, false, false}, "0%"},
        {"Y from a step below unity", 1, mixLevelColumn, unity, yAction, 1, {0.95f, 0, false, false}, "95%"},
        {"X puts the level back to unity",
         1,
         mixLevelColumn,
         {0.3f, 0.5f, true, false},
         xAction,
         1,
         {1, 0.5f, true, false},
         "100%"},
        {"A pans right a step", 0, mixPanColumn, unity, aAction, 1, {1, 0.05f, false, false}, "5"},
        {"pan stops at the right", 0, mixPanColumn, unity, aAction, 25, {1, 1, false, false}, "100"},
        {"pan stops at the left", 3, mixPanColumn, unity, yAction, 45, {1, -1, false, false}, "-100"},
        {"seven steps left", 2, mixPanColumn, unity, yAction, 7, {1, -0.35f, false, false}, "-35"},
        {"X centres the pan",
         2,
         mixPanColumn,
         {1.5f, -0.7f, false, true},
         xAction,
         1,
         {1.5f, 0, false, true},
         "0"},
        {"A mutes", 1, mixMuteColumn, unity, aAction, 1, {1, 0, true, false}, "ON"},
        {"Y unmutes", 1, mixMuteColumn, {1, 0, true, false}, yAction, 1, unity, "OFF"},
        {"X clears a mute", 3, mixMuteColumn, {1, 0, true, true}, xAction, 1, {1, 0, false, true}, "OFF"},
        {"X leaves a clear mute clear", 3, mixMuteColumn, unity, xAction, 2, unity, "OFF"},
        {"Y solos", 0, mixSoloColumn, unity, yAction, 1, {1, 0, false, true}, "ON"},
        {"A twice is back off", 0, mixSoloColumn, unity, aAction, 2, unity, "OFF"},
        {"X clears a solo", 2, mixSoloColumn, {1, 0, true, true}, xAction, 1, {1, 0, true, false}, "OFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMixer();
        mixTrack = c.track;
        mixColumn = c.column;
        // Only the selected strip gets the before values. The loop below checks that the other
        // strips stay at unity and that only the selected strip changed.
        trackMixer.tracks[static_cast<std::size_t>(c.track)] = c.before;
        press(c.action, c.times);
        for (int t = 0; t < songTracks; ++t) {
            const TrackMix& strip = trackMixer.tracks[static_cast<std::size_t>(t)];
            const TrackMix& expected = t == c.track ? c.after : unity;
            EXPECT_NEAR(strip.level, expected.level, 1e-4f) << "strip " << t;
            EXPECT_NEAR(strip.pan, expected.pan, 1e-4f) << "strip " << t;
            EXPECT_EQ(strip.mute, expected.mute) << "strip " << t;
            EXPECT_EQ(strip.solo, expected.solo) << "strip " << t;
        }
        EXPECT_EQ(mixCellText(trackMixer.tracks[static_cast<std::size_t>(c.track)], c.column), c.shown);
        EXPECT_EQ(mixTrack, c.track);
        EXPECT_EQ(mixColumn, c.column);
        // On the MIX page, Y belongs to the cells, so no engine may start a voice for it.
        EXPECT_EQ(synth->activeVoices(), 0); // Y is the page's, not the C4 preview
    }
}

TEST_F(MixPageTest, DpadMovesTheCellAndWrapsAtTheEdges) {
    struct Case {
        int track, column, action, times;
        int expectedTrack, expectedColumn;
    };
    // There are four tracks and four columns, and both wrap: Down from track 3 goes to 0, Up from
    // 0 goes to 3, Right from column 3 goes to 0, and four Ups bring track 1 back to itself.
    const Case cases[] = {
        {0, 0, downAction, 1, 1, 0},  {3, 2, downAction, 1, 0, 2},  {0, 1, upAction, 1, 3, 1},
        {2, 0, rightAction, 3, 2, 3}, {2, 3, rightAction, 1, 2, 0}, {1, 0, leftAction, 1, 1, 3},
        {1, 2, upAction, 4, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.track << "," << c.column << " action " << c.action);
        mixTrack = c.track;
        mixColumn = c.column;
        press(c.action, c.times);
        EXPECT_EQ(mixTrack, c.expectedTrack);
        EXPECT_EQ(mixColumn, c.expectedColumn);
        // Moving the selection never edits the mixer.
        EXPECT_EQ(trackMixer, SongMixer{});
    }
}

TEST_F(MixPageTest, CellTextCutsHundredthsTowardZero) {
    // Values are truncated toward zero, not rounded: 0.999 shows "99%", -0.357 shows "-35" rather
    // than "-36", and -0.009 shows "0" with no sign.
    const std::pair<TrackMix, std::array<std::string, 2>> cases[] = {
        {{0.999f, -0.357f, false, false}, {"99%", "-35"}},
        {{1.999f, 0.999f, false, false}, {"199%", "99"}},
        {{0.004f, -0.009f, false, false}, {"0%", "0"}},
        {{0, 0.009f, false, false}, {"0%", "0"}},
    };
    for (const auto& [strip, shown] : cases) {
        EXPECT_EQ(mixCellText(strip, mixLevelColumn), shown[0]);
        EXPECT_EQ(mixCellText(strip, mixPanColumn), shown[1]);
    }
}

// Live notes layered across the tracks would lose their note-offs once the layering ends, and a
// note held on the selected track would keep sounding under the layered ones; B lets all go.
TEST_F(MixPageTest, BTogglesBlendingAndReleasesLiveNotesOnEveryTrack) {
    selectedSynthTrack = 1;
    // The first pass turns blending on and the second turns it off. Both must release the live
    // notes on every engine.
    for (bool layered : {false, true}) {
        SCOPED_TRACE(layered ? "turning blending off" : "turning blending on");
        trackMixer.xyEnabled = layered;
        xyRecording = true;
        if (layered) {
            // With blending on, a single live note is expected to sound on all three engines; with
            // it off, the test sends the note to each engine itself. In both cases each engine
            // holds one voice before B.
            message(0x90, 60, 100, liveMidiChannel, nullptr);
        } else {
            for (vora::Synth* engine : engines()) message(0x90, 64, 100, liveMidiChannel, engine);
        }
        for (vora::Synth* engine : engines()) ASSERT_EQ(engine->activeVoices(), 1);
        // The pattern's note goes to the main synth, so after B that engine must still hold
        // exactly that one voice.
        rollNote(67, 100); // the pattern's own note is not live input
        press(bAction);
        EXPECT_EQ(trackMixer.xyEnabled, !layered);
        EXPECT_FALSE(xyRecording);
        EXPECT_EQ(selectedSynthTrack, 1);
        EXPECT_EQ(synth->activeVoices(), 1); // the pattern's note plays on
        EXPECT_EQ(extraSynths[0]->activeVoices(), 0);
        EXPECT_EQ(extraSynths[1]->activeVoices(), 0);
        // Clears the pattern note so the next pass starts with silent engines.
        synth->panic();
    }
}

TEST_F(MixPageTest, R2ClearsTheMotionOnlyWhileStopped) {
    struct Case {
        bool playing;
        std::size_t pointsLeft;
        const char* status;
    };
    const Case cases[] = {
        {false, 0, "XY MOTION CLEARED"},
        {true, 2, "STOP SONG TO CLEAR XY MOTION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        trackMixer.xyMotion = {{0, -1, -1}, {96, 1, 1}};
        // A playhead of -1 means stopped; while playing at tick 40, R2 leaves both motion points
        // and only reports why.
        pianoRoll.playhead = c.playing ? 40 : -1;
        press(r2Action);
        EXPECT_EQ(trackMixer.xyMotion.size(), c.pointsLeft);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(MixPageTest, L2RecordsOnlyWithBlendingOnAndTheSongPlaying) {
    struct Case {
        const char* name;
        bool xy, songOn, playing;
        bool recording;
        const char* status;
    };
    // Recording needs all three conditions: blending on, the song enabled and the transport
    // playing. When it starts, the motion holds one point.
    const Case cases[] = {
        {"song off", true, false, true, false, "ENABLE XY AND START SONG FIRST"},
        {"blending off", false, true, true, false, "ENABLE XY AND START SONG FIRST"},
        {"stopped", true, true, false, false, "ENABLE XY AND START SONG FIRST"},
        {"ready", true, true, true, true, "XY RECORDING - MOVE RIGHT STICK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMixer();
        trackMixer.xyEnabled = c.xy;
        song.enabled = c.songOn;
        pianoRoll.playhead = c.playing ? 0 : -1;
        songTick = c.playing ? 24 : -1;
        press(l2Action);
        EXPECT_EQ(xyRecording, c.recording);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(trackMixer.xyMotion.size(), c.recording ? 1u : 0u);
    }
    // A second L2 stops the recording that the last case started.
    press(l2Action);
    EXPECT_FALSE(xyRecording);
    EXPECT_EQ(status, "XY RECORDING STOPPED");
}

TEST_F(MixPageTest, StartPlaysAndStopsTheTransportAndOtherButtonsPassOn) {
    press(startAction);
    EXPECT_TRUE(pianoRoll.playing());
    press(startAction);
    EXPECT_FALSE(pianoRoll.playing());
    // R1 is not taken by the MIX page; it passes on and turns to presetPage, leaving the mixer at
    // its defaults.
    press(r1Action);
    EXPECT_EQ(page, presetPage);
    EXPECT_EQ(trackMixer, SongMixer{});
}

TEST_F(MixPageTest, RightStickMovesThePadOnlyOnMixWithBlendingOnPastTheDeadZone) {
    struct Case {
        const char* name;
        int onPage;
        bool xy;
        bool browserOpen;
        std::vector<std::pair<int, int>> moves; // axis, raw value
        float x, y;
    };
    // The pad moves 1.2/32768 per raw unit, so 16384 gives 0.6. The dead zone is tested on the
    // larger of the two axes: 4915 is ignored and 4916 moves. Once that larger axis is past it,
    // the smaller one moves too, as in the 1000 and -20000 case. Results are clamped to -1..1, and
    // the pad keeps its place when the stick returns inside the dead zone.
    const float unit = 1.2f / 32768;
    const Case cases[] = {
        {"half right", mixPage, true, false, {{3, 16384}}, 0.6f, 0},
        {"inside the dead zone", mixPage, true, false, {{3, 4915}, {4, -4915}}, 0, 0},
        {"just past it", mixPage, true, false, {{4, 4916}}, 0, 4916 * unit},
        {"the larger axis carries the smaller",
         mixPage,
         true,
         false,
         {{3, 1000}, {4, -20000}},
         1000 * unit,
         -20000 * unit},
        {"held to the pad's edges", mixPage, true, false, {{3, 32767}, {4, -32768}}, 1, -1},
        {"the pad stays when the stick rests", mixPage, true, false, {{3, 16384}, {3, 100}}, 0.6f, 0},
        {"blending off", mixPage, false, false, {{3, 30000}}, 0, 0},
        {"another page", 4, true, false, {{3, 30000}}, 0, 0},
        {"browser open", mixPage, true, true, {{3, 30000}}, 0, 0},
        {"the left stick", mixPage, true, false, {{0, 30000}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMixer();
        resetAnalogInput();
        page = c.onPage;
        browser = c.browserOpen;
        trackMixer.xyEnabled = c.xy;
        // Every move must return noAction, whether it moves the pad or not.
        for (const auto& [axis, value] : c.moves)
            EXPECT_EQ(translateEvent(axisEvent(axis, value)).action, noAction);
        EXPECT_NEAR(trackMixer.xyX, c.x, 1e-5f);
        EXPECT_NEAR(trackMixer.xyY, c.y, 1e-5f);
        // The browser is closed after each case, so the next case's browserOpen alone decides.
        browser = false;
    }
}

// ---- drawing ----

class MixDrawTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        resetMixer();
        page = mixPage;
    }
    void TearDown() override {
        resetMixer();
        FrameTest::TearDown();
    }

    // Pixels of a colour in each quarter of the pad (top left, top right, bottom left, bottom right).
    std::array<int, 4> quarters(SDL_Color colour) const {
        // The pad is 256 pixels square with its top-left corner at (688, 248); each quarter is 128
        // pixels square.
        constexpr int padX = 688, padY = 248, half = 128;
        return {count(padX, padY, half, half, colour), count(padX + half, padY, half, half, colour),
                count(padX, padY + half, half, half, colour),
                count(padX + half, padY + half, half, half, colour)};
    }
};

TEST_F(MixDrawTest, CellsHeadsAndHintsAreWhereTheyBelong) {
    // Columns start at x 196 and are 104 apart; track rows start at y 214 and are 64 apart. The
    // selected cell's text is drawn in the background colour on an accent box that begins 6 pixels
    // up and to the left of the text.
    trackMixer.tracks[2].pan = -0.35f;
    mixTrack = 2;
    mixColumn = mixPanColumn;
    draw();
    EXPECT_EQ(textMismatch(32, 130, "FOUR TRACK MIXER", 1, palette::accent), 0);
    EXPECT_EQ(textMismatch(196 + 3 * 104, 172, "SOLO", 1, palette::secondary), 0);
    EXPECT_EQ(textMismatch(52, 214 + 2 * 64, "SYNTH 3", 1, palette::accent), 0);
    EXPECT_EQ(textMismatch(196 + 104, 214 + 2 * 64, "-35", 1, palette::background), 0);
    EXPECT_TRUE(is(196 + 104 - 6, 214 + 2 * 64 - 6, palette::accent)); // the selected cell's box
    EXPECT_EQ(textMismatch(32, 648, mixFirstHint, 1, palette::secondary), 0);
    EXPECT_EQ(textMismatch(32, 675, mixSecondHint, 1, palette::secondary), 0);
}

TEST_F(MixDrawTest, PadLabelAndCornerGainsFollowItsState) {
    struct Case {
        bool xy, recording, motion;
        const char* label;
        SDL_Color colour;
        const char* firstCorner;
    };
    // With blending off, the corner gain is left out and drawn in the secondary colour. Any motion
    // point turns "XY BLEND ON" into "XY AUTOMATION", and recording shows "XY REC" in the
    // recording colour.
    const Case cases[] = {
        {false, false, true, "XY BLEND OFF", palette::accent, "SYN 1"},
        {true, false, false, "XY BLEND ON", palette::accent, "SYN 1 25%"},
        {true, false, true, "XY AUTOMATION", palette::accent, "SYN 1 25%"},
        {true, true, true, "XY REC", palette::recording, "SYN 1 25%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        resetMixer();
        trackMixer.xyEnabled = c.xy;
        xyRecording = c.recording;
        if (c.motion) trackMixer.xyMotion = {{0, 0, 0}};
        draw();
        EXPECT_EQ(textMismatch(656, 172, c.label, 1, c.colour), 0);
        EXPECT_EQ(textMismatch(688, 220, c.firstCorner, 1, c.xy ? palette::statusText : palette::secondary),
                  0);
    }
}

// The marker shows what the audio thread plays: the recorded curve at the song's tick, the live
// pad before the song runs and while recording.
TEST_F(MixDrawTest, MarkerFollowsTheCurveOrTheLivePad) {
    struct Case {
        const char* name;
        int tick;
        bool recording;
        std::size_t quarter;
        SDL_Color colour;
        std::string noiseCorner;
    };
    const Case cases[] = {
        {"curve at its end", 300, false, 3, palette::accent, "NOISE 100%"},
        {"curve at its start", 0, false, 0, palette::accent, "NOISE 0%"},
        {"song not running: live pad", -1, false, 1, palette::accent, "NOISE 0%"},
        {"recording: live pad", 300, true, 1, palette::recording, "NOISE 0%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMixer();
        trackMixer.xyEnabled = true;
        // The curve runs from (-1,-1) at tick 0 to (1,1) at tick 192, while the live pad sits at
        // (1,-1). Tick 300 is past the curve's end and draws in quarter 3, the bottom right. Tick
        // -1 and recording both use the live pad, in quarter 1, the top right.
        trackMixer.xyMotion = {{0, -1, -1}, {192, 1, 1}};
        trackMixer.xyX = 1;
        trackMixer.xyY = -1;
        songTick = c.tick;
        xyRecording = c.recording;
        draw();
        const std::array<int, 4> found = quarters(c.colour);
        for (std::size_t q = 0; q < found.size(); ++q)
            if (q == c.quarter)
                EXPECT_GT(found[q], 0) << "quarter " << q;
            else
                EXPECT_EQ(found[q], 0) << "quarter " << q;
        // The noise corner's text is right-aligned to the pad's right edge and drawn 8 pixels
        // below the pad. Its width is one glyphWidth per character.
        const int width = static_cast<int>(c.noiseCorner.size()) * glyphWidth;
        EXPECT_EQ(textMismatch(688 + 256 - width, 248 + 256 + 8, c.noiseCorner, 1, palette::statusText), 0);
    }
}

} // namespace
