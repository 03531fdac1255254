// The output routes: the SDL device on SDL's dummy and disk drivers, the Bluetooth route through the
// real libasound (its "null" PCM stands in for the headphones) and through a scripted stand-in
// library that plays underruns and errors, the stall watch and the start-up rule of status 75.
#include "shell/app.h"
#include "shell/audio_output.h"
#include "shell/audio_stats.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int16_t markLeft = 1234;
constexpr std::int16_t markRight = -1234;

// Stands in for the audio callback: counts its calls and fills the block with a recognisable frame.
std::atomic<int> renderCalls{0};

void markRender(void*, unsigned char* stream, int length) {
    ++renderCalls;
    for (int i = 0; i + 4 <= length; i += 4) {
        std::memcpy(stream + i, &markLeft, 2);
        std::memcpy(stream + i + 2, &markRight, 2);
    }
}

// Polls until `done` holds; the bound only keeps a broken build from hanging the suite.
bool waitUntil(const std::function<bool()>& done, int limitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Sets or removes environment variables for one test and puts every one back afterwards.
class ScopedEnvironment {
  public:
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every route test starts with no route open and the output variables unset, and closes what it opened.
class RouteFixture {
  protected:
    void resetRoute() {
        for (const char* name :
             {"ZANTO_AUDIO_OUTPUT", "ZANTO_BLUETOOTH_PCM", "ZANTO_BLUETOOTH_ADDRESS", "ZANTO_BUFFER"})
            env_.set(name, nullptr);
        renderCalls = 0;
        bluetoothPaused = false;
        bluetoothBlocks = 0;
    }
    ScopedEnvironment env_;
};

class BluetoothTest : public ::testing::Test, protected RouteFixture {
  protected:
    void SetUp() override { resetRoute(); }
    void TearDown() override { closeAudioOutput(); }
};

class AudioOutputSdlTest : public SdlTest, protected RouteFixture {
  protected:
    void SetUp() override {
        SdlTest::SetUp();
        resetRoute();
    }
    void TearDown() override {
        closeAudioOutput();
        SdlTest::TearDown();
    }
    // Switches SDL's audio to another driver (the fixture starts on "dummy").
    void useAudioDriver(const char* name) {
        SDL_AudioQuit();
        ASSERT_EQ(SDL_AudioInit(name), 0) << SDL_GetError();
    }
};

// ---------------------------------------------------------------------------------------------
// Choices made from the environment.

TEST(AudioOutputEnvironment, OnlyTheExactWordsChooseARoute) {
    struct Case {
        const char* output;
        bool bluetooth;
        bool internal;
    };
    const Case cases[] = {
        {nullptr, false, true},      {"bluetooth", true, false},   {"Bluetooth", false, false},
        {"BLUETOOTH", false, false}, {"bluetooth ", false, false}, {"internal", false, true},
        {"Internal", false, false},  {"auto", false, false},       {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output ? c.output : "(unset)");
        EXPECT_EQ(bluetoothRequested(c.output), c.bluetooth);
        EXPECT_EQ(internalCodecPreferred(c.output), c.internal);
    }
}

TEST(AudioOutputEnvironment, BufferTakesOnlyWholeDecimalNumbersOfTheThreeSizes) {
    struct Case {
        const char* text;
        int frames;
    };
    const Case cases[] = {
        {nullptr, 512},
        {"512", 512},
        {"1024", 1024},
        {"2048", 2048},
        {"01024", 1024},
        {"4096", 512},
        {"256", 512},
        {"0", 512},
        {"-1024", 512},
        {"+1024", 512},
        {"", 512},
        {" 1024", 512},
        {"1024 ", 512},
        {"1024abc", 512},
        {"garbage", 512},
        {"1e3", 512},
        {"99999999999999999999", 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_EQ(playbackBufferFrames(c.text), c.frames);
    }
}

TEST(AudioOutputEnvironment, OverrideRestoresThePreviousValueOrRemovesTheVariable) {
    ScopedEnvironment env;
    env.set("AUDIODEV", nullptr);
    {
        EnvironmentOverride codec("AUDIODEV", "plughw:CARD=audiocodec,DEV=0");
        EXPECT_STREQ(std::getenv("AUDIODEV"), "plughw:CARD=audiocodec,DEV=0");
    }
    EXPECT_EQ(std::getenv("AUDIODEV"), nullptr);
    env.set("AUDIODEV", "hw:1,0");
    {
        EnvironmentOverride codec("AUDIODEV", "plughw:CARD=audiocodec,DEV=0");
        EXPECT_STREQ(std::getenv("AUDIODEV"), "plughw:CARD=audiocodec,DEV=0");
    }
    EXPECT_STREQ(std::getenv("AUDIODEV"), "hw:1,0");
}

// ---------------------------------------------------------------------------------------------
// The SDL route.

TEST_F(AudioOutputSdlTest, OpensTheDeviceReportsTheRouteAndPlays) {
    struct Case {
        const char* output;
        const char* buffer;
        const char* line;
    };
    const Case cases[] = {
        // Only the ALSA driver can be pointed at the codec: on any other the system routes.
        {nullptr, nullptr, "AUDIO dummy 48000 Hz 512 frames (system route)\n"},
        {"internal", "2048", "AUDIO dummy 48000 Hz 2048 frames (system route)\n"},
        {"auto", "1024", "AUDIO dummy 48000 Hz 1024 frames (system route)\n"},
        {nullptr, "4096", "AUDIO dummy 48000 Hz 512 frames (system route)\n"},
        // Another spelling of "bluetooth" is just an unknown word: SDL chooses, no Bluetooth.
        {"Bluetooth", nullptr, "AUDIO dummy 48000 Hz 512 frames (system route)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output ? c.output : "(unset)") + " / " +
                     (c.buffer ? c.buffer : "(unset)"));
        env_.set("ZANTO_AUDIO_OUTPUT", c.output);
        env_.set("ZANTO_BUFFER", c.buffer);
        renderCalls = 0;
        testing::internal::CaptureStderr();
        const bool opened = openAudio(markRender);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(opened);
        EXPECT_NE(device, 0u);
        EXPECT_FALSE(bluetoothOutput);
        EXPECT_EQ(err, c.line);
        // Unpaused: the device calls the renderer.
        EXPECT_TRUE(waitUntil([] { return renderCalls > 0; }));
        closeAudioOutput();
        EXPECT_EQ(device, 0u);
    }
}

TEST_F(AudioOutputSdlTest, TheDiskDriverReceivesTheRenderedFrames) {
    env_.set("SDL_DISKAUDIOFILE", (dir() + "/played.raw").c_str());
    env_.set("SDL_DISKAUDIODELAY", "1");
    useAudioDriver("disk");
    ASSERT_TRUE(openAudio(markRender));
    ASSERT_TRUE(waitUntil([] { return renderCalls > 2; }));
    closeAudioOutput();
    // SDL plays silence until the device is unpaused; from then on every frame is the renderer's.
    const std::string played = readTextFile("played.raw");
    const std::size_t frames = played.size() / 4;
    std::size_t first = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        std::int16_t left = 0, right = 0;
        std::memcpy(&left, played.data() + 4 * i, 2);
        std::memcpy(&right, played.data() + 4 * i + 2, 2);
        const bool mark = left == markLeft && right == markRight;
        if (!mark) {
            ASSERT_EQ(first, i) << "frame " << i << " is neither leading silence nor rendered";
            ASSERT_EQ(left, 0);
            ASSERT_EQ(right, 0);
            first = i + 1;
        }
    }
    EXPECT_GE(frames - first, 3u * 512);
}

TEST_F(AudioOutputSdlTest, OpenFailureGoesToTheStatusLineAndTheLog) {
    env_.set("SDL_DISKAUDIOFILE", (dir() + "/missing-folder/played.raw").c_str());
    useAudioDriver("disk");
    status = "DEMO SAMPLE READY";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(openAudio(markRender));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(device, 0u);
    ASSERT_EQ(status.rfind("AUDIO ERROR: ", 0), 0u) << status;
    EXPECT_GT(status.size(), std::strlen("AUDIO ERROR: ")) << "SDL's reason is missing";
    EXPECT_EQ(err, status + "\n");
}

TEST_F(AudioOutputSdlTest, PauseAndLockActOnTheOpenDevice) {
    ASSERT_TRUE(openAudio(markRender));
    pausePlayback(true);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_PAUSED);
    pausePlayback(false);
    EXPECT_EQ(SDL_GetAudioDeviceStatus(device), SDL_AUDIO_PLAYING);
    // The lock is SDL's: while held, the callback does not run.
    ASSERT_TRUE(waitUntil([] { return renderCalls > 0; }));
    lockPlayback();
    const int before = renderCalls;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(renderCalls, before);
    unlockPlayback();
    EXPECT_TRUE(waitUntil([before] { return renderCalls > before; }));
}

// ---------------------------------------------------------------------------------------------
// The stall watch.

class AudioOutputMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        savedStarts_ = callbackStarts;
        savedCallbacks_ = callbacks;
        status = "DEMO SAMPLE READY";
    }
    void TearDown() override {
        device = 0;
        bluetoothOutput = false;
        bluetoothBlocks = 0;
        playbackOpened = 0;
        callbackStarts = savedStarts_;
        callbacks = savedCallbacks_;
    }
    // One pass of the watch; returns what it printed.
    std::string pass(Uint32 now) {
        testing::internal::CaptureStderr();
        monitorPlayback(watch_, now);
        return testing::internal::GetCapturedStderr();
    }
    PlaybackWatch watch_;

  private:
    std::uint64_t savedStarts_ = 0, savedCallbacks_ = 0;
};

TEST_F(AudioOutputMonitorTest, DoesNothingWithoutAnOutput) {
    EXPECT_EQ(pass(100000), "");
    EXPECT_EQ(status, "DEMO SAMPLE READY");
}

TEST_F(AudioOutputMonitorTest, ReportsAStallOnceAndClearsItWhenProgressResumes) {
    for (bool bluetooth : {false, true}) {
        SCOPED_TRACE(bluetooth ? "Bluetooth blocks" : "SDL callbacks");
        watch_ = {};
        device = bluetooth ? 0 : 7; // only tested for being open; no SDL call is made
        bluetoothOutput = bluetooth;
        std::atomic<std::uint64_t>& progress = bluetooth ? bluetoothBlocks : callbacks;
        progress = 0;
        callbackStarts = 3;
        playbackOpened = 1000;
        status = "DEMO SAMPLE READY";

        EXPECT_EQ(pass(1000), "");
        EXPECT_EQ(pass(3499), ""); // not yet 2.5 s since the device opened
        EXPECT_EQ(status, "DEMO SAMPLE READY");
        EXPECT_EQ(pass(3500), "AUDIO stalled: entered=3 completed=0; UI remains active\n");
        EXPECT_EQ(status, "AUDIO STALLED - RESTART ZANTO TO RETRY");

        status = "PRESET SAVED"; // a later message is not overwritten by a second report
        EXPECT_EQ(pass(20000), "");
        EXPECT_EQ(status, "PRESET SAVED");

        progress = 5;
        EXPECT_EQ(pass(20010), "");
        EXPECT_EQ(status, "AUDIO OUTPUT ACTIVE");
        EXPECT_EQ(pass(22509), ""); // 2.5 s counted from the progress, not from the open
        EXPECT_EQ(pass(22510), "AUDIO stalled: entered=3 completed=5; UI remains active\n");
    }
}

TEST_F(AudioOutputMonitorTest, SteadyProgressIsNeverAStall) {
    device = 7;
    playbackOpened = 0;
    for (Uint32 now = 0; now < 20000; now += 100) {
        callbacks = callbacks + 1;
        ASSERT_EQ(pass(now), "") << "at " << now;
    }
    EXPECT_FALSE(watch_.stallReported);
}

// ---------------------------------------------------------------------------------------------
// Bluetooth address and the private PCM definition.

TEST(BluetoothAddress, OnlySixColonSeparatedHexPairsAreValid) {
    struct Case {
        const char* address;
        bool valid;
    };
    const Case cases[] = {
        {"00:00:00:00:00:00", true},
        {"A0:B1:C2:D3:E4:F5", true},
        {"a0:b1:c2:d3:e4:f5", true},
        {"a0-b1-c2-d3-e4-f5", false},
        {"a0:b1:c2:d3:e4:f", false},
        {"a0:b1:c2:d3:e4:f56", false},
        {"a0:b1:c2:d3:e4:g5", false},
        {"a0:b1:c2:d3:e4::5", false},
        {"", false},
        {nullptr, false},
        // Text that would close the quoted string in the ALSA configuration and add definitions.
        {"00:00:00:00:00:0\"", false},
        {"0\"}pcm.x{type:hw}", false},
        {"00:00:00:00:00:0}", false},
        {"00:00:00:00:00\n00", false},
        {"00:00:00:00:00: 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address ? c.address : "(null)");
        EXPECT_EQ(validBluetoothAddress(c.address), c.valid);
    }
}

TEST(BluetoothAddress, PrivatePcmDefinitionNamesTheDeviceAndProfile) {
    EXPECT_EQ(privatePcmConfig("a0:b1:c2:d3:e4:f5"),
              "pcm.zanto_a2dp { type plug slave.pcm { type bluealsa device \"a0:b1:c2:d3:e4:f5\" profile "
              "\"a2dp\" } }");
}

// ---------------------------------------------------------------------------------------------
// A scripted stand-in for libasound: a PCM that consumes what is committed at once and logs it,
// with underruns, errors and failing opens on request.

struct FakePcm {
    // Script.
    int privateOpenResult = 0; // snd_pcm_open_lconf
    int loadResult = 0;        // snd_config_load_string
    int openFailures = 0;      // snd_pcm_open answers openError this many times first
    int openError = -ENODEV;
    int setParamsResult = 0;
    int startResult = 0;
    AlsaSignedFrames availChunk = 700;   // frames offered per call when running smoothly
    int idleAnswers = 0;                 // avail answers 0 this many times first
    std::vector<std::size_t> underrunAt; // avail answers -EPIPE once the log reaches each of these frames
    std::size_t errorAt = SIZE_MAX;      // avail answers -EIO once the log reaches this many frames
    std::size_t stopAt = 6000;           // clears bluetoothRunning once the log has this many frames
    // Observations.
    AlsaState state = 2;              // prepared
    std::vector<std::int16_t> played; // every committed frame, interleaved
    std::vector<std::size_t> starts;  // log position at each start
    int renderedWhileNotRunning = 0;
    int handedOut = 0, closes = 0, loads = 0, deletes = 0, prepares = 0, availCalls = 0;
    std::string loadedText;
    std::array<std::int16_t, 2 * 8192> ring{};
    AlsaChannelArea areas[2] = {{nullptr, 0, 32}, {nullptr, 16, 32}};
    std::size_t ringFrames = 8192, appl = 0;
};

FakePcm fake;
int fakeConfigObject;

AlsaPcm* fakeHandle() { return reinterpret_cast<AlsaPcm*>(&fake); }

int fakeOpen(AlsaPcm** pcm, const char*, int, int) {
    if (fake.openFailures > 0) {
        --fake.openFailures;
        return fake.openError;
    }
    ++fake.handedOut;
    *pcm = fakeHandle();
    return 0;
}
int fakeOpenLconf(AlsaPcm** pcm, const char*, int, int, AlsaConfig*) {
    if (fake.privateOpenResult < 0) return fake.privateOpenResult;
    ++fake.handedOut;
    *pcm = fakeHandle();
    return 0;
}
int fakeLoad(AlsaConfig** config, const char* text, std::size_t size) {
    ++fake.loads;
    fake.loadedText.assign(text, size);
    if (fake.loadResult < 0) return fake.loadResult;
    *config = reinterpret_cast<AlsaConfig*>(&fakeConfigObject);
    return 0;
}
int fakeDelete(AlsaConfig*) { return ++fake.deletes, 0; }
int fakeClose(AlsaPcm*) { return ++fake.closes, 0; }
int fakeSetParams(AlsaPcm*, int, int, unsigned, unsigned, int, unsigned) { return fake.setParamsResult; }
AlsaState fakeState(AlsaPcm*) { return fake.state; }
int fakeStart(AlsaPcm*) {
    if (fake.startResult < 0) return fake.startResult;
    fake.starts.push_back(fake.played.size() / 2);
    fake.state = alsaStateRunning;
    return 0;
}
int fakePrepare(AlsaPcm*) {
    ++fake.prepares;
    fake.state = 2;
    return 0;
}
AlsaSignedFrames fakeAvail(AlsaPcm*) {
    ++fake.availCalls;
    if (fake.availCalls > 1000000) bluetoothRunning = false; // a worker that never ends is a failure
    if (fake.idleAnswers > 0) return --fake.idleAnswers, 0;
    const std::size_t frames = fake.played.size() / 2;
    if (!fake.underrunAt.empty() && frames >= fake.underrunAt.front()) {
        fake.underrunAt.erase(fake.underrunAt.begin());
        fake.state = 4; // xrun
        return -EPIPE;
    }
    if (frames >= fake.errorAt) return -EIO;
    return fake.availChunk;
}
int fakeMmapBegin(AlsaPcm*, const AlsaChannelArea** areas, AlsaFrames* offset, AlsaFrames* frames) {
    fake.areas[0].addr = fake.areas[1].addr = fake.ring.data();
    *areas = fake.areas;
    *offset = fake.appl % fake.ringFrames;
    *frames = std::min<AlsaFrames>(*frames, fake.ringFrames - *offset);
    return 0;
}
AlsaSignedFrames fakeMmapCommit(AlsaPcm*, AlsaFrames offset, AlsaFrames frames) {
    for (AlsaFrames i = 0; i < frames; ++i) {
        fake.played.push_back(fake.ring[2 * (offset + i)]);
        fake.played.push_back(fake.ring[2 * (offset + i) + 1]);
    }
    fake.appl += frames;
    if (fake.played.size() / 2 >= fake.stopAt) bluetoothRunning = false;
    return static_cast<AlsaSignedFrames>(frames);
}
const char* fakeErrorText(int error) { return std::strerror(-error); }

// The renderer for the stand-in: also notes any call made before the PCM runs.
void fakeRender(void* userdata, unsigned char* stream, int length) {
    if (fake.state != alsaStateRunning) ++fake.renderedWhileNotRunning;
    markRender(userdata, stream, length);
}

AlsaLibrary fakeLibrary() {
    AlsaLibrary alsa;
    alsa.pcmOpen = fakeOpen;
    alsa.pcmClose = fakeClose;
    alsa.pcmSetParams = fakeSetParams;
    alsa.pcmAvailUpdate = fakeAvail;
    alsa.pcmMmapBegin = fakeMmapBegin;
    alsa.pcmMmapCommit = fakeMmapCommit;
    alsa.pcmPrepare = fakePrepare;
    alsa.pcmStart = fakeStart;
    alsa.pcmState = fakeState;
    alsa.errorText = fakeErrorText;
    alsa.configLoadString = fakeLoad;
    alsa.configDelete = fakeDelete;
    alsa.pcmOpenLconf = fakeOpenLconf;
    return alsa;
}

class BluetoothWorkerTest : public BluetoothTest {
  protected:
    void SetUp() override {
        BluetoothTest::SetUp();
        fake = FakePcm{};
    }
    // Runs the worker on this thread until the script stops it; returns what it printed.
    std::string runWorker(AlsaConfig* config = nullptr) {
        bluetoothRunning = true;
        testing::internal::CaptureStderr();
        runBluetoothWorker(BluetoothStream{fakeLibrary(), fakeHandle(), config, fakeRender});
        return testing::internal::GetCapturedStderr();
    }
    // Frames of the log: true where the frame is rendered audio, false where it is silence.
    std::vector<bool> renderedFrames() const {
        std::vector<bool> frames;
        for (std::size_t i = 0; i + 1 < fake.played.size(); i += 2) {
            const bool mark = fake.played[i] == markLeft && fake.played[i + 1] == markRight;
            EXPECT_TRUE(mark || (fake.played[i] == 0 && fake.played[i + 1] == 0)) << "frame " << i / 2;
            frames.push_back(mark);
        }
        return frames;
    }
};

TEST_F(BluetoothWorkerTest, PrimesWithTwoSilentBlocksThenRendersAndCountsBlocks) {
    fake.idleAnswers = 3; // the PCM wants nothing at first: the worker waits and asks again
    const std::string err = runWorker();
    EXPECT_EQ(err.rfind("Bluetooth ALSA mmap: filling two blocks before start; state=2\n", 0), 0u) << err;
    EXPECT_TRUE(contains(err, "Bluetooth ALSA start after 1024 frames: 0; state=3\n")) << err;
    ASSERT_EQ(fake.starts, std::vector<std::size_t>{1024});
    EXPECT_EQ(fake.renderedWhileNotRunning, 0);
    const std::vector<bool> frames = renderedFrames();
    ASSERT_GE(frames.size(), 6000u);
    for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i], i >= 1024) << "frame " << i;
    // Every fully delivered rendered block is counted; the one cut off by the stop is not.
    EXPECT_EQ(bluetoothBlocks, (frames.size() - 1024) / 512);
    EXPECT_EQ(renderCalls, static_cast<int>((frames.size() - 1024 + 511) / 512));
    EXPECT_EQ(fake.closes, 1);
}

TEST_F(BluetoothWorkerTest, AnUnderrunPrimesAgainWithSilenceBeforeTheAudioResumes) {
    fake.availChunk = 300; // blocks go out in several pieces
    fake.underrunAt = {3000};
    const std::string err = runWorker();
    EXPECT_TRUE(contains(err, "Bluetooth ALSA underrun after 1024 primed frames; preparing again\n")) << err;
    EXPECT_EQ(fake.prepares, 1);
    ASSERT_EQ(fake.starts.size(), 2u);
    const std::size_t restart = fake.starts[1];
    EXPECT_EQ(fake.renderedWhileNotRunning, 0);
    const std::vector<bool> frames = renderedFrames();
    // The interrupted block is dropped; the next 1024 frames are silence, then audio again.
    ASSERT_GE(restart, 3000u + 1024u);
    for (std::size_t i = restart - 1024; i < restart; ++i) ASSERT_FALSE(frames[i]) << "frame " << i;
    for (std::size_t i = restart; i < frames.size(); ++i) ASSERT_TRUE(frames[i]) << "frame " << i;
}

TEST_F(BluetoothWorkerTest, EndsOnTheSixthUnderrunOrAnyOtherErrorAndReleasesEverything) {
    struct Case {
        const char* name;
        std::vector<std::size_t> underruns;
        std::size_t errorAt;
        int startResult;
        const char* lastLine;
        int prepares;
    };
    const Case cases[] = {
        {"six underruns",
         {2000, 4000, 6000, 8000, 10000, 12000},
         SIZE_MAX,
         0,
         "Bluetooth ALSA mmap transfer: Broken pipe; state=4\n",
         5},
        {"transfer error", {}, 2000, 0, "Bluetooth ALSA mmap transfer: Input/output error; state=3\n", 0},
        {"start refused", {}, SIZE_MAX, -EBADFD, "Bluetooth ALSA start after 1024 frames: -77; state=2\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = FakePcm{};
        fake.underrunAt = c.underruns;
        fake.errorAt = c.errorAt;
        fake.startResult = c.startResult;
        fake.stopAt = SIZE_MAX;
        const std::string err = runWorker(reinterpret_cast<AlsaConfig*>(&fakeConfigObject));
        const std::string last = err.substr(err.rfind('\n', err.size() - 2) + 1);
        EXPECT_EQ(last, c.lastLine) << err;
        EXPECT_EQ(fake.prepares, c.prepares);
        EXPECT_EQ(fake.closes, 1);
        EXPECT_EQ(fake.deletes, 1);
    }
}

TEST_F(BluetoothWorkerTest, PausedOutputKeepsDeliveringSilenceWithoutRendering) {
    bluetoothPaused = true;
    runWorker();
    EXPECT_EQ(renderCalls, 0);
    EXPECT_GT(bluetoothBlocks, 4u);
    for (std::int16_t sample : fake.played) ASSERT_EQ(sample, 0);
}

// The configuration of the private PCM is deleted exactly once on every path, and an address
// that is not well formed never reaches the configuration text.
TEST_F(BluetoothWorkerTest, PrivatePcmPathsDeleteTheConfigurationOnce) {
    struct Case {
        const char* name;
        const char* address;
        int loadResult;
        int privateOpenResult;
        int openFailures;
        int setParams;
        bool opened;
        const char* pcm; // PCM named in the last line
        int loads;
    };
    const Case cases[] = {
        {"private PCM runs", nullptr, 0, 0, 0, 0, true, "zanto_a2dp", 1},
        {"private PCM refuses parameters", nullptr, 0, 0, 0, -EINVAL, false, "zanto_a2dp", 1},
        {"fallback runs", nullptr, 0, -ENXIO, 0, 0, true, "bluealsa", 1},
        {"fallback refuses parameters", nullptr, 0, -ENXIO, 0, -EINVAL, false, "bluealsa", 1},
        {"fallback missing", nullptr, 0, -ENXIO, 1, 0, false, "bluealsa", 1},
        {"configuration not loaded", nullptr, -EINVAL, 0, 0, 0, true, "bluealsa", 1},
        {"address with hyphens", "a0-b1-c2-d3-e4-f5", 0, 0, 0, 0, true, "bluealsa", 0},
        {"address breaking the quotes", "00:00:00:00:00:0\"", 0, 0, 0, 0, true, "bluealsa", 0},
        {"lower-case address", "a0:b1:c2:d3:e4:f5", 0, 0, 0, 0, true, "zanto_a2dp", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake = FakePcm{};
        fake.loadResult = c.loadResult;
        fake.privateOpenResult = c.privateOpenResult;
        fake.openFailures = c.openFailures;
        fake.openError = -ENOENT;
        fake.setParamsResult = c.setParams;
        fake.errorAt = 0; // a started worker ends at once
        env_.set("ZANTO_BLUETOOTH_ADDRESS", c.address);
        testing::internal::CaptureStderr();
        const bool opened = startBluetooth(fakeLibrary(), nullptr, fakeRender);
        closeAudioOutput();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.opened) << err;
        EXPECT_EQ(fake.loads, c.loads);
        if (c.loads) {
            EXPECT_EQ(fake.loadedText, privatePcmConfig(c.address ? c.address : "00:00:00:00:00:00"));
        }
        EXPECT_EQ(fake.deletes, c.loadResult < 0 ? 0 : c.loads) << err;
        EXPECT_EQ(fake.handedOut, 1 - c.openFailures);
        EXPECT_EQ(fake.closes, fake.handedOut);
        if (c.loads == 0) {
            EXPECT_TRUE(
                contains(err, "Bluetooth private PCM: Function not implemented; trying firmware PCM\n"))
                << err;
        }
        const std::string pcm = c.pcm;
        EXPECT_TRUE(
            contains(err, opened ? "AUDIO direct ALSA " + pcm + "\n" : "Bluetooth ALSA " + pcm + ": "))
            << err;
    }
}

// ---------------------------------------------------------------------------------------------
// The real libasound.

TEST_F(BluetoothTest, WithoutTheLibraryTheLoaderExplainsWhy) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(openBluetoothFrom("libzanto-missing.so.9", nullptr, markRender));
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "Bluetooth ALSA: libzanto-missing.so.9: cannot open shared object file: No such file or directory\n");
    EXPECT_FALSE(bluetoothOutput);
    EXPECT_FALSE(bluetoothWorker.joinable());
}

TEST_F(BluetoothTest, ALibraryWithoutThePcmFunctionsIsRefused) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(openBluetoothFrom("libm.so.6", nullptr, markRender));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bluetooth ALSA: missing PCM symbols\n");
    EXPECT_FALSE(bluetoothOutput);
}

TEST_F(BluetoothTest, UnknownFallbackPcmFailsWithAlsasReason) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(openBluetooth("zanto_no_such_pcm", markRender));
    const std::string err = testing::internal::GetCapturedStderr();
    // Without the bluealsa plugin the private PCM cannot be built, whatever the library's reason.
    EXPECT_TRUE(contains(err, "Bluetooth private PCM: ")) << err;
    EXPECT_TRUE(contains(err, "; trying firmware PCM\n")) << err;
    EXPECT_TRUE(contains(err, "Bluetooth ALSA zanto_no_such_pcm: No such file or directory\n")) << err;
    EXPECT_FALSE(bluetoothOutput);
    EXPECT_FALSE(bluetoothWorker.joinable());
}

// The null PCM accepts memory-mapped interleaved access and consumes at once, so the real worker
// runs against it, with the real audio callback, as it would against the headphones.
TEST_F(BluetoothTest, RealWorkerDeliversBlocksToTheNullPcm) {
    env_.set("ZANTO_AUDIO_OUTPUT", "bluetooth");
    env_.set("ZANTO_BLUETOOTH_PCM", "null");
    const std::uint64_t enteredBefore = callbackStarts, finishedBefore = callbacks;
    testing::internal::CaptureStderr();
    // Returns only when 4 blocks were delivered; otherwise the process would have ended with 75.
    EXPECT_TRUE(startAudioOutput());
    EXPECT_TRUE(bluetoothOutput);
    EXPECT_EQ(device, 0u);
    EXPECT_GT(bluetoothBlocks, 3u);
    closeAudioOutput();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(contains(err, "; trying firmware PCM\n")) << err;
    EXPECT_TRUE(contains(err, "AUDIO direct ALSA null\n")) << err;
    EXPECT_TRUE(contains(err, "Bluetooth ALSA mmap: filling two blocks before start; state=2\n")) << err;
    EXPECT_TRUE(contains(err, "Bluetooth ALSA start after 1024 frames: 0; state=3\n")) << err;
    // The callback never ran while priming: every call but the last made a counted block.
    const std::uint64_t blocks = bluetoothBlocks;
    const std::uint64_t entered = callbackStarts - enteredBefore;
    EXPECT_EQ(callbacks - finishedBefore, entered);
    EXPECT_GE(entered, blocks);
    EXPECT_LE(entered, blocks + 1);
    EXPECT_FALSE(bluetoothWorker.joinable());
}

TEST_F(BluetoothTest, AudioLockAndPauseGovernTheWorker) {
    ASSERT_TRUE(openBluetooth("null", markRender));
    ASSERT_TRUE(waitForBluetoothStart());
    lockPlayback();
    // Code that holds the audio lock may pause; the lock is taken a second time on this thread.
    pausePlayback(true);
    const int whileLocked = renderCalls;
    const std::uint64_t blocks = bluetoothBlocks;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(renderCalls, whileLocked);
    EXPECT_LE(bluetoothBlocks, blocks + 1);
    unlockPlayback();
    // Paused: blocks keep going out (silence), the renderer is left alone.
    ASSERT_TRUE(waitUntil([blocks] { return bluetoothBlocks > blocks + 8; }));
    EXPECT_EQ(renderCalls, whileLocked);
    pausePlayback(false);
    EXPECT_TRUE(waitUntil([whileLocked] { return renderCalls > whileLocked; }));
}

// BlueALSA answers ENODEV while the headphones are still connecting: two retries, 600 ms apart.
AlsaLibrary realAlsa;
int notReadyAnswers = 0;
int openAttempts = 0;

int notReadyThenReal(AlsaPcm** pcm, const char* name, int stream, int mode) {
    ++openAttempts;
    if (notReadyAnswers > 0) return --notReadyAnswers, -ENODEV;
    return realAlsa.pcmOpen(pcm, name, stream, mode);
}

TEST_F(BluetoothTest, NotReadyPcmIsTriedThreeTimes) {
    for (int answers : {2, 3}) {
        SCOPED_TRACE(answers);
        std::string error;
        ASSERT_TRUE(loadAlsa(realAlsa, alsaLibraryName, error)) << error;
        AlsaLibrary alsa = realAlsa;
        alsa.pcmOpen = notReadyThenReal;
        notReadyAnswers = answers;
        openAttempts = 0;
        env_.set("ZANTO_BLUETOOTH_ADDRESS", "none"); // straight to the firmware PCM
        testing::internal::CaptureStderr();
        const bool opened = startBluetooth(alsa, "null", markRender);
        closeAudioOutput();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, answers < 3);
        EXPECT_EQ(openAttempts, 3);
        const std::string retry = "Bluetooth A2DP PCM not ready; retrying\n";
        const std::size_t first = err.find(retry);
        ASSERT_NE(first, std::string::npos) << err;
        EXPECT_NE(err.find(retry, first + 1), std::string::npos) << err;
        EXPECT_EQ(err.find(retry, err.find(retry, first + 1) + 1), std::string::npos) << err;
        EXPECT_TRUE(
            contains(err, opened ? "AUDIO direct ALSA null\n" : "Bluetooth ALSA null: No such device\n"))
            << err;
        realAlsa = {}; // the route owned the library and has closed it
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up: Bluetooth that was asked for must deliver, or the process ends with status 75.

class BluetoothStartupDeathTest : public BluetoothTest {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        BluetoothTest::SetUp();
    }
};

TEST_F(BluetoothStartupDeathTest, MandatoryBluetoothThatCannotOpenEndsWithStatus75) {
    env_.set("ZANTO_AUDIO_OUTPUT", "bluetooth");
    env_.set("ZANTO_BLUETOOTH_PCM", "zanto_no_such_pcm");
    EXPECT_EXIT(startAudioOutput(markRender), testing::ExitedWithCode(75),
                "Bluetooth startup failed; requesting internal output\n");
}

TEST_F(BluetoothStartupDeathTest, StatusIs75EvenWhileTheWorkerIsRendering) {
    // exit() would destroy the joinable worker thread and abort instead.
    EXPECT_EXIT(
        {
            openBluetooth("null", markRender);
            failBluetoothStartup();
        },
        testing::ExitedWithCode(75), "Bluetooth startup failed; requesting internal output\n");
}

TEST_F(BluetoothTest, StartWaitGivesUpWhenNoBlocksArrive) {
    bluetoothBlocks = 3;
    EXPECT_FALSE(waitForBluetoothStart(100));
    bluetoothBlocks = 4;
    EXPECT_TRUE(waitForBluetoothStart(100));
}

} // namespace
