// The ROLL page played from outside. Notes typed on the grid are heard on their ticks' own frames
// and at their pitches, loop after loop, until the transport stops; notes played on a MIDI
// keyboard after a one-bar count-in of clicks land on the nearest grid line; a pattern saved under
// a typed name is the pattern found again after a restart.
//
// The clock: at 120 BPM a tick is 48000 * 60 / (120 * 48) = 500 frames, a sixteenth (the grid
// step) 12 ticks = 6000 frames, a bar 192 ticks = 96000 frames. The sequencer ends the audio
// callback's chunks on ticks, so a note starts on its tick's own frame. What the main thread
// changes (a key, a MIDI message) takes effect between two device buffers of 512 frames, and the
// capture starts with the first buffer: such a change lands on a multiple of 512 in the capture.
#include "e2e/program_test.h"
#include "e2e/screens.h"
#include "sequencer/pattern_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {
namespace {

constexpr std::size_t framesPerTick = 500;
constexpr int ticksPerStep = 12;
constexpr std::size_t framesPerStep = framesPerTick * ticksPerStep;
constexpr int ticksPerBar = 192;
constexpr std::size_t barFrames = framesPerTick * ticksPerBar;
constexpr std::size_t beatFrames = barFrames / 4;
constexpr std::size_t bufferFrames = 512; // the program's device buffer
// A note's first sample that does not truncate to 0 comes a few frames after its start, as the
// amplifier opens from nothing; a clock that stepped only at buffer edges would be up to 511 late.
constexpr std::size_t onsetSlack = 32;
// Track 0 starts as an analog saw whose amplifier releases over 0.35 s; a note of 9 ticks has died
// away to exact silence about 21,900 frames after its start, before the next beat.
constexpr double releaseSeconds = 0.35;
constexpr double reactionSeconds = 0.5;
constexpr std::size_t quietBefore = 1024; // silence looked for ahead of each onset
constexpr int typedVelocity = 100;
constexpr int typedLength = 9; // three quarters of a sixteenth
constexpr int startPitch = 60; // where the cursor starts: C4

// The count-in click: a 2 kHz square (12 frames per half period) of 720 frames that starts at
// 0.12 of full scale and fades to nothing.
constexpr std::size_t clickFrames = 720;
constexpr std::size_t clickHalfPeriod = 12;
constexpr int clickPeak = static_cast<int>(0.12f * 32767);
constexpr int countInClicks = 4;

// The grid on the page: 16 columns of one grid step 55 px apart from x 100, 12 pitch rows 34 px
// apart from y 180 with the highest pitch on top (the cursor's pitch + 5). A note bar starts 2 px
// into its cell and is 55 px per grid step of length less 3 px long (at least 5, and no further
// than the grid's right edge), over the middle of its row.
constexpr int gridLeft = 100;
constexpr int gridTop = 180;
constexpr int columnPitch = 55;
constexpr int rowPitch = 34;
constexpr int gridColumns = 16;
constexpr int gridRows = 12;
constexpr int gridRight = gridLeft + columnPitch * gridColumns - 2;
constexpr int barInset = 2;
constexpr int barGap = 3;
constexpr int shortestBar = 5;
constexpr int barMiddle = 16;

double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A cell of a pattern: the tick it starts on and its pitch, velocity and length in ticks.
struct Cell {
    int tick;
    int pitch;
    int velocity;
    int length;
    auto operator<=>(const Cell&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cell& c) {
    return out << "{tick " << c.tick << ", pitch " << c.pitch << ", velocity " << c.velocity << ", length "
               << c.length << "}";
}

// A note bar as drawn: its row's pitch and its first and last pixel column.
struct Bar {
    int pitch;
    int left;
    int right;
    auto operator<=>(const Bar&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Bar& b) {
    return out << "{pitch " << b.pitch << ", x " << b.left << ".." << b.right << "}";
}

// Note bars are teal: green above red and blue, and bright. The cell fills, the playhead column
// and the cursor's amber outline are not.
bool noteInk(Rgb c) { return c.g >= 100 && c.g > c.r && c.g > c.b; }

int topPitchFor(int cursorPitch) { return cursorPitch + 5; }

// The bar of `cell` in the view whose first tick is `firstTick`.
Bar barOf(const Cell& cell, int firstTick) {
    const int left = gridLeft + barInset + columnPitch * (cell.tick - firstTick) / ticksPerStep;
    const int width =
        std::min(std::max(cell.length * columnPitch / ticksPerStep - barGap, shortestBar), gridRight - left);
    return {cell.pitch, left, left + width - 1};
}

std::vector<Bar> barsOf(const std::vector<Cell>& cells, int firstTick, int topPitch) {
    std::vector<Bar> bars;
    for (const Cell& cell : cells)
        if (cell.tick >= firstTick && cell.tick < firstTick + ticksPerBar && cell.pitch <= topPitch &&
            cell.pitch > topPitch - gridRows)
            bars.push_back(barOf(cell, firstTick));
    std::sort(bars.begin(), bars.end());
    return bars;
}

// Every run of note ink along the middle of each row of the grid.
std::vector<Bar> barsOnScreen(const Frame& frame, int topPitch) {
    std::vector<Bar> bars;
    for (int r = 0; r < gridRows; ++r) {
        const int y = gridTop + r * rowPitch + barMiddle;
        for (int x = gridLeft; x < gridRight; ++x) {
            if (!noteInk(frame.at(x, y))) continue;
            const int left = x;
            while (x + 1 < gridRight && noteInk(frame.at(x + 1, y))) ++x;
            bars.push_back({topPitch - r, left, x});
        }
    }
    std::sort(bars.begin(), bars.end());
    return bars;
}

std::string describeBars(const std::vector<Bar>& bars) {
    std::ostringstream text;
    for (const Bar& bar : bars) text << bar << " ";
    return text.str();
}

// Every note of a pattern, in tick and pitch order.
std::vector<Cell> cellsOf(const PianoRoll& pattern) {
    std::vector<Cell> cells;
    for (int tick = 0; tick < pattern.ticks(); ++tick)
        for (int pitch = 0; pitch < PianoRoll::pitches; ++pitch) {
            const PianoRoll::Note& note =
                pattern.notes[static_cast<std::size_t>(tick)][static_cast<std::size_t>(pitch)];
            if (note.velocity != 0) cells.push_back({tick, pitch, note.velocity, note.length});
        }
    return cells;
}

// Key presses that walk the roll's cursor, one grid step or semitone per press.
struct Cursor {
    int step = 0;
    int pitch = startPitch;

    void moveTo(int toStep, int toPitch, std::vector<std::string>& presses) {
        for (; step < toStep; ++step) presses.push_back("Right");
        for (; step > toStep; --step) presses.push_back("Left");
        for (; pitch < toPitch; ++pitch) presses.push_back("Up");
        for (; pitch > toPitch; --pitch) presses.push_back("Down");
    }
};

// The values the info line shows for the cell under the cursor: "... LEN 9 VEL 100 ...".
std::optional<std::pair<int, int>> lengthAndVelocity(const std::string& info) {
    int length = 0, velocity = 0;
    const std::size_t at = info.find(" LEN ");
    if (at == std::string::npos || std::sscanf(info.c_str() + at, " LEN %d VEL %d", &length, &velocity) != 2)
        return std::nullopt;
    return std::make_pair(length, velocity);
}

// The frames between successive sign changes of the left channel over [from, to).
std::vector<std::size_t> signRuns(const Capture& c, std::size_t from, std::size_t to) {
    std::vector<std::size_t> runs;
    std::size_t last = from;
    for (std::size_t i = from + 1; i < to; ++i) {
        if ((c.samples[2 * i] < 0) == (c.samples[2 * i - 2] < 0)) continue;
        if (last != from) runs.push_back(i - last);
        last = i;
    }
    return runs;
}

class Roll : public ProgramTest {
  protected:
    std::string titleLine(const Frame& f) const { return screen().text(f, 32, 130, 40); }
    std::string barLine(const Frame& f) const { return screen().text(f, 720, 130, 8); }
    std::string infoLine(const Frame& f) const { return screen().text(f, 32, 154, 70); }
    // A row of the roll menu: its label from x 60, its value ending at x 964, rows 31 px apart.
    bool menuShows(const Frame& f, int index, const std::string& label, const std::string& value) const {
        const int y = 190 + 31 * index;
        const int chars = static_cast<int>(value.size());
        return screen().text(f, 60, y, static_cast<int>(label.size())) == label &&
               screen().text(f, 964 - 12 * chars, y, chars) == value;
    }

    // From the TRACK page, where the program starts, L1 turns back past SETTINGS to ROLL.
    void openRollPage(const std::string& title = "SYNTH 1") {
        ASSERT_TRUE(
            waitForScreen("TRACK page", [&](const Frame& f) { return showsTrackPage(screen(), f, 1); }));
        keys("q", 2);
        ASSERT_TRUE(waitForScreen("the ROLL page of " + title, [&](const Frame& f) {
            return screen().currentTab(f) == "ROLL" && titleLine(f) == title;
        }));
    }

    bool waitForBars(const std::string& what, int topPitch, const std::vector<Bar>& expected,
                     const std::function<bool(const Frame&)>& also = {}) {
        const bool seen = waitForScreen(what, [&](const Frame& f) {
            return barsOnScreen(f, topPitch) == expected && (!also || also(f));
        });
        if (!seen)
            ADD_FAILURE() << "expected bars " << describeBars(expected) << "\nshown bars "
                          << describeBars(barsOnScreen(lastFrame(), topPitch));
        return seen;
    }

    // Types `phrase` on the grid from the cursor's start, one step or semitone per press, and
    // waits for its bars; the view ends with C4 to B4 in its twelve rows (the cursor on F#4).
    void typePhrase(const std::vector<Cell>& phrase) {
        std::vector<std::string> presses;
        Cursor cursor;
        for (const Cell& note : phrase) {
            cursor.moveTo(note.tick / ticksPerStep, note.pitch, presses);
            presses.push_back("Return");
        }
        constexpr int viewPitch = 66;
        cursor.moveTo(0, viewPitch, presses);
        keys(presses);
        ASSERT_TRUE(waitForBars("the phrase on the grid", topPitchFor(viewPitch),
                                barsOf(phrase, 0, topPitchFor(viewPitch))));
    }

    // The first frame at or after `from` with sound, once the capture holds it.
    std::optional<std::size_t> waitForSound(std::size_t from, int timeoutMs = screenTimeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (running()) {
            const std::vector<std::int16_t> tail = captureFrom(from);
            const auto sounding =
                std::find_if(tail.begin(), tail.end(), [](std::int16_t s) { return s != 0; });
            if (sounding != tail.end()) return from + static_cast<std::size_t>(sounding - tail.begin()) / 2;
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no sound after frame " << from;
        return std::nullopt;
    }

    // Until the newest `frames` frames of the capture are silent.
    bool waitForQuiet(std::size_t frames, int timeoutMs = screenTimeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (running()) {
            const std::size_t length = capturedFrames();
            if (length >= frames) {
                const std::vector<std::int16_t> tail = captureFrom(length - frames);
                if (std::all_of(tail.begin(), tail.end(), [](std::int16_t s) { return s == 0; })) return true;
            }
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the output never fell silent";
        return false;
    }

  private:
    // The samples from frame `from` on; polling reads only the new part of a growing capture.
    std::vector<std::int16_t> captureFrom(std::size_t from) const {
        std::ifstream in(capturePath(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from * 4));
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> samples(bytes.size() / 4 * 2);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto lo = static_cast<unsigned char>(bytes[2 * i]);
            const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
            samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
        }
        return samples;
    }
};

// ---------------------------------------------------------------------------------------------

TEST_F(Roll, TypedPhraseLoopsOnItsTicksAtItsPitchesUntilStopped) {
    // Off the beat, so that a clock counting beats rather than ticks is caught; each note has died
    // away before the next starts, across the loop's end too (step 13 to step 1 of the next loop).
    const std::vector<Cell> phrase = {{1 * ticksPerStep, 60, typedVelocity, typedLength},
                                      {5 * ticksPerStep, 64, typedVelocity, typedLength},
                                      {9 * ticksPerStep, 67, typedVelocity, typedLength},
                                      {13 * ticksPerStep, 71, typedVelocity, typedLength}};
    start();
    openRollPage();
    ASSERT_NO_FATAL_FAILURE(typePhrase(phrase));
    EXPECT_EQ(infoLine(lastFrame()), "GRID 1/16 SLOT 1 120BPM LEN 9 VEL 0 COUNT IN 1");

    const std::size_t startMark = capturedFrames();
    keys("space");
    const std::optional<std::size_t> firstOnset = waitForSound(startMark);
    ASSERT_TRUE(firstOnset.has_value()) << "START played nothing";
    // The transport starts at the head of a device buffer; the phrase's first note is a step in.
    ASSERT_GE(*firstOnset, startMark + framesPerStep);
    const std::size_t transportStart = (*firstOnset - framesPerStep) / bufferFrames * bufferFrames;
    EXPECT_LT(*firstOnset - framesPerStep - transportStart, onsetSlack)
        << "the first note is not a sixteenth after the head of a buffer";
    EXPECT_LT(transportStart - startMark, framesOf(reactionSeconds));

    // Two whole loops and most of a third.
    ASSERT_TRUE(waitForCapture(transportStart + 2 * barFrames + 14 * framesPerStep, 30000));
    const std::size_t stopMark = capturedFrames();
    keys("space");
    const std::size_t soundStops = stopMark + framesOf(reactionSeconds + releaseSeconds);
    // Past the release, a whole loop more: any note still played would be heard there.
    ASSERT_TRUE(waitForCapture(soundStops + barFrames + framesPerStep, 30000));
    ASSERT_EQ(quitWithMenu(), 0);
    const Capture c = capture();

    EXPECT_EQ(firstSound(c, 0, startMark), std::nullopt) << "the idle program is not exactly silent";
    int heard = 0;
    for (int loop = 0;; ++loop) {
        const std::size_t loopStart = transportStart + static_cast<std::size_t>(loop) * barFrames;
        if (loopStart >= stopMark) break;
        for (const Cell& note : phrase) {
            const std::size_t due = loopStart + static_cast<std::size_t>(note.tick) * framesPerTick;
            // Notes due before the stop key was even pressed must all have played.
            if (due >= stopMark) break;
            SCOPED_TRACE("loop " + std::to_string(loop) + ", tick " + std::to_string(note.tick));
            const std::optional<std::size_t> onset = firstSound(c, due - quietBefore, due + framesPerStep);
            ASSERT_TRUE(onset.has_value()) << "the note was not heard";
            EXPECT_GE(*onset, due) << "sound " << due - *onset << " frames early";
            EXPECT_LT(*onset, due + onsetSlack) << "sound " << *onset - due << " frames late";
            // The saw holds for 9 ticks and then releases; its period is the note's throughout.
            const double hz = pitchHz(c, *onset + bufferFrames, *onset + 8 * bufferFrames + 2048);
            EXPECT_NEAR(hz, noteHz(note.pitch), noteHz(note.pitch) * 0.01) << "pitch " << note.pitch;
            ++heard;
        }
    }
    EXPECT_GE(heard, 2 * static_cast<int>(phrase.size()));

    // START again: the notes release and nothing more plays.
    const std::optional<std::size_t> last = lastSound(c, stopMark, c.frames());
    ASSERT_TRUE(last.has_value());
    EXPECT_LT(*last, soundStops) << "sound went on " << (*last - stopMark) / 48 << " ms after START";
}

std::uint32_t field32(const std::string& header, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[at + k])) << (8 * k);
    return value;
}

TEST_F(Roll, AnExportedPatternHoldsItsNotesOnTheirTicksAtTheirPitches) {
    const std::vector<Cell> phrase = {{1 * ticksPerStep, 60, typedVelocity, typedLength},
                                      {5 * ticksPerStep, 64, typedVelocity, typedLength},
                                      {9 * ticksPerStep, 67, typedVelocity, typedLength},
                                      {13 * ticksPerStep, 71, typedVelocity, typedLength}};
    start();
    openRollPage();
    ASSERT_NO_FATAL_FAILURE(typePhrase(phrase));
    keys("w");
    ASSERT_TRUE(waitForScreen("the export saved", [&](const Frame& f) {
        return screen().status(f) == "SAVED Exports/Pattern-1-1.wav";
    }));
    ASSERT_EQ(quitWithMenu(), 0);

    std::string header;
    const Capture c = readWav(workDir() + "/Exports/Pattern-1-1.wav", header);
    // The pattern's one bar, then two seconds of tail.
    const std::size_t frames = barFrames + framesOf(2.0);
    ASSERT_EQ(c.frames(), frames);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(field32(header, 4), frames * 4 + 36);
    EXPECT_EQ(header.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(field32(header, 24), 48000u);
    EXPECT_EQ(header.substr(36, 4), "data");
    EXPECT_EQ(field32(header, 40), frames * 4);
    EXPECT_EQ(firstSound(c, 0, phrase.front().tick * framesPerTick), std::nullopt);
    for (const Cell& note : phrase) {
        SCOPED_TRACE("tick " + std::to_string(note.tick));
        const std::size_t due = static_cast<std::size_t>(note.tick) * framesPerTick;
        const std::optional<std::size_t> onset = firstSound(c, due - quietBefore, due + framesPerStep);
        ASSERT_TRUE(onset.has_value()) << "the note is not in the file";
        EXPECT_GE(*onset, due);
        EXPECT_LT(*onset, due + onsetSlack);
        const double hz = pitchHz(c, *onset + bufferFrames, *onset + 8 * bufferFrames + 2048);
        EXPECT_NEAR(hz, noteHz(note.pitch), noteHz(note.pitch) * 0.01) << "pitch " << note.pitch;
    }
    // The last note's release is over within the tail, and the file ends on silence.
    const std::optional<std::size_t> last = lastSound(c, 0, frames);
    ASSERT_TRUE(last.has_value());
    EXPECT_LT(*last, frames - framesOf(1.0));
}

// A note played on the keyboard during the recording, and where the capture saw it.
struct Played {
    int pitch;
    int velocity;
    int plannedStep;        // the sixteenth of the pattern around which it is sent
    std::size_t onMark = 0; // capture length when the note-on was written
    std::size_t onset = 0;  // its first sound
    std::size_t offMark = 0;
};

// The tick the master roll had played last when a change landed on the buffer starting at `frame`
// (ticks fall at start + k * 500; one due exactly at `frame` has not run yet).
int playheadAt(std::size_t frame, std::size_t start, int patternTicks) {
    const auto ticks = static_cast<long long>((frame - start + framesPerTick - 1) / framesPerTick);
    return static_cast<int>((ticks - 1) % patternTicks);
}

// The nearest grid line, halves rounded up, past the last one wrapping to the first.
int nearestStep(int tick, int patternTicks) {
    return (tick + ticksPerStep / 2) / ticksPerStep * ticksPerStep % patternTicks;
}

TEST_F(Roll, KeyboardNotesAfterTheCountInLandOnTheNearestGridLine) {
    MidiKeyboard keyboard(dir() + "/midi", "midiC1D0");
    ASSERT_TRUE(startWithKeyboard(keyboard));
    openRollPage();

    // Two bars, so that each note has died away before the next and every note is heard again in
    // the second loop. SELECT opens the menu; PATTERN BARS is its fourth row.
    keys(std::vector<std::string>{"s", "Down", "Down", "Down", "Right"});
    ASSERT_TRUE(waitForScreen("PATTERN BARS 2 in the menu",
                              [&](const Frame& f) { return menuShows(f, 3, "PATTERN BARS", "2"); }));
    keys("Escape");
    // A3 typed on the first step must wait for the count-in to end.
    constexpr int patternTicks = 2 * ticksPerBar;
    constexpr std::size_t patternFrames = 2 * barFrames;
    const Cell typed{0, 57, typedVelocity, typedLength};
    keys(std::vector<std::string>{"Down", "Down", "Down", "Return", "Up", "Up", "Up"});
    const int top = topPitchFor(startPitch);
    ASSERT_TRUE(waitForBars("A3 on the first step of two bars", top, barsOf({typed}, 0, top),
                            [&](const Frame& f) { return barLine(f) == "BAR 1/2"; }));

    const std::size_t recordMark = capturedFrames();
    keys("o");
    const std::optional<std::size_t> firstClick = waitForSound(recordMark);
    ASSERT_TRUE(firstClick.has_value()) << "X played no count-in";
    // A click starts at full level on the first frame of the buffer after the key.
    const std::size_t countIn = *firstClick;
    EXPECT_EQ(countIn % bufferFrames, 0u);
    EXPECT_LT(countIn - recordMark, framesOf(reactionSeconds));
    const std::size_t recordStart = countIn + barFrames;

    std::vector<Played> played = {{62, 90, 5}, {55, 127, 11}, {64, 64, 17}, {59, 110, 23}};
    for (Played& p : played) {
        SCOPED_TRACE("MIDI note " + std::to_string(p.pitch));
        ASSERT_TRUE(
            waitForCapture(recordStart + static_cast<std::size_t>(p.plannedStep) * framesPerStep, 30000));
        ASSERT_TRUE(waitForQuiet(quietBefore));
        p.onMark = capturedFrames();
        ASSERT_TRUE(keyboard.send(
            {0x90, static_cast<unsigned char>(p.pitch), static_cast<unsigned char>(p.velocity)}));
        const std::optional<std::size_t> onset = waitForSound(p.onMark);
        ASSERT_TRUE(onset.has_value());
        p.onset = *onset;
        // The replay looked for in the second loop is only where it is when the note lands in the first.
        ASSERT_LT(p.onset, recordStart + patternFrames - framesPerStep) << "the machine fell too far behind";
        p.offMark = capturedFrames();
        ASSERT_TRUE(keyboard.send({0x80, static_cast<unsigned char>(p.pitch), 0}));
    }
    // The second loop plays everything recorded in the first.
    ASSERT_TRUE(waitForCapture(recordStart + patternFrames + 28 * framesPerStep, 30000));
    keys("space");
    ASSERT_TRUE(waitForScreen("the transport stopped",
                              [&](const Frame& f) { return infoLine(f).ends_with("VEL 0 COUNT IN 1"); }));

    const Capture c = capture();
    // Four clicks a beat apart, and nothing else until the bar is over.
    EXPECT_EQ(firstSound(c, recordMark, countIn), std::nullopt);
    for (int k = 0; k < countInClicks; ++k) {
        SCOPED_TRACE("click " + std::to_string(k + 1));
        const std::size_t at = countIn + static_cast<std::size_t>(k) * beatFrames;
        const std::size_t next = k + 1 < countInClicks ? at + beatFrames : recordStart;
        EXPECT_EQ(firstSound(c, at, next), at);
        EXPECT_EQ(lastSound(c, at, next), at + clickFrames - 1);
        EXPECT_NEAR(peak(c, at, at + clickFrames), clickPeak, 2);
        // Whole half periods of 12 frames between the burst's edges: 2 kHz.
        const std::vector<std::size_t> runs = signRuns(c, at, at + clickFrames);
        EXPECT_GE(runs.size(), clickFrames / clickHalfPeriod - 2);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), clickHalfPeriod), static_cast<long>(runs.size()));
    }
    // The typed note plays on the first tick after the count-in, and again a loop later.
    for (std::size_t due : {recordStart, recordStart + patternFrames}) {
        const std::optional<std::size_t> onset = firstSound(c, due - quietBefore, due + framesPerStep);
        ASSERT_TRUE(onset.has_value());
        EXPECT_GE(*onset, due);
        EXPECT_LT(*onset, due + onsetSlack);
    }

    std::vector<Cell> expected = {typed};
    std::vector<std::set<int>> lengths;
    for (const Played& p : played) {
        SCOPED_TRACE("MIDI note " + std::to_string(p.pitch));
        ASSERT_LT(p.onset - p.onMark, framesOf(reactionSeconds));
        EXPECT_EQ(firstSound(c, p.onMark - quietBefore, p.onMark), std::nullopt);
        // The message landed on the buffer its sound starts in.
        const std::size_t landed = p.onset / bufferFrames * bufferFrames;
        EXPECT_LT(p.onset - landed, onsetSlack);
        const int step = nearestStep(playheadAt(landed, recordStart, patternTicks), patternTicks);
        const double hz = pitchHz(c, p.onset + bufferFrames, p.onset + 8 * bufferFrames + 2048);
        EXPECT_NEAR(hz, noteHz(p.pitch), noteHz(p.pitch) * 0.01);
        // The note-off lands on some buffer from its mark on; the length is the ticks from the
        // quantised start to the playhead then, a wrapped one meaning a release just ahead of it.
        std::set<int> possible;
        for (std::size_t off = p.offMark / bufferFrames * bufferFrames;
             off <= p.offMark + framesOf(reactionSeconds); off += bufferFrames) {
            const int elapsed =
                ((playheadAt(off, recordStart, patternTicks) - step) % patternTicks + patternTicks) %
                patternTicks;
            possible.insert(elapsed > patternTicks - ticksPerStep ? 1 : std::max(elapsed, 1));
        }
        expected.push_back({step, p.pitch, p.velocity, 0});
        lengths.push_back(possible);
        // Heard again in the second loop on its grid line's own frame.
        const std::size_t due = recordStart + patternFrames + static_cast<std::size_t>(step) * framesPerTick;
        const std::optional<std::size_t> again = firstSound(c, due - quietBefore, due + framesPerStep);
        ASSERT_TRUE(again.has_value()) << "the recorded note did not play in the next loop";
        EXPECT_GE(*again, due);
        EXPECT_LT(*again, due + onsetSlack);
    }

    // On the page: each recorded note under the cursor shows its velocity and a length that its
    // note-off allows; its bar starts on its grid line, as long as that length.
    Cursor cursor;
    for (std::size_t i = 1; i < expected.size(); ++i) {
        Cell& cell = expected[i];
        SCOPED_TRACE("MIDI note " + std::to_string(cell.pitch));
        std::vector<std::string> presses;
        cursor.moveTo(cell.tick / ticksPerStep, cell.pitch, presses);
        keys(presses);
        const std::string bar = "BAR " + std::to_string(cell.tick / ticksPerBar + 1) + "/2";
        std::optional<std::pair<int, int>> shown;
        ASSERT_TRUE(
            waitForScreen("the cursor on MIDI note " + std::to_string(cell.pitch), [&](const Frame& f) {
                shown = lengthAndVelocity(infoLine(f));
                return shown && shown->second == cell.velocity && barLine(f) == bar;
            }));
        EXPECT_TRUE(lengths[i - 1].contains(shown->first)) << "length " << shown->first;
        cell.length = shown->first;
    }
    for (int view = 0; view < 2; ++view) {
        std::vector<std::string> presses;
        cursor.moveTo(view * ticksPerBar / ticksPerStep, startPitch, presses);
        keys(presses);
        const std::string bar = "BAR " + std::to_string(view + 1) + "/2";
        EXPECT_TRUE(waitForBars("the notes of bar " + std::to_string(view + 1), top,
                                barsOf(expected, view * ticksPerBar, top),
                                [&](const Frame& f) { return barLine(f) == bar; }));
    }
    EXPECT_EQ(quitWithMenu(), 0);
}

std::vector<Cell> savedCells(const std::string& path) {
    PianoRoll pattern;
    if (!readPattern(pattern, path)) {
        ADD_FAILURE() << path << " does not read as a pattern";
        return {};
    }
    EXPECT_EQ(pattern.bars(), 1) << path;
    EXPECT_EQ(pattern.bpm, 120) << path;
    return cellsOf(pattern);
}

TEST_F(Roll, PatternSavedUnderATypedNameComesBackAfterARestart) {
    // One note is made a grid step longer in LENGTH mode, so that the length is kept too.
    const std::pair longer(typedLength + ticksPerStep, typedVelocity);
    std::vector<Cell> riff = {{0, 60, typedVelocity, typedLength},
                              {4 * ticksPerStep, 63, typedVelocity, longer.first},
                              {6 * ticksPerStep, 57, typedVelocity, typedLength},
                              {11 * ticksPerStep, 65, typedVelocity, typedLength}};
    std::sort(riff.begin(), riff.end());
    const int top = topPitchFor(startPitch);
    const std::vector<Bar> riffBars = barsOf(riff, 0, top);

    start();
    openRollPage();
    std::vector<std::string> presses;
    Cursor cursor;
    for (const Cell& note : riff) {
        cursor.moveTo(note.tick / ticksPerStep, note.pitch, presses);
        presses.push_back("Return");
    }
    cursor.moveTo(4, 63, presses);
    keys(presses);
    // B steps through the twelve edit modes: GRID, MOVE, LENGTH, ... and back to GRID.
    keys(std::vector<std::string>{"Escape", "Escape", "Right"});
    ASSERT_TRUE(waitForScreen("D#4 lengthened in LENGTH mode", [&](const Frame& f) {
        return infoLine(f).starts_with("LENGTH 1/16") && lengthAndVelocity(infoLine(f)) == longer;
    }));
    keys("Escape", 10);
    presses.clear();
    cursor.moveTo(0, startPitch, presses);
    keys(presses);
    ASSERT_TRUE(waitForBars("the riff on the grid", top, riffBars,
                            [&](const Frame& f) { return infoLine(f).starts_with("GRID 1/16"); }));

    // SELECT opens the menu; SAVE AS is its second row.
    keys(std::vector<std::string>{"s", "Down", "Return"});
    const auto showsKeyboard = [&](const std::string& draft) {
        return waitForScreen("the name keyboard showing \"" + draft + "\"", [&](const Frame& f) {
            return screen().text(f, 104, 148, 12, 2) == "SAVE PATTERN" &&
                   screen().text(f, 104, 214, static_cast<int>(draft.size()) + 1, 2) == draft + "_";
        });
    };
    ASSERT_TRUE(showsKeyboard(""));
    EXPECT_EQ(screen().status(lastFrame()), "TYPE A NAME");
    keys(nameKeyPresses("RIFF"));
    ASSERT_TRUE(showsKeyboard("RIFF"));
    keys("s");
    ASSERT_TRUE(waitForScreen("SAVED RIFF, back in the menu", [&](const Frame& f) {
        return screen().status(f) == "SAVED RIFF" && screen().text(f, 52, 140, 15, 2) == "PIANO ROLL MENU";
    }));
    EXPECT_EQ(savedCells(workDir() + "/Patterns/RIFF.zanto"), riff);

    // The same name again, saved with START: the first file is kept, the save takes a number.
    keys("Return");
    ASSERT_TRUE(showsKeyboard(""));
    keys(nameKeyPresses("RIFF"));
    ASSERT_TRUE(showsKeyboard("RIFF"));
    keys("space");
    ASSERT_TRUE(
        waitForScreen("SAVED RIFF-2", [&](const Frame& f) { return screen().status(f) == "SAVED RIFF-2"; }));
    // Up from the first row wraps to the last, BACK TO GRID.
    keys(std::vector<std::string>{"Up", "Up", "Return"});
    ASSERT_TRUE(waitForBars("the grid titled RIFF-2", top, riffBars,
                            [&](const Frame& f) { return titleLine(f) == "SYNTH 1  RIFF-2"; }));
    ASSERT_EQ(quitWithMenu(), 0);

    for (const char* file : {"Patterns/RIFF.zanto", "Patterns/RIFF-2.zanto", "pattern.zanto"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(savedCells(workDir() + "/" + file), riff);
    }
    EXPECT_EQ(readTextFile(workDir() + "/pattern.zanto.name"), "RIFF-2\n");

    start();
    openRollPage("SYNTH 1  RIFF-2");
    EXPECT_TRUE(waitForBars("the riff after the restart", top, riffBars));
    presses.clear();
    cursor = Cursor{};
    cursor.moveTo(4, 63, presses);
    keys(presses);
    EXPECT_TRUE(waitForScreen("D#4 still 21 ticks long",
                              [&](const Frame& f) { return lengthAndVelocity(infoLine(f)) == longer; }));
    EXPECT_EQ(quitWithMenu(), 0);
}

} // namespace
} // namespace e2e
