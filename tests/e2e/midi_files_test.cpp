// MIDI files played from outside: the pattern browser opened on the ROLL page shows the factory
// genres, a file of the player's own MIDI folder loads and plays at the tempo it was written at,
// the pattern exported again opens in a third-party MIDI library with the same notes, and a
// factory file loads at its own tempo and plays.
//
// The player's file: one bar at 100 BPM of four short notes a beat apart. A tick is
// 48000 * 60 / (100 * 48) = 600 frames, a beat 28,800; each note (12 ticks, then the default
// sound's 0.35 s release) has died away long before the next begins, so every onset stands alone.
#include "e2e/program_test.h"
#include "e2e/screens.h"
#include "files/roll_midi.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

constexpr int fileBpm = 100;
constexpr std::size_t framesPerTick = 600;
constexpr int beatTicks = 48;
constexpr int noteTicks = 12;
constexpr std::size_t onsetSlack = 32;    // the amplifier opens from nothing over a few frames
constexpr std::size_t bufferFrames = 512; // the transport starts at the head of a device buffer
constexpr const char* python = "/usr/bin/python3";

struct Note {
    int tick;
    int pitch;
};
const std::vector<Note> phrase = {{0, 60}, {48, 64}, {96, 67}, {144, 72}};

double noteHz(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

class MidiFiles : public ProgramTest {
  protected:
    void writePhrase(const std::string& path) {
        PianoRoll roll;
        roll.bpm = fileBpm;
        for (const Note& note : phrase)
            roll.notes[static_cast<std::size_t>(note.tick)][static_cast<std::size_t>(note.pitch)] = {
                100, noteTicks};
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(rollMidi::write(path, roll, 1));
    }

    std::string header(const Frame& f) const { return screen().text(f, 32, 132, 40); }

    std::optional<std::size_t> firstSoundAfter(std::size_t from) {
        for (int tries = 0; tries < 500 && running(); ++tries) {
            const Capture c = capture();
            if (auto found = firstSound(c, from, c.frames())) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
};

TEST_F(MidiFiles, ABrowsedFilePlaysAtItsTempoAndExportsForOtherSequencers) {
    writePhrase(workDir() + "/MIDI/Pulse.mid");
    start();
    ASSERT_TRUE(waitForScreen("TRACK page", [&](const Frame& f) { return showsTrackPage(screen(), f, 1); }));
    keys("q", 2);
    ASSERT_TRUE(
        waitForScreen("the ROLL page", [&](const Frame& f) { return screen().currentTab(f) == "ROLL"; }));

    // The recall key opens the browser on the first factory genre, which the run command installed.
    keys("F1");
    ASSERT_TRUE(waitForScreen("the Club group with its files", [&](const Frame& f) {
        return header(f) == "<  Club  >" && !screen().text(f, 52, 161, 30, 2).empty() &&
               screen().text(f, 52, 161, 30, 2) != "NO PATTERNS FOUND";
    }));
    keys("Left");
    ASSERT_TRUE(waitForScreen("MY MIDI with the player's file", [&](const Frame& f) {
        return header(f) == "<  MY MIDI  >" && screen().text(f, 52, 161, 9, 2) == "Pulse.mid";
    }));
    keys("Return");
    ASSERT_TRUE(
        waitForScreen("LOADED Pulse", [&](const Frame& f) { return screen().status(f) == "LOADED Pulse"; }));

    const std::size_t startMark = capturedFrames();
    keys("space");
    const std::optional<std::size_t> first = firstSoundAfter(startMark);
    ASSERT_TRUE(first.has_value()) << "START played nothing";
    const std::size_t barStart = *first / bufferFrames * bufferFrames;
    ASSERT_TRUE(waitForCapture(barStart + 192 * framesPerTick + 2000, 30000));
    keys("space");

    // The menu's EXPORT MIDI row (the ninth) writes the pattern for other programs.
    keys(std::vector<std::string>{"s", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
                                  "Return"});
    ASSERT_TRUE(waitForScreen("the export saved", [&](const Frame& f) {
        return screen().status(f) == "SAVED Exports/Pattern-1-1.mid";
    }));
    // A factory file: the first of the Club genre loads with its own tempo and plays.
    std::vector<std::string> club;
    for (const auto& entry : std::filesystem::directory_iterator(workDir() + "/MIDI/Factory/Club"))
        club.push_back(entry.path().filename().string());
    ASSERT_FALSE(club.empty());
    std::sort(club.begin(), club.end());
    PianoRoll factory;
    int dropped = 0;
    ASSERT_TRUE(rollMidi::read(workDir() + "/MIDI/Factory/Club/" + club.front(), factory, dropped));
    EXPECT_EQ(dropped, 0);
    const std::string stem = club.front().substr(0, club.front().rfind('.'));
    keys(std::vector<std::string>{"Escape", "F1", "Right", "Return"});
    ASSERT_TRUE(
        waitForScreen("LOADED " + stem + " at " + std::to_string(factory.bpm) + " BPM", [&](const Frame& f) {
            return screen().status(f) == "LOADED " + stem &&
                   screen().text(f, 32, 154, 70).find(std::to_string(factory.bpm) + "BPM") !=
                       std::string::npos;
        }));
    const std::size_t factoryMark = capturedFrames();
    keys("space");
    const std::optional<std::size_t> factoryStart = firstSoundAfter(factoryMark);
    ASSERT_TRUE(factoryStart.has_value()) << "the factory pattern played nothing";
    ASSERT_TRUE(waitForCapture(*factoryStart + framesOf(2.0), 30000));
    keys("space");
    ASSERT_EQ(quitWithMenu(), 0);

    const Capture c = capture();
    EXPECT_GT(peak(c, *factoryStart, *factoryStart + framesOf(2.0)), 1000)
        << "the factory pattern is inaudible";
    EXPECT_LE(peak(c, *factoryStart, *factoryStart + framesOf(2.0)), captureRail);
    for (const Note& note : phrase) {
        SCOPED_TRACE(note.tick);
        const std::size_t due = barStart + static_cast<std::size_t>(note.tick) * framesPerTick;
        // Silence just before each note, then sound within a few frames of its tick.
        if (note.tick > 0) { EXPECT_EQ(firstSound(c, due - 2000, due), std::nullopt) << "a note came early"; }
        const std::optional<std::size_t> onset = firstSound(c, due, due + 4000);
        ASSERT_TRUE(onset.has_value());
        EXPECT_LT(*onset - due, onsetSlack) << "the tempo is not the file's " << fileBpm << " BPM";
        const double hz = pitchHz(c, due + 400, due + 4800);
        EXPECT_NEAR(hz, noteHz(note.pitch), noteHz(note.pitch) * 0.02);
    }

    // A third-party reader finds the same tempo and notes in the exported file.
    ProcessOptions reader;
    reader.args = {
        "-c",
        "import mido, sys\n"
        "f = mido.MidiFile(sys.argv[1])\n"
        "t = 0\n"
        "for m in mido.merge_tracks(f.tracks):\n"
        "    t += m.time\n"
        "    if m.type == 'set_tempo': print('tempo', t, m.tempo)\n"
        "    if m.type == 'note_on' and m.velocity > 0: print('on', t, m.note, m.velocity)\n"
        "    if m.type == 'note_off' or (m.type == 'note_on' and m.velocity == 0): print('off', t, m.note)\n"
        "print('ticks', f.ticks_per_beat)\n",
        workDir() + "/Exports/Pattern-1-1.mid"};
    const ProcessResult read = runProcess(python, reader);
    if (read.status != 0 && read.err.find("No module named") != std::string::npos)
        GTEST_SKIP() << "python3-mido is not installed";
    ASSERT_EQ(read.status, 0) << read.err;
    std::ostringstream expected;
    expected << "tempo 0 600000\n";
    for (const Note& note : phrase)
        expected << "on " << note.tick << " " << note.pitch << " 100\n"
                 << "off " << note.tick + noteTicks << " " << note.pitch << "\n";
    expected << "ticks " << beatTicks << "\n";
    EXPECT_EQ(read.out, expected.str());
}

} // namespace
} // namespace e2e
