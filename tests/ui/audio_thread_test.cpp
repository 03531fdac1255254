// The main thread beside a running audio thread: the callback renders on a thread of its own, as
// the output routes run it, while presses go through the dispatch rules and every page draws.
// Each passes in the normal build; in the ThreadSanitizer build a value the callback writes and
// the main thread touches outside the audio lock is reported, and the test fails.
#include "editor_fixture.h"

#include "sequencer/grain_live.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/audio_output.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/offscreen_frame.h"
#include "ui/roll_page.h"
#include "ui/screen.h"
#include "ui/xy_editor.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The callback on a second thread, taking the audio lock around each call as the Bluetooth
// worker does: with no SDL device open, lockPlayback() is that worker's lock.
class AudioThread {
  public:
    AudioThread() {
        bluetoothOutput = true;
        thread_ = std::thread([this] {
            std::vector<std::int16_t> block(512 * 2);
            while (!stop_.load()) {
                {
                    const std::lock_guard<std::recursive_mutex> hold(bluetoothLock);
                    if (!bluetoothPaused.load())
                        audio(nullptr, reinterpret_cast<unsigned char*>(block.data()),
                              static_cast<int>(block.size() * 2));
                }
                std::this_thread::yield();
            }
        });
    }
    ~AudioThread() {
        stop_.store(true);
        thread_.join();
        bluetoothOutput = false;
    }
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // Waits until the callback has finished `calls` more calls. The count is a relaxed atomic,
    // so waiting on it orders nothing between the threads.
    static void waitCalls(int calls) {
        const std::uint64_t target = callbacks.load(std::memory_order_relaxed) + static_cast<std::uint64_t>(calls);
        while (callbacks.load(std::memory_order_relaxed) < target) std::this_thread::yield();
    }

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class AudioThreadTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        ASSERT_TRUE(makeDemoBank());
        // Track 0 plays a granular sound, so its generator walks and writes its history.
        patch.osc[0].source = vora::OscSource::Granular;
        for (vora::Synth* engine : {synth.get(), extraSynths[0].get(), extraSynths[1].get()})
            engine->setGranularBank(bank.get());
        synth->setPreset(patch);
        // A note every sixteenth on each track, a song longer than any test plays, the pad blending.
        for (int track = 0; track < 3; ++track) {
            PianoRoll& roll = trackPattern(track);
            for (int tick = 0; tick < roll.ticks(); tick += 12)
                roll.notes[static_cast<std::size_t>(tick)][48 + 5 * track] = {100, 6};
        }
        pianoRoll.bpm = 240;
        song.bars = 64;
        trackMixer.xyEnabled = true;
        grainGenerators[0].enabled = 1;
        grainGenerators[0].division = 0;
    }
    void TearDown() override {
        lockPlayback();
        if (pianoRoll.playing()) toggleSharedTransportLocked();
        unlockPlayback();
        pianoRoll = PianoRoll{};
        extraRolls = {};
        song = SongArrangement{};
        trackMixer = SongMixer{};
        songPlayback = SongPlayback{};
        xyGains = {1, 1, 1, 1};
        grainGenerators = {};
        grainPreview = GrainPreview{};
        EditorFixture::TearDown();
    }
    // START on the SONG page: the song and the transport run.
    static void startSong() {
        page = songPage;
        press(startAction);
        AudioThread::waitCalls(2);
    }
};

TEST_F(AudioThreadTest, PressesThatAskWhetherTheSongPlaysAreSafeWhileItPlays) {
    struct Press {
        int page;
        int action;
        const char* status; // what the press says while the song plays
    };
    const std::vector<Press> presses = {
        {songPage, exportAction, "STOP PLAYBACK TO EXPORT SONG"},
        {songPage, aAction, "STOP TO EDIT SONG CELLS"},
        {mixPage, l2Action, "XY RECORDING - MOVE RIGHT STICK"},
        {mixPage, l2Action, "XY RECORDING STOPPED"},
        {mixPage, r2Action, "STOP SONG TO CLEAR XY MOTION"},
        {generatorPage, yAction, "STOP TRANSPORT TO PREVIEW GRAIN LOOP"},
        {generatorPage, xAction, "STOP TRANSPORT TO COPY GRAIN NOTES"},
    };
    AudioThread audioThread;
    startSong();
    ASSERT_TRUE(masterPlaying());
    for (int round = 0; round < 6; ++round) {
        for (const Press& p : presses) {
            SCOPED_TRACE(std::string(pages[static_cast<std::size_t>(p.page)]) + " " + std::to_string(p.action));
            page = p.page;
            press(p.action);
            EXPECT_EQ(status, p.status);
            AudioThread::waitCalls(1);
        }
        // Recording and the menu's record row read the song's material before the transport
        // restarts; a running song keeps what it has.
        prepareSong();
        AudioThread::waitCalls(1);
    }
    EXPECT_TRUE(masterPlaying());
}

TEST_F(AudioThreadTest, EveryPageDrawsWhileTheSongPlaysAndThePadRecords) {
    OffscreenFrame frame(fontPath());
    ASSERT_EQ(frame.error(), "");
    AudioThread audioThread;
    startSong();
    page = mixPage;
    press(l2Action);
    ASSERT_EQ(status, "XY RECORDING - MOVE RIGHT STICK");
    for (int round = 0; round < 2; ++round) {
        for (int shown = 0; shown < pageCount; ++shown) {
            page = shown;
            draw();
            AudioThread::waitCalls(1);
        }
        // The pages' covers: the XY editor over the SONG page, the menu over the ROLL page.
        page = songPage;
        openXYEditor(0);
        draw();
        xyEditor = false;
        page = rollPage;
        rollMenu = true;
        draw();
        rollMenu = false;
        AudioThread::waitCalls(1);
    }
    lockPlayback();
    const bool recorded = trackMixer.xyMotion.size() > 1;
    unlockPlayback();
    EXPECT_TRUE(recorded);
}

TEST_F(AudioThreadTest, TheGrainLoopPreviewStartsStopsAndDrawsWhileTheAudioThreadPlaysIt) {
    OffscreenFrame frame(fontPath());
    ASSERT_EQ(frame.error(), "");
    for (int step = 0; step < 8; ++step) grainGenerators[0].remember(60 + step, 100);
    grainGenerators[0].enabled = 0;
    AudioThread audioThread;
    page = generatorPage;
    for (int round = 0; round < 4; ++round) {
        press(yAction);
        EXPECT_EQ(status, "GRAIN LOOP PREVIEW - Y STOP / X COPY");
        for (int k = 0; k < 3; ++k) {
            draw();
            AudioThread::waitCalls(1);
        }
        press(yAction);
        EXPECT_EQ(status, "GRAIN LOOP STOPPED");
    }
}

} // namespace
