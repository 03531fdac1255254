// Microphone takes on SDL's disk audio driver, which reads a capture device's input from a raw
// file (SDL_DISKAUDIOFILEIN, signed 16-bit in the opened format) and, unless SDL_DISKAUDIODELAY
// says otherwise, delivers one 512-frame block per 512 frames of time. With a delay of 0 it
// delivers the file as fast as it is asked, then silence, so a take fills up at once.
#include "files/sound_assets.h"
#include "shell/app.h"
#include "shell/audio_output.h"
#include "shell/main_loop.h"
#include "shell/microphone.h"
#include "shell/sample_layer.h"
#include "shell/tracks.h"
#include "support/allocation_counter.h"
#include "support/fixtures.h"

#include <vora/file_io.h>
#include <vora/noise.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

// Polls until `done` holds; the bound only keeps a broken build from hanging the suite.
bool waitUntil(const std::function<bool()>& done) {
    // Each pass sleeps about one millisecond, so the bound gives up after roughly ten seconds. The
    // final call to done() decides the result, so a condition that turns true on the last pass
    // still counts.
    for (int ms = 0; ms < 10000 && !done(); ++ms) SDL_Delay(1);
    return done();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every value of a 16-bit sample somewhere, none of them 0.
Samples knownSamples(std::size_t count) {
    Samples s(count);
    // The arithmetic runs in size_t, and the cast to int16_t wraps the result into the signed
    // 16-bit range. Tests compare against these exact values after dividing by 32768.
    for (std::size_t i = 0; i < count; ++i) s[i] = static_cast<std::int16_t>(i * 7919 % 65535 - 32767);
    return s;
}

// Copies the frames that the global bank holds in the given slot into a vector of floats. A test
// can then compare a whole slot with == or keep it across later changes to the bank.
std::vector<float> bankSlot(unsigned slot) {
    const vora::GrainSample s = bank->sample(slot);
    return {s.data, s.data + s.frames};
}

class MicrophoneTest : public SdlTest {
  protected:
    void SetUp() override {
        SdlTest::SetUp();
        ASSERT_TRUE(makeDemoBank());
        synth = std::make_unique<vora::Synth>(48000.0f);
        for (auto& engine : extraSynths) engine = std::make_unique<vora::Synth>(48000.0f);
        // All three engines share the one granular bank, so the shared sample slot that a take
        // replaces is the one every engine reads.
        for (vora::Synth* engine : {synth.get(), extraSynths[0].get(), extraSynths[1].get()})
            engine->setGranularBank(bank.get());
        patch = vora::Preset{};
        selectedSynthTrack = 0;
        running = true;
        status.clear();
        // Only the shared slot is marked as loaded from demo.wav. Tests check that an installed
        // take clears this name and that a discarded one leaves it.
        activeFiles.fill("");
        activeFiles[sharedSampleSlot] = "demo.wav";
        waveformDirty = false;
        sampleEnabled = false;
        sampleLevel = 0.3f;
        // The take buffer is zeroed so that frames a test does not write read as silence.
        std::fill(recording.begin(), recording.end(), 0.0f);
        recordedFrames = 0;
        captureRate = 48000;
        captureChannels = 1;
        recordForNoise = false;
        restorePlayback = false;
        setEnv("SDL_DISKAUDIOFILE", dir() + "/played.raw");
        setEnv("SDL_DISKAUDIOFILEIN", dir() + "/mic.raw");
        setEnv("SDL_DISKAUDIODELAY", "0");
        // Restarting the audio subsystem on the disk driver makes every device the test opens read
        // and write the raw files named above instead of hardware.
        SDL_AudioQuit();
        ASSERT_EQ(SDL_AudioInit("disk"), 0) << SDL_GetError();
    }
    void TearDown() override {
        // Ends any take still open without keeping it, before the playback device and the fault
        // hook are cleared.
        stopRecording(false);
        closeAudioOutput();
        vora::setFileFault(nullptr);
        // Newest first, so that a variable set twice ends with the value it had before the test.
        while (!env_.empty()) env_.pop_back();
        synth.reset();
        for (auto& engine : extraSynths) engine.reset();
        SdlTest::TearDown();
    }

    void setEnv(const char* name, const std::string& value) {
        // The override is held until TearDown pops it, so the variable keeps the new value for the
        // rest of the test.
        env_.push_back(std::make_unique<EnvironmentOverride>(name, value.c_str()));
    }
    // What the microphone will hear: interleaved 16-bit frames.
    static void speak(const Samples& samples) {
        // The path is relative to the working directory, which must be the test folder to match
        // the SDL_DISKAUDIOFILEIN path set in SetUp. The file is truncated, so each call replaces
        // what the previous one spoke.
        std::ofstream out("mic.raw", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
    }
    // A capture device that never runs its callback, standing in for a take of `frames` frames
    // that already holds `recording`.
    static void pretendTake(unsigned frames) {
        SDL_AudioSpec want{};
        want.freq = 48000;
        want.format = AUDIO_S16LSB;
        want.channels = 1;
        want.samples = 512;
        want.callback = captureAudio;
        // Input comes from /dev/null rather than mic.raw, so nothing a test spoke earlier reaches
        // this device.
        setenv("SDL_DISKAUDIOFILEIN", "/dev/null", 1);
        captureDevice = SDL_OpenAudioDevice(nullptr, SDL_TRUE, &want, nullptr, 0);
        ASSERT_NE(captureDevice, 0u) << SDL_GetError();
        // Setting the count directly makes the stop and removal paths see a take of this length in
        // the recording buffer.
        recordedFrames = frames;
    }

    // Owned overrides, newest last; TearDown removes them from the back.
    std::vector<std::unique_ptr<EnvironmentOverride>> env_;
};

// ---------------------------------------------------------------------------------------------
// Takes recorded from the device.

TEST_F(MicrophoneTest, AFullTakeStopsByItselfAndBecomesTheSharedSampleExactly) {
    // More than a take holds: what does not fit is dropped.
    const Samples heard = knownSamples(recordingCapacity + 3000);
    speak(heard);
    testing::internal::CaptureStderr();
    startRecording();
    ASSERT_NE(captureDevice, 0u) << status;
    EXPECT_EQ(status, "RECORDING MIC - A OR B TO STOP");
    // With no delay the driver delivers the file flat out, so the buffer fills to capacity without
    // waiting for real time.
    ASSERT_TRUE(waitUntil([] { return recordedFrames.load() == recordingCapacity; }));
    watchRecording(captureStarted); // full, long before its time is up
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(captureDevice, 0u);
    EXPECT_EQ(status, "MIC SAMPLE READY - Y OR MIDI TO PLAY");
    EXPECT_TRUE(contains(log, "MIC negotiated 48000 Hz 1 channels\n")) << log;
    EXPECT_TRUE(contains(log, "MIC recording from default input\n")) << log;
    // 262144 is the take's capacity. The largest magnitude among the known samples is 32767, and
    // 32767/32768 prints as 1.0000 to four places.
    EXPECT_TRUE(contains(log, "MIC captured 262144 frames at 48000 Hz, peak 1.0000\n")) << log;
    const std::vector<float> sample = bankSlot(sharedSampleSlot);
    ASSERT_EQ(sample.size(), recordingCapacity);
    EXPECT_EQ(bank->rates[sharedSampleSlot], 48000u);
    std::size_t wrong = 0;
    // Counts the frames that differ from the spoken sample divided by 32768, so one report covers
    // the whole take instead of one failure per frame.
    for (std::size_t i = 0; i < sample.size(); ++i) wrong += sample[i] != heard[i] / 32768.0f;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(sampleFrames, recordingCapacity);
    EXPECT_EQ(sampleRate, 48000u);
    EXPECT_TRUE(sampleEnabled);
    EXPECT_TRUE(waveformDirty);
    EXPECT_EQ(activeFiles[sharedSampleSlot], ""); // no longer the file it was loaded from
}

TEST_F(MicrophoneTest, ATakeThatRunsPastItsTimeIsStoppedAndKept) {
    const Samples heard = knownSamples(4000);
    speak(heard);
    setEnv("SDL_DISKAUDIODELAY", "10"); // in real time: a few blocks, then the file's end
    // A silenced sample layer, which installing the take must turn back up.
    sampleLevel = 0;
    startRecording();
    ASSERT_NE(captureDevice, 0u) << status;
    // The file holds 4000 frames, so waiting for 6000 ensures the take runs on into the silence
    // the driver delivers after the file's end.
    ASSERT_TRUE(waitUntil([] { return recordedFrames.load() >= 6000; }));
    const Uint32 limit = recordingTimeLimitMs(captureRate);
    // One millisecond before the limit the take must still be open; at the limit itself it must be
    // stopped and installed.
    watchRecording(captureStarted + limit - 1);
    ASSERT_NE(captureDevice, 0u);
    watchRecording(captureStarted + limit);
    EXPECT_EQ(captureDevice, 0u);

    const std::vector<float> sample = bankSlot(sharedSampleSlot);
    // The installed sample is exactly as long as what was recorded when the limit hit, not the
    // full capacity.
    ASSERT_EQ(sample.size(), recordedFrames.load());
    for (std::size_t i = 0; i < sample.size(); ++i)
        ASSERT_EQ(sample[i], i < heard.size() ? heard[i] / 32768.0f : 0.0f) << "frame " << i;
    EXPECT_FLOAT_EQ(sampleLevel, 0.3f); // a silenced layer is turned up to hear the take
}

TEST(MicrophoneLimit, TimeLimitIsTheTakeAtItsRatePlusTwoSeconds) {
    // The take's capacity of 262144 frames lasts 5461.3 ms at 48000 Hz, so the limit is 5461 +
    // 2000 = 7461. At 44100 Hz it is 5944 + 2000, at 16000 Hz 16384 + 2000, and a rate of 0 leaves
    // only the 2000 ms.
    const std::pair<int, Uint32> cases[] = {{48000, 7461}, {44100, 7944}, {16000, 18384}, {0, 2000}};
    for (const auto& [rate, ms] : cases) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(recordingTimeLimitMs(rate), ms);
    }
}

// The opener the negotiation uses, with a device that refuses some formats.
struct Attempt {
    // The device name as logged, with a null name recorded as "default".
    std::string device;
    int rate;
    int channels;
    bool operator==(const Attempt&) const = default;
};
// Every open the negotiation tried, in order; tests clear it before starting a take.
std::vector<Attempt> attempts;
// Decides which formats pickyOpen turns down; it must be set before pickyOpen is called.
std::function<bool(const SDL_AudioSpec&)> refuses;

// Logs each attempt and fails refused formats with the SDL error text "refused", so the program's
// log line ends in ": refused". Every other format goes to the real capture opener.
SDL_AudioDeviceID pickyOpen(const char* name, const SDL_AudioSpec& want, SDL_AudioSpec& have) {
    attempts.push_back({name ? name : "default", want.freq, want.channels});
    if (refuses(want)) {
        SDL_SetError("refused");
        return 0;
    }
    return openCaptureDevice(name, want, have);
}

// The eight formats a full negotiation tries, in the order the tests expect: rates from 48000 down
// to 16000, with mono before stereo at each rate.
std::vector<Attempt> everyFormat() {
    std::vector<Attempt> all;
    for (int rate : {48000, 44100, 32000, 16000})
        for (int channels : {1, 2}) all.push_back({"default", rate, channels});
    return all;
}

TEST_F(MicrophoneTest, AStereoOnlyDeviceIsAveragedToMono) {
    const Samples left = knownSamples(3000);
    Samples stereo;
    for (std::size_t i = 0; i < left.size(); ++i) {
        stereo.push_back(left[i]);
        // The right channel alternates between 12345 and -32768, so odd and even frames give
        // different sums, including one with the most negative value.
        stereo.push_back(static_cast<std::int16_t>(i % 2 ? -32768 : 12345));
    }
    speak(stereo);
    attempts.clear();
    // Only mono is refused, so the negotiation should stop at its second attempt, 48000 Hz stereo.
    refuses = [](const SDL_AudioSpec& want) { return want.channels == 1; };
    testing::internal::CaptureStderr();
    startRecording(pickyOpen);
    ASSERT_TRUE(waitUntil([] { return recordedFrames.load() == recordingCapacity; }));
    watchRecording(captureStarted);
    const std::string log = testing::internal::GetCapturedStderr();

    // The negotiation stops at the first format the device accepts, and later formats are never
    // tried.
    EXPECT_EQ(attempts, (std::vector<Attempt>{{"default", 48000, 1}, {"default", 48000, 2}}));
    EXPECT_TRUE(contains(log, "MIC attempt default 48000 Hz 1 ch: refused\n")) << log;
    EXPECT_TRUE(contains(log, "MIC negotiated 48000 Hz 2 channels\n")) << log;
    const std::vector<float> sample = bankSlot(sharedSampleSlot);
    ASSERT_EQ(sample.size(), recordingCapacity);
    for (std::size_t i = 0; i < left.size(); ++i) {
        const int right = i % 2 ? -32768 : 12345;
        // Mono is the average of both channels scaled by 1/32768, which is their sum over 65536.
        // Frame 1, for example, gives (left[1] - 32768) / 65536.
        ASSERT_EQ(sample[i], static_cast<float>(left[i] + right) / 65536.0f) << "frame " << i;
    }
    EXPECT_EQ(sample[left.size()], 0.0f); // silence after the file's end
}

TEST_F(MicrophoneTest, PlaybackIsClosedForADeviceThatCannotDoBothAndReopenedAfterwards) {
    struct Case {
        const char* name;
        std::function<bool(const SDL_AudioSpec&)> refuses;
        std::size_t attempts; // all eight formats once before the retry and once after it
        const char* status;
    };
    const Case cases[] = {
        {"busy while playing", [](const SDL_AudioSpec&) { return device != 0; }, 9,
         "RECORDING MIC - A OR B TO STOP"},
        {"no microphone at all", [](const SDL_AudioSpec&) { return true; }, 16,
         "MIC OPEN FAILED - SEE LOG.TXT"},
    };
    // One second of input at 48000 Hz, enough for the first 512-frame block checked below.
    speak(knownSamples(48000));
    setEnv("SDL_DISKAUDIODELAY", "10"); // playback writes a file too: in real time, not flat out
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Playback is open before each case, which is what makes the busy case refuse.
        ASSERT_TRUE(openAudio());
        attempts.clear();
        refuses = c.refuses;
        testing::internal::CaptureStderr();
        startRecording(pickyOpen);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(attempts.size(), c.attempts);
        // Whatever happens afterwards, the first round tries all eight formats while playback is
        // still open.
        const std::vector<Attempt> firstRound(attempts.begin(), attempts.begin() + 8);
        EXPECT_EQ(firstRound, everyFormat());
        EXPECT_TRUE(contains(log, "MIC retry with playback device closed\n")) << log;
        // The busy case gets a device on the first attempt of its retry, nine attempts in all. The
        // case with no microphone is refused all eight formats again, sixteen attempts in all, and
        // reports failure.
        if (captureDevice) {
            EXPECT_EQ(device, 0u);
            EXPECT_TRUE(restorePlayback);
            // Waits for one block so that the take has data to keep when it is stopped.
            ASSERT_TRUE(waitUntil([] { return recordedFrames.load() >= 512; }));
            stopRecording(true);
            EXPECT_EQ(status, "MIC SAMPLE READY - Y OR MIDI TO PLAY");
        } else {
            EXPECT_TRUE(contains(log, "MIC open failed: refused\n")) << log;
        }
        // Playback is reopened both after a kept take and after the failed retry, and the restore
        // flag is cleared in both cases.
        EXPECT_NE(device, 0u) << "playback is back";
        EXPECT_FALSE(restorePlayback);
        closeAudioOutput();
    }
}

// ---------------------------------------------------------------------------------------------
// How a take ends when it is not installed.

TEST_F(MicrophoneTest, TakesThatAreNotKeptLeaveThePreviousSample) {
    enum class End { Keep, Cancel, DeviceRemoved };
    struct Case {
        const char* name;
        unsigned frames;
        float level;
        End end;
        const char* status;
        const char* log;
    };
    // The silent take is all zeros, and the 1-frame take is too short to keep. The other two are
    // ended by cancelling and by removing the device, and every case must leave the demo sample in
    // place.
    const Case cases[] = {
        {"silent", 5000, 0.0f, End::Keep, "MIC SILENT - PREVIOUS SAMPLE KEPT",
         "MIC capture silent: 5000 frames\n"},
        {"too short", 1, 0.5f, End::Keep, "NO MIC DATA - PREVIOUS SAMPLE KEPT",
         "MIC capture discarded: 1 frames\n"},
        {"cancelled", 5000, 0.5f, End::Cancel, "RECORDING CANCELLED", "MIC capture discarded: 5000 frames\n"},
        {"device removed", 5000, 0.5f, End::DeviceRemoved, "MIC DISCONNECTED - PREVIOUS SAMPLE KEPT",
         "MIC capture discarded: 5000 frames\n"},
    };
    // The demo sample as loaded in SetUp; every case compares the shared slot against it.
    const std::vector<float> demo = bankSlot(sharedSampleSlot);
    const unsigned demoFrames = sampleFrames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first `frames` values get the level, and the rest stay zero from SetUp. Each
        // case overwrites the prefix that the previous one set.
        std::fill(recording.begin(), recording.begin() + c.frames, c.level);
        pretendTake(c.frames);
        testing::internal::CaptureStderr();
        if (c.end == End::DeviceRemoved) {
            SDL_Event removed{};
            removed.type = SDL_AUDIODEVICEREMOVED;
            removed.adevice.iscapture = 1;
            // A removal event for a different capture device must leave the take running.
            removed.adevice.which = captureDevice + 1; // another device: nothing happens
            handleEvent(removed);
            ASSERT_NE(captureDevice, 0u);
            removed.adevice.which = captureDevice;
            handleEvent(removed);
        } else {
            // The first two cases try to keep the take; the cancel case discards it.
            stopRecording(c.end == End::Keep);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(captureDevice, 0u);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(bankSlot(sharedSampleSlot), demo);
        EXPECT_EQ(sampleFrames, demoFrames);
        EXPECT_EQ(activeFiles[sharedSampleSlot], "demo.wav");
    }
}

// ---------------------------------------------------------------------------------------------
// Noise takes.

TEST_F(MicrophoneTest, ANoiseTakeIsSavedUnderTheNextFreeNumberAndBecomesTheNoiseSource) {
    std::filesystem::create_directory("Samples");
    // Number 1 is taken by an existing file, so the take must be saved as number 2 without
    // touching that file.
    writeTextFile("Samples/NoiseMic-1.wav", "an earlier take");
    for (unsigned i = 0; i < 3000; ++i) recording[i] = (i % 7 == 0 ? -0.5f : 0.25f);
    // Routes the take to a noise source instead of the shared sample.
    recordForNoise = true;
    pretendTake(3000);
    stopRecording(true);

    EXPECT_EQ(status, "NOISE NoiseMic-2.wav");
    EXPECT_EQ(readTextFile("Samples/NoiseMic-1.wav"), "an earlier take");
    // A 44-byte header plus two bytes for each of the 3000 mono frames.
    EXPECT_EQ(std::filesystem::file_size("Samples/NoiseMic-2.wav"), 44u + 2 * 3000);
    // The save goes through a temporary name, which must be gone once the rename completes.
    EXPECT_FALSE(fileExists("Samples/NoiseMic-2.wav.tmp"));
    EXPECT_EQ(patch.noiseColor, vora::sampleNoise);
    EXPECT_EQ(patch.noiseBank, static_cast<unsigned>(noiseSlot(0)));
    const std::vector<float> noise = bankSlot(static_cast<unsigned>(noiseSlot(0)));
    ASSERT_EQ(noise.size(), 3000u);
    for (unsigned i = 0; i < 3000; ++i)
        ASSERT_EQ(noise[i], (i % 7 == 0 ? -16383 : 8191) / 32768.0f) << "frame " << i;
    EXPECT_EQ(activeFiles[noiseSlot(0)], "NoiseMic-2.wav");
    EXPECT_EQ(activeFiles[sharedSampleSlot], "demo.wav"); // the shared sample is not touched
}

TEST_F(MicrophoneTest, AFailedNoiseSaveLeavesNoFileAndSaysSo) {
    struct Case {
        const char* name;
        bool folder;
        vora::FileStep failing;
    };
    const Case cases[] = {
        {"open", true, vora::FileStep::Open},     {"write", true, vora::FileStep::Write},
        {"flush", true, vora::FileStep::Flush},   {"close", true, vora::FileStep::Close},
        {"rename", true, vora::FileStep::Rename}, {"no Samples folder", false, vora::FileStep::Open},
    };
    // Static so that the capture-less fault lambda below can read the step of the current case.
    static vora::FileStep failing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("Samples");
        if (c.folder) {
            std::filesystem::create_directory("Samples");
            writeTextFile("Samples/NoiseMic-1.wav", "an earlier take");
        }
        failing = c.failing;
        // Makes the file layer fail at the chosen step of the save.
        vora::setFileFault([](vora::FileStep step, const std::string&) { return step == failing; });
        // With no Samples folder no fault is needed, because opening the file fails for real.
        if (!c.folder) vora::setFileFault(nullptr);
        std::fill(recording.begin(), recording.begin() + 3000, 0.5f);
        const vora::Preset before = patch;
        recordForNoise = true;
        pretendTake(3000);
        stopRecording(true);
        // Cleared right after the stop so that the hook cannot fail the next case's folder setup.
        vora::setFileFault(nullptr);

        EXPECT_EQ(status, "NOISE MIC WAV SAVE / LOAD FAILED");
        // A failed save leaves the patch unchanged, so the noise source stays as it was.
        EXPECT_TRUE(patch == before);
        if (c.folder) {
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator("Samples"))
                names.push_back(entry.path().filename().string());
            // Neither the new file nor its temporary remains, and the earlier take is untouched.
            EXPECT_EQ(names, std::vector<std::string>{"NoiseMic-1.wav"});
            EXPECT_EQ(readTextFile("Samples/NoiseMic-1.wav"), "an earlier take");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The capture callback.

TEST_F(MicrophoneTest, TheCallbackAllocatesNothingAndDropsWhatDoesNotFit) {
    // 1024 samples of 8192, which is 0.25 once divided by 32768. The one buffer serves both as 512
    // mono frames and as 512 stereo frames.
    std::vector<std::int16_t> block(2 * 512, 8192);
    auto* bytes = reinterpret_cast<unsigned char*>(block.data());
    // Counts heap allocations from here on, so only the callbacks below are measured.
    AllocationCount allocations;
    captureChannels = 1;
    // 1024 bytes of mono 16-bit audio are 512 frames.
    captureAudio(nullptr, bytes, 1024);
    captureChannels = 2;
    // Read as stereo, the same 2048 bytes are 512 frames, each the average of two equal samples,
    // so still 0.25.
    captureAudio(nullptr, bytes, 2048);
    // Leaves room for only 100 of the next 512 frames; the other 412 must be dropped.
    recordedFrames = recordingCapacity - 100;
    captureAudio(nullptr, bytes, 2048);
    EXPECT_EQ(allocations.count(), 0);
    // The count stops at capacity rather than running past it.
    EXPECT_EQ(recordedFrames.load(), recordingCapacity);
    EXPECT_EQ(recording[recordingCapacity - 1], 0.25f);
    EXPECT_EQ(recording.size(), recordingCapacity);
}

} // namespace
