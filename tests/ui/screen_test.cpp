/*
 * Drives the whole screen through the frame fixture. Each test sets shell globals such as page,
 * row, patch, the browser flags and status, then calls draw() or a single helper (controlLines,
 * browserLines, drawListRows, drawScrollMarker, recordingStatusText) and compares pixels or text
 * with what is expected. Several case loops call resetScreenState() first, because draw() can
 * change page and row and each case sets only some of the globals. Layout numbers recur
 * throughout: list rows start at y 132 and are 44 pixels apart, large text is scale 2, and small
 * text is scale 1 set 10 pixels lower. The meter, help and status lines all sit below y 620.
 */
#include "ui/frame_fixture.h"

#include "files/sound_assets.h"
#include "shell/app.h"
#include "shell/audio_stats.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"
#include "ui/controls.h"
#include "ui/drum_page.h"
#include "ui/file_browser.h"
#include "ui/list_view.h"
#include "ui/palette.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/track_page.h"

#include <string>
#include <vector>

namespace {

// Colours read back from pixels: tabs, unselected and selected list rows, their text, and the
// empty part of the output meter.
constexpr SDL_Color tabFill{24, 37, 48, 255};
constexpr SDL_Color tabText{177, 198, 212, 255};
constexpr SDL_Color selectedFill{43, 57, 64, 255};
constexpr SDL_Color rowFill{17, 28, 39, 255};
constexpr SDL_Color selectedText{255, 218, 160, 255};
constexpr SDL_Color rowText{191, 211, 222, 255};
constexpr SDL_Color meterTrack{31, 48, 61, 255};

using Screen = FrameTest;

TEST_F(Screen, HeaderNamesTheEditedTrack) {
    for (int track = 0; track < 3; ++track) {
        SCOPED_TRACE(track);
        selectedSynthTrack = track;
        draw();
        EXPECT_EQ(textMismatch(32, 22, "ZANTO / CAIRN 0.46", 2, palette::accent), 0);
        // The header counts synths from 1, so track index 0 reads EDIT SYNTH 1.
        EXPECT_EQ(textMismatch(745, 28, "EDIT SYNTH " + std::to_string(track + 1), 1, palette::secondary), 0);
    }
}

TEST_F(Screen, EightTabsFollowTheCurrentPage) {
    struct Case {
        int page;
        bool granular; // the sound offers GRAIN GEN, which adds a tab
        std::vector<int> visible;
    };
    // Eight tabs show at once, each 116 pixels wide on a 120-pixel pitch, and the window slides
    // with the current page. The GRAIN GEN tab is added just before the noise page only when an
    // oscillator is granular, which shifts the window by one. At the settings page the window ends
    // at the last tab, so both settings cases match.
    const Case cases[] = {
        {0, false, {trackPage, 0, 1, 2, samplePage, 4, effectsPage, 6}},
        {6, false, {2, samplePage, 4, effectsPage, 6, drawPage, modPage, mixPage}},
        {noisePage,
         false,
         {drawPage, modPage, mixPage, presetPage, noisePage, drumPage, projectPage, songPage}},
        {noisePage,
         true,
         {modPage, mixPage, presetPage, generatorPage, noisePage, drumPage, projectPage, songPage}},
        {settingsPage,
         false,
         {noisePage, drumPage, projectPage, songPage, scopePage, helpPage, rollPage, settingsPage}},
        {settingsPage,
         true,
         {noisePage, drumPage, projectPage, songPage, scopePage, helpPage, rollPage, settingsPage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(pages[static_cast<std::size_t>(c.page)]) + (c.granular ? " granular" : ""));
        resetScreenState();
        if (c.granular) patch.osc[1].source = vora::OscSource::Granular;
        page = c.page;
        draw();
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(k);
            const int x = 32 + 120 * k;
            // The current tab is filled with the accent colour and its label drawn in the
            // background colour. Every other tab uses tabFill and tabText.
            const bool current = c.visible[static_cast<std::size_t>(k)] == c.page;
            EXPECT_EQ(at(x + 1, 79), current ? palette::accent : tabFill);
            EXPECT_EQ(at(x + 115, 116), current ? palette::accent : tabFill);
            EXPECT_EQ(at(x + 117, 90), palette::background); // the gap between tabs
            const std::string label = pages[static_cast<std::size_t>(c.visible[static_cast<std::size_t>(k)])];
            // Labels are centred in the 116-pixel tab: a 4-letter label is 48 pixels wide and
            // starts 34 pixels in.
            const int labelX = x + (116 - static_cast<int>(label.size()) * 12) / 2;
            EXPECT_EQ(textMismatch(labelX, 87, label, 1, current ? palette::background : tabText), 0)
                << label;
        }
    }
}

TEST_F(Screen, GrainGenPageNeedsAGranularOscillator) {
    page = generatorPage;
    row = 5;
    // draw() itself leaves GRAIN GEN when no oscillator is granular, landing on the noise page
    // with the row reset to 0. With any granular oscillator (here the third), page and row are
    // kept.
    draw();
    EXPECT_EQ(page, noisePage);
    EXPECT_EQ(row, 0);

    patch.osc[2].source = vora::OscSource::Granular;
    page = generatorPage;
    row = 5;
    draw();
    EXPECT_EQ(page, generatorPage);
    EXPECT_EQ(row, 5);
}

TEST_F(Screen, RowsScrollOnceTheSelectionPassesTheSeventh) {
    page = 4; // FILTER: 13 rows
    std::vector<std::string> lines = parameterLines(false);
    ASSERT_EQ(lines.size(), 13u);
    struct Case {
        int row;
        int first;
    };
    // Once the selection passes slot 6, the first shown row is the selected row minus 6, keeping
    // the selection in the seventh slot even at the end. Row 12 of 13 shows rows 6 to 12 and
    // leaves the eighth slot empty.
    for (const Case c : {Case{0, 0}, Case{6, 0}, Case{7, 1}, Case{9, 3}, Case{12, 6}}) {
        SCOPED_TRACE(c.row);
        row = c.row;
        draw();
        for (int slot = 0; slot < 8; ++slot) {
            SCOPED_TRACE(slot);
            const int shown = c.first + slot;
            const bool selected = shown == c.row;
            const int y = 132 + 44 * slot;
            if (shown >= 13) {
                EXPECT_EQ(at(500, y + 20), palette::background);
                continue;
            }
            EXPECT_EQ(at(500, y + 39), selected ? selectedFill : rowFill);
            // The selected row has an accent bar at its left edge that ends before x 36.
            EXPECT_EQ(at(33, y + 20), selected ? palette::accent : rowFill); // the selection bar
            EXPECT_EQ(at(36, y + 20), selected ? selectedFill : rowFill);
            EXPECT_EQ(textMismatch(52, y, lines[static_cast<std::size_t>(shown)], 2,
                                   selected ? selectedText : rowText),
                      0);
        }
        EXPECT_EQ(at(500, 132 + 44 * 8 - 3), palette::background); // nothing under the eighth row
    }
}

TEST_F(Screen, ModPageRowsUseSmallText) {
    page = modPage;
    row = 2;
    patch.osc[0].source = vora::OscSource::Pluck;
    patch.matrix[0].target = vora::ModTarget::APluckDecay;
    const std::vector<std::string> lines = parameterLines(false);
    ASSERT_GE(lines.size(), 3u);
    // On small-text pages a label is still padded out to the value column 19.
    EXPECT_EQ(lines[2].substr(0, 19), "TARGET             ");
    draw();
    // Small-text rows are drawn at scale 1, 10 pixels below the top of their 44-pixel slot.
    EXPECT_EQ(textMismatch(52, 132 + 10, lines[0], 1, rowText), 0);
    EXPECT_EQ(textMismatch(52, 132 + 88 + 10, lines[2], 1, selectedText), 0);
}

TEST(ScreenRows, ValuesLineUpAndLongOnesStillFit) {
    const auto row = [](std::string label, std::string value) { return Control{label, value, [](int) {}}; };
    // Ordinary values: every value starts in column 19.
    std::vector<std::string> lines = controlLines({row("CUTOFF HZ", "1.8e+04"), row("ENV AMOUNT", "-8")}, 38);
    EXPECT_EQ(lines[0], "CUTOFF HZ          1.8e+04");
    EXPECT_EQ(lines[1], "ENV AMOUNT         -8");
    // A 23-character sound name: the column moves left for every row so the name fits 38.
    lines = controlLines({row("CATEGORY", "GENRES"), row("SOUND (A LOAD)", "EXPERIMENTAL - GRAIN FM")}, 38);
    EXPECT_EQ(lines[0], "CATEGORY       GENRES");
    EXPECT_EQ(lines[1], "SOUND (A LOAD) EXPERIMENTAL - GRAIN FM");
    // Small-text pages have room: the same name keeps column 19.
    lines = controlLines({row("SOUND (A LOAD)", "EXPERIMENTAL - GRAIN FM")}, 76);
    EXPECT_EQ(lines[0], "SOUND (A LOAD)     EXPERIMENTAL - GRAIN FM");
    // Never closer than one space, even when the line must then be drawn small.
    lines = controlLines({row("TARGET", std::string(40, 'X'))}, 38);
    EXPECT_EQ(lines[0], "TARGET " + std::string(40, 'X'));
}

// The SAMPLE page's level sits in the same value column as the rows of the sound pages.
TEST_F(Screen, SampleLevelSharesTheValueColumnOfTheOtherPages) {
    // Returns the index of the first non-space after the label, which is where the value starts.
    const auto valueColumn = [](const std::string& line, const std::string& label) {
        EXPECT_EQ(line.substr(0, label.size()), label);
        return line.find_first_not_of(' ', label.size());
    };
    page = 4;
    // Row 1 of the FILTER page is CUTOFF HZ, and row 1 of the SAMPLE page is LEVEL.
    const std::string cutoff = parameterLines(false)[1];
    page = samplePage;
    sampleLevel = 0.8f;
    const std::string level = parameterLines(false)[1];
    EXPECT_EQ(valueColumn(level, "LEVEL"), valueColumn(cutoff, "CUTOFF HZ")) << level << " / " << cutoff;
    EXPECT_EQ(level.substr(valueColumn(level, "LEVEL")), "0.8");
}

TEST_F(Screen, LinesTooLongForLargeTextAreDrawnSmall) {
    // 15 + 30 = 45 characters, more than the 38 of large text, so this row is drawn at scale 1 and
    // 10 pixels lower in its slot at y 176.
    const std::string longLine = "SOUND (A LOAD) " + std::string(30, 'W');
    drawListRows({{"SHORT", false}, {longLine, true}}, 132, false);
    EXPECT_EQ(textMismatch(52, 132, "SHORT", 2, rowText), 0);
    EXPECT_EQ(textMismatch(52, 176 + 10, longLine, 1, selectedText), 0);
}

TEST_F(Screen, StatusLineShowsItsFirst76Characters) {
    std::string text;
    // 90 letters cycling through the alphabet; only the first 76, which take 912 pixels at 12 per
    // glyph, may appear.
    for (int i = 0; i < 90; ++i) text += static_cast<char>('A' + i % 26);
    status = text;
    page = 0;
    draw();
    EXPECT_EQ(textMismatch(32, 716, text.substr(0, 76), 1, palette::statusText), 0);
    EXPECT_EQ(count(32 + 76 * 12, 716, 1024 - 32 - 76 * 12, 20, palette::statusText), 0);

    // Each control byte and each byte outside printable ASCII becomes one question mark.
    status = "BAD\x01NAME\xff\x7f OK";
    draw();
    EXPECT_EQ(textMismatch(32, 716, "BAD?NAME?? OK", 1, palette::statusText), 0);
}

TEST_F(Screen, MeterJumpsToPeaksAndFallsBy40PerFrame) {
    page = 0;
    draw();
    EXPECT_EQ(at(32, 625), meterTrack); // silence leaves no sliver of fill
    struct Step {
        unsigned peak;
        int width; // filled pixels of the 960-pixel track
    };
    // 500 -> 480 px; then 460 (falling) -> 441; a new peak of 950 -> 912; 2000 would pass the track.
    for (const Step s : {Step{500, 480}, Step{0, 441}, Step{950, 912}, Step{2000, 960}}) {
        SCOPED_TRACE(s.peak);
        outputPeak = s.peak;
        draw();
        // The last filled pixel is at the expected width. Below full width the next pixel still
        // shows the track, and x 992, just past the 960-pixel track, stays background.
        EXPECT_EQ(at(32 + s.width - 1, 625), palette::statusText);
        if (s.width < 960) { EXPECT_EQ(at(32 + s.width, 625), meterTrack); }
        EXPECT_EQ(at(32 + 960, 625), palette::background);
    }
}

TEST_F(Screen, HelpLinesFollowThePageAndTheOpenBrowser) {
    struct Case {
        const char* name;
        int page;
        bool browser, midi, drum, granular, grainEdit;
        std::string first, second;
    };
    // The second help line for pages that have no line of their own.
    const std::string plain = "SELECT SAVE   R2 RECALL   START PANIC   MENU EXIT";
    const Case cases[] = {
        {"osc", 0, false, false, false, false, false, "L1/R1 PAGE   D-PAD EDIT   X WAV   Y PLAY C4", plain},
        {"preset", presetPage, false, false, false, false, false, "L1/R1 PAGE   D-PAD EDIT   X WAV",
         "Y PREVIEW   A LOAD SOUND   SELECT SAVE SLOT   R2 RECALL"},
        {"effects", effectsPage, false, false, false, false, false,
         "L1/R1 PAGE   D-PAD EDIT   X WAV   Y PLAY C4",
         "L2/R2 EFFECT   SELECT SAVE   START PANIC   MENU EXIT"},
        {"noise", noisePage, false, false, false, false, false, "L1/R1 PAGE   D-PAD EDIT   X WAV   Y PLAY C4",
         "L2 RECORD MIC   SELECT SAVE   R2 RECALL"},
        {"grain", generatorPage, false, false, false, true, false,
         "D-PAD SETTINGS   A TOGGLE PLAY   B EDIT STEPS",
         "Y LOOP PREVIEW   X COPY TO ROLL   B SWITCH EDIT MODE"},
        {"grain edit", generatorPage, false, false, false, true, true,
         "LEFT/RIGHT STEP   UP/DOWN NOTE   L2/R2 VEL   A MUTE",
         "Y LOOP PREVIEW   X COPY TO ROLL   B SWITCH EDIT MODE"},
        {"track", trackPage, false, false, false, false, false, trackPageHint,
         "SELECT SAVE   START PANIC   MENU EXIT"},
        {"wav browser", 4, true, false, false, false, false, "UP/DOWN SELECT   A LOAD   B BACK", ""},
        {"pattern browser", rollPage, true, true, false, false, false,
         "LEFT/RIGHT GENRE   UP/DOWN FILE   Y PREVIEW   A LOAD   B BACK", ""},
        {"drum browser", drumPage, true, false, true, false, false,
         "UP/DOWN SELECT   A OPEN / LOAD   Y PREVIEW   B BACK", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetScreenState();
        page = c.page;
        browser = c.browser;
        midiBrowser = c.midi;
        drumBrowser = c.drum;
        grainEditMode = c.grainEdit;
        // The granular oscillator keeps draw() from leaving GRAIN GEN for the noise page.
        if (c.granular) patch.osc[0].source = vora::OscSource::Granular;
        draw();
        EXPECT_EQ(textMismatch(32, 648, c.first, 1, palette::secondary), 0);
        // An open browser leaves the second help line empty.
        if (c.second.empty()) {
            EXPECT_EQ(count(32, 675, 960, 20, palette::secondary), 0);
        } else {
            EXPECT_EQ(textMismatch(32, 675, c.second, 1, palette::secondary), 0);
        }
        // Between the meter and the first help line nothing is drawn: the TRACK page's hint no
        // longer sits there on top of the help line.
        EXPECT_EQ(count(32, 631, 960, 17, palette::secondary), 0);
    }
}

TEST_F(Screen, TrackPageHighlightsTheSelectedSynth) {
    const SDL_Color label{245, 246, 248, 255};
    for (int track = 0; track < 3; ++track) {
        SCOPED_TRACE(track);
        selectedSynthTrack = track;
        page = trackPage;
        draw();
        EXPECT_EQ(textMismatch(32, 145, "SELECT SYNTH", 2, palette::accent), 0);
        for (int i = 0; i < 3; ++i) {
            const SDL_Color fill = i == track ? SDL_Color{92, 56, 65, 255} : SDL_Color{29, 56, 65, 255};
            EXPECT_EQ(at(33, 234 + 108 * i), fill);
            // Cards are 108 pixels apart from y 233. Each fill reaches y + 83, and y + 84 is
            // background.
            EXPECT_EQ(at(991, 233 + 108 * i + 83), fill);
            EXPECT_EQ(at(500, 233 + 108 * i + 84), palette::background);
            EXPECT_EQ(textMismatch(53, 251 + 108 * i, "SYNTH " + std::to_string(i + 1), 2, label), 0);
        }
    }
}

TEST_F(Screen, OscillatorPagesNameTheLoadedWav) {
    struct Case {
        const char* name;
        vora::OscSource source;
        unsigned bank;
        std::string expected; // empty: no line
    };
    // 11 + 70 + 4 = 85 characters, so only its first 38 follow WAV.
    const std::string longName = "Factory-WT/" + std::string(70, 'n') + ".wav";
    tableFiles[4] = longName;
    activeFiles[5] = "grain.wav";
    activeFiles[0] = "shared.wav";
    // Wavetable slots are named from tableFiles and granular slots from activeFiles. A slot never
    // named (7) or past the table (99) gives the load prompt, and an analog source gives no line.
    const Case cases[] = {
        {"built-in table", vora::OscSource::Wavetable, 0, "X LOAD WAV   B BUILT-IN / SHARED"},
        {"imported table", vora::OscSource::Wavetable, 4, "WAV " + longName.substr(0, 38) + "   X LOAD"},
        {"table slot never loaded", vora::OscSource::Wavetable, 7, "X LOAD WAV   B BUILT-IN / SHARED"},
        {"grain sample", vora::OscSource::Granular, 5, "WAV grain.wav   X LOAD"},
        {"shared grain sample", vora::OscSource::Granular, 0, "WAV shared.wav   X LOAD"},
        {"slot past the table", vora::OscSource::Granular, 99, "X LOAD WAV   B BUILT-IN / SHARED"},
        {"analog", vora::OscSource::Analog, 4, ""},
    };
    // The longest panel title, "WAVETABLE / FRAME STACK", and two spaces after it.
    const int titleEnd = 52 + 25 * glyphWidth;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page = 1;
        patch.osc[1].source = c.source;
        patch.osc[1].bank = c.bank;
        draw();
        EXPECT_EQ(oscillatorFileLine(), c.expected);
        // In the signal view's title row, flush with the panel's right margin.
        const int x = 972 - static_cast<int>(c.expected.size()) * glyphWidth;
        if (c.expected.empty()) {
            EXPECT_EQ(count(titleEnd, 498, 972 - titleEnd, 20, palette::secondary), 0);
        } else {
            EXPECT_EQ(textMismatch(x, 498, c.expected, 1, palette::secondary), 0);
            // The line must not run back over the longest panel title.
            EXPECT_GE(x, titleEnd);
        }
        // Nothing between the panel (to y 598) and the output meter (from y 620): the line used to
        // fill that gap, touching both.
        EXPECT_EQ(count(32, 599, 960, 21, palette::secondary), 0);
    }
}

TEST(ScreenBrowser, WindowStartsFourEntriesAboveTheCursor) {
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) files.push_back("MIDI/Genre/file" + std::to_string(i) + ".mid");
    struct Case {
        unsigned index;
        std::size_t first;
        std::size_t count;
    };
    for (const Case c : {Case{0, 0, 8}, Case{4, 0, 8}, Case{10, 6, 6}, Case{11, 7, 5}}) {
        SCOPED_TRACE(c.index);
        // The window starts four entries above the cursor, but not before 0, and holds up to eight
        // entries. It is not pulled back near the end, so index 11 starts at 7 and shows only 5.
        const std::vector<ListLine> wav = browserLines(files, c.index, BrowserKind::Wav);
        ASSERT_EQ(wav.size(), c.count);
        EXPECT_EQ(wav[0].text, files[c.first]);
        for (std::size_t i = 0; i < wav.size(); ++i) EXPECT_EQ(wav[i].selected, c.first + i == c.index);
        // The pattern browser shows names without their folders.
        EXPECT_EQ(browserLines(files, c.index, BrowserKind::Pattern)[0].text,
                  "file" + std::to_string(c.first) + ".mid");
    }
    struct Empty {
        BrowserKind kind;
        const char* text;
    };
    for (const Empty e : {Empty{BrowserKind::Pattern, "NO PATTERNS FOUND"},
                          Empty{BrowserKind::Drum, "NO WAV FILES IN DrumSamples/"},
                          Empty{BrowserKind::Wav, "NO WAV FILES IN Samples/"}}) {
        // An empty list gives one unselected line that names what is missing.
        const std::vector<ListLine> lines = browserLines({}, 0, e.kind);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, e.text);
        EXPECT_FALSE(lines[0].selected);
    }
}

TEST_F(Screen, BrowserListSitsUnderItsHeader) {
    drawBrowserList("KICK  DrumSamples/Kits/",
                    browserLines({"../", "Bad\x01Name.wav", "kick.wav"}, 1, BrowserKind::Drum));
    // The header is drawn at scale 1 at y 132, and entries at scale 2 from y 161, 44 pixels apart,
    // with the selection bar at x 33.
    EXPECT_EQ(textMismatch(32, 132, "KICK  DrumSamples/Kits/", 1, palette::accent), 0);
    EXPECT_EQ(textMismatch(52, 161, "../", 2, rowText), 0);
    EXPECT_EQ(textMismatch(52, 205, "Bad?Name.wav", 2, selectedText), 0);
    EXPECT_EQ(at(33, 205 + 20), palette::accent);
    EXPECT_EQ(textMismatch(52, 249, "kick.wav", 2, rowText), 0);
}

TEST(ScreenStatus, RecordingLineCountsSeconds) {
    // 72000 frames at 48000 Hz is 1.5 s. The limit is a fixed number of frames, so at a third of
    // the rate it reads about three times as long.
    EXPECT_EQ(recordingStatusText(72000, 48000), "REC 1.5 / 5.5 S   A/B STOP");
    EXPECT_EQ(recordingStatusText(0, 16000), "REC 0.0 / 16.4 S   A/B STOP");
    // A device that reported no rate is shown at the rate the take asked for, not as infinity.
    EXPECT_EQ(recordingStatusText(48000, 0), "REC 1.0 / 5.5 S   A/B STOP");
}

} // namespace

namespace {

TEST_F(Screen, AnOpenBrowserReplacesThePageWithItsHeaderAndList) {
    struct Case {
        bool drum;
        bool midi;
        int onPage;
        std::vector<std::string> entries;
        std::string header;
        std::string firstLine;
    };
    const Case cases[] = {
        {true, false, drumPage, {"../", "kick.wav"}, "SNARE  DrumSamples/Kits/", "../"},
        {false, true, rollPage, {"Factory/Keys/Warm Chords.mid"}, "<  Keys  >", "Warm Chords.mid"},
        {false, true, rollPage, {}, "<  Keys  >", "NO PATTERNS FOUND"},
        {false, false, scopePage, {"pad.wav"}, "", "pad.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        resetScreenState();
        page = c.onPage;
        browser = true;
        drumBrowser = c.drum;
        midiBrowser = c.midi;
        // drumTrack and drumFolder feed the drum header, and browserGroup picks the genre shown
        // between the arrows of the pattern header.
        drumTrack = 1;
        drumFolder = "Kits/";
        browserGroup = 3;
        files = c.entries;
        draw();
        if (!c.header.empty()) {
            EXPECT_EQ(textMismatch(32, 132, c.header, 1, palette::accent), 0);
        }
        // The WAV browser has no header, so its list starts at the header's row.
        const int top = c.header.empty() ? 132 : 161;
        const bool selectable = !c.entries.empty();
        // The empty-pattern message is an ordinary row, so it uses rowText rather than the
        // selected colours.
        EXPECT_EQ(textMismatch(52, top, c.firstLine, 2, selectable ? selectedText : rowText), 0);
    }
}

} // namespace

namespace {

TEST_F(Screen, AListLongerThanItsRowsShowsWhereTheViewLies) {
    // The track runs along eight rows minus the last 4-pixel gap: 348 pixels from y 132, 6 pixels
    // wide at x 1000.
    constexpr int x = 1000, top = 132, height = 8 * 44 - 4;
    const SDL_Color thumb = palette::secondary;
    struct Case {
        int first, total;
        int thumbTop, thumbHeight; // 0 height: no marker at all
    };
    // The thumb's size is the visible share, 348 * 8 / 22 = 126, and its top is the share before
    // the view, 348 * 14 / 22 = 221 down. With 400 rows the 6-pixel share is raised to 12. For 392
    // of 400 the top would be 341, so it is held at 336 to stay inside the track.
    const Case cases[] = {
        {0, 8, 0, 0},
        {0, 22, top, height * 8 / 22},
        {14, 22, top + height * 14 / 22, height * 8 / 22},
        {0, 400, top, 12}, // never thinner than 12 pixels
        {392, 400, top + height - 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " of " << c.total);
        resetScreenState();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        drawScrollMarker(top, c.first, c.total);
        if (c.thumbHeight == 0) {
            // Eight rows fit without scrolling, so neither thumb nor track is drawn.
            EXPECT_EQ(count(990, 0, 34, 768, thumb) + count(990, 0, 34, 768, rowFill), 0);
            continue;
        }
        EXPECT_EQ(count(x, c.thumbTop, 6, c.thumbHeight, thumb), 6 * c.thumbHeight);
        EXPECT_EQ(count(x, top, 6, height, thumb), 6 * c.thumbHeight) << "the thumb is one piece";
        // The rest of the marker's column shows the track in the row fill.
        EXPECT_EQ(count(x, top, 6, height, rowFill), 6 * (height - c.thumbHeight));
        EXPECT_EQ(count(993, top, 7, height, thumb) + count(993, top, 7, height, rowFill), 0)
            << "the marker keeps clear of the rows";
    }
}

} // namespace
