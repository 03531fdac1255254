// Every save of the program, run with a fault at each step of the file layer in turn (each open,
// write, flush, close and rename of every file it writes) and on a card that fills up after a
// given number of bytes. A save that fails must say so and leave the working folder exactly as it
// was: the earlier file (or project) byte for byte, and no temporary or claimed name left behind.
#include "files/midi_export.h"
#include "files/noise_recording.h"
#include "files/project.h"
#include "files/wav_export.h"
#include "library/patch_slots.h"
#include "library/sound_browser.h"
#include "sequencer/drums.h"
#include "sequencer/pattern_file.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/session_patterns.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "shell/tracks.h"
#include "support/engine_fixture.h"
#include "ui/buttons.h"
#include "ui/input.h"
#include "ui/roll_page.h"

#include <vora/factory_bank.h>
#include <vora/file_io.h>
#include <vora/preset_file.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every file and folder below the working folder: path to bytes ("/" for a folder).
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot() {
    Snapshot files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
        const std::string path = entry.path().lexically_normal().string();
        if (entry.is_directory()) {
            files[path] = "/";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            files[path] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return files;
}

void restore(const Snapshot& files) {
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    for (const auto& [path, bytes] : files) {
        if (bytes == "/") {
            fs::create_directories(path);
        } else {
            fs::create_directories(fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path());
            std::ofstream(path, std::ios::binary) << bytes;
        }
    }
}

// What a differing snapshot holds that the other does not, for a failure message.
std::string difference(const Snapshot& before, const Snapshot& after) {
    std::string said;
    for (const auto& [path, bytes] : after) {
        const auto was = before.find(path);
        if (was == before.end())
            said += " new " + path;
        else if (was->second != bytes)
            said += " changed " + path;
    }
    for (const auto& [path, bytes] : before)
        if (!after.count(path)) said += " lost " + path;
    return said;
}

void note(PianoRoll& roll, int tick, int pitch) {
    roll.notes[static_cast<std::size_t>(tick)][static_cast<std::size_t>(pitch)] = {100, 12};
}

// One save of the program: `first` makes the earlier save and then changes what the next save
// would write; `save` is that next save, true when it says it succeeded.
struct Save {
    const char* name;
    std::function<void()> first;
    std::function<bool()> save;
};

class SaveFaults : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        pianoRoll = PianoRoll{};
        extraRolls = {};
        drums = DrumPattern{};
        drumSlot = 0;
        patternSlot = 0;
        presetSlot = 0;
        currentPatternName = "UNTITLED";
        selectedSynthTrack = 0;
        projectSlot = 0;
        patch = vora::qel::factoryPreset(3);
        extraPatches = {vora::qel::factoryPreset(57), vora::qel::factoryPreset(64)};
        fs::create_directories("Samples");
    }
    void TearDown() override {
        page = trackPage;
        rollEdit = RollEdit::Grid;
        EngineTest::TearDown();
    }

    // Runs `save` once without faults to count the steps, then once for each step failing and
    // for a card filling up at a few sizes, each time from the state `first` left.
    static void expectNothingLostOnAnyFault(const Save& s) {
        SCOPED_TRACE(s.name);
        s.first();
        const Snapshot before = snapshot();

        static int calls;
        static int failAt;
        calls = 0;
        failAt = -1;
        vora::setFileFault([](vora::FileStep, const std::string&) { return calls++ == failAt; });
        vora::setFreeSpace(1LL << 40);
        ASSERT_TRUE(s.save()) << "the save fails without a fault";
        const long long written = (1LL << 40) - vora::setFreeSpace(-1);
        const Snapshot saved = snapshot();
        ASSERT_FALSE(saved == before) << "the save changed nothing";
        const int steps = calls;

        for (failAt = 0; failAt < steps; ++failAt) {
            SCOPED_TRACE("fault at step " + std::to_string(failAt) + " of " + std::to_string(steps));
            restore(before);
            calls = 0;
            const bool ok = s.save();
            const Snapshot after = snapshot();
            // A step the save may do without (a display name) lets it go on; then it must have
            // saved all the same.
            if (ok)
                EXPECT_TRUE(after == saved) << difference(saved, after);
            else
                EXPECT_TRUE(after == before) << difference(before, after);
        }
        vora::setFileFault(nullptr);

        for (const long long room : {0LL, 1LL, written / 2, written - 1}) {
            SCOPED_TRACE("a card with room for " + std::to_string(room) + " of " + std::to_string(written) +
                         " bytes");
            restore(before);
            vora::setFreeSpace(room);
            const bool ok = s.save();
            vora::setFreeSpace(-1);
            EXPECT_FALSE(ok);
            const Snapshot after = snapshot();
            EXPECT_TRUE(after == before) << difference(before, after);
        }
    }
};

bool press(int onPage, int action) {
    page = onPage;
    status.clear();
    dispatchAction(action, true);
    dispatchAction(action, false);
    return true;
}

TEST_F(SaveFaults, NoSaveLosesWhatWasThereBefore) {
    const std::vector<Save> saves = {
        {"settings",
         [] {
             audioPreference = 0;
             midiInputChannel = 0;
             saveSettings();
             audioPreference = 2;
             midiInputChannel = 5;
         },
         [] { return saveSettings(); }},
        {"a sound in a user slot, with its name",
         [] {
             press(0, selectAction);
             patch = vora::qel::factoryPreset(20);
             trackSoundNames[0] = "BRIGHT";
         },
         [] { return press(0, selectAction) && status == "PRESET SAVED"; }},
        {"an engine preset file",
         [] {
             std::string error;
             vora::savePreset("engine.zanto", vora::qel::factoryPreset(1), error);
         },
         [] {
             std::string error;
             return vora::savePreset("engine.zanto", vora::qel::factoryPreset(2), error);
         }},
        {"a song pattern slot, with its name",
         [] {
             rollEdit = RollEdit::Slot;
             note(pianoRoll, 0, 60);
             press(rollPage, selectAction);
             note(pianoRoll, 24, 64);
             currentPatternName = "SECOND";
         },
         [] { return press(rollPage, selectAction) && status == "SONG PATTERN SLOT SAVED"; }},
        {"a pattern saved under a new name",
         [] {
             note(pianoRoll, 0, 60);
             writeClaimedPattern(pianoRoll, claimPatternName("RIFF").name);
         },
         [] {
             // The name is taken, so this save claims RIFF-2.
             const PatternNameClaim claim = claimPatternName("RIFF");
             return claim.result == NameClaim::Claimed && writeClaimedPattern(pianoRoll, claim.name);
         }},
        {"the session's three patterns and their name",
         [] {
             note(pianoRoll, 0, 60);
             writeSessionPatterns();
             note(extraRolls[1], 12, 48);
             currentPatternName = "LATER";
         },
         [] { return writeSessionPatterns(); }},
        {"a drum slot, with its name",
         [] {
             drums = factoryDrums(0);
             press(drumPage, selectAction);
             drums = factoryDrums(3);
         },
         [] { return press(drumPage, selectAction) && status == "DRUM PATTERN SAVED"; }},
        {"a project",
         [] {
             note(pianoRoll, 0, 60);
             saveProject("FIRST");
             note(pianoRoll, 48, 67);
         },
         [] { return saveProject("SECOND"); }},
        {"a MIDI export",
         [] {
             note(pianoRoll, 0, 60);
             exportMidiPattern(0);
         },
         [] {
             exportMidiPattern(0);
             return status.rfind("SAVED", 0) == 0 || status.rfind("EXPORTED", 0) == 0;
         }},
        {"a WAV export",
         [] {
             note(pianoRoll, 0, 60);
             pianoRoll.bpm = 240;
             exportBars = 1;
         },
         [] {
             exportRoll(false, 0);
             return status.rfind("SAVED", 0) == 0;
         }},
        {"a microphone take",
         [] {},
         [] {
             std::vector<float> take(4800);
             for (std::size_t i = 0; i < take.size(); ++i) take[i] = (i % 48) < 24 ? 0.5f : -0.5f;
             return !writeNoiseRecording(take.data(), static_cast<unsigned>(take.size()), 48000).empty();
         }},
    };
    for (const Save& s : saves) {
        restore({});
        // The folders the run command makes: a failed export may leave them, as they were there.
        for (const char* folder : {"Samples", "Exports", "Patterns"}) fs::create_directories(folder);
        expectNothingLostOnAnyFault(s);
    }
}

} // namespace
