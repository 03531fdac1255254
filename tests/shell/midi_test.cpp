// MIDI input against real engines: FIFOs named like raw MIDI devices stand in for keyboards, so
// scanning, reading, parsing and dispatch run exactly as on the device.
#include "sequencer/song_live.h"
#include "shell/app.h"
#include "shell/midi.h"
#include "shell/sample_layer.h"
#include "shell/settings.h"
#include "shell/tracks.h"
#include "support/fixtures.h"

#include <vora/synth.h>
#include <vora/voice.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

// A FIFO in the test folder that the scanner takes for a raw MIDI device. The test holds it open
// read-write so writes never block and the scanner's read end always has a writer until unplug().
class FakeDevice {
  public:
    // Creates the FIFO and opens it for both reading and writing without blocking. If mkfifo
    // fails, fd_ stays -1 and ok() reports false, so tests assert ok() before using the device.
    FakeDevice(const std::string& folder, const std::string& name) : path_(folder + "/" + name) {
        if (mkfifo(path_.c_str(), 0600) == 0) fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK);
    }
    ~FakeDevice() {
        // Closing first and then removing the node lets the scanner see both end of file and a
        // folder without the name.
        unplug();
        unlink(path_.c_str());
    }
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    void send(const Bytes& bytes) {
        // A short or failed write fails the test. With O_NONBLOCK, a write that does not fit in
        // the pipe returns early instead of waiting.
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The last writer goes away: the scanner's next read sees end of file, as for a pulled cable.
    void unplug() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

// One sounding voice as the tests compare it: its note, its channel and whether the key is still
// held.
struct Sounding {
    int note;
    int channel;
    bool held;
    bool operator==(const Sounding&) const = default;
};

// Lets gtest print mismatched lists in a readable form.
std::ostream& operator<<(std::ostream& out, const Sounding& s) {
    return out << "{" << s.note << ", ch " << s.channel << (s.held ? ", held}" : ", released}");
}

// Notes the engine's voices carry, in slot order (a panicked voice is reset to note -1).
std::vector<Sounding> sounding(const vora::Synth& engine) {
    std::vector<Sounding> list;
    // Slots with a negative note are empty and are left out.
    for (int slot = 0; slot < vora::Synth::voiceCount; ++slot) {
        const vora::Voice& v = engine.voice(slot);
        if (v.note >= 0) list.push_back({v.note, v.channel, v.held});
    }
    // Sorted by note and then by channel, so the expected lists do not depend on which slot a
    // voice landed in.
    std::sort(list.begin(), list.end(), [](const Sounding& a, const Sounding& b) {
        return std::tie(a.note, a.channel) < std::tie(b.note, b.channel);
    });
    return list;
}

// The same view of the sample layer's voices, sorted the same way, so both can be checked against
// one expected list.
std::vector<Sounding> sampleVoices() {
    std::vector<Sounding> list;
    for (const SampleVoice& v : samples)
        if (v.note >= 0) list.push_back({v.note, v.channel, v.held});
    std::sort(list.begin(), list.end(), [](const Sounding& a, const Sounding& b) {
        return std::tie(a.note, a.channel) < std::tie(b.note, b.channel);
    });
    return list;
}

// The voice playing `note`; a silent default voice (and a failure) when there is none.
const vora::Voice& voiceWithNote(const vora::Synth& engine, int note) {
    // Returns the first slot that plays the note.
    for (int slot = 0; slot < vora::Synth::voiceCount; ++slot)
        if (engine.voice(slot).note == note) return engine.voice(slot);
    ADD_FAILURE() << "no voice plays note " << note;
    // A static default voice keeps the returned reference valid after the failure is recorded.
    static const vora::Voice none;
    return none;
}

// Renders a few blocks and reports whether every value stayed finite.
bool renderFinite(vora::Synth& engine, int blocks) {
    // Room for two values per frame of one block.
    std::vector<float> buffer(2 * block);
    bool finite = true;
    for (int b = 0; b < blocks; ++b) {
        engine.render(buffer.data(), block);
        // Once any value is not finite, the flag stays false for the rest of the blocks.
        for (float x : buffer) finite = finite && std::isfinite(x);
    }
    return finite;
}

// Scans the folder and returns what the scan logged.
std::string scanLogged(const std::string& folder) {
    // Captures stderr around one scan, so tests can check what opening devices logged and that a
    // scan opening nothing logs nothing.
    testing::internal::CaptureStderr();
    scanMidi(folder);
    return testing::internal::GetCapturedStderr();
}

// Fresh engines on all three tracks, track 0 selected, every channel accepted, and the program
// state this subsystem touches put back afterwards.
class MidiTest : public TempDirTest {
  protected:
    // The program's engines and settings are moved aside here and moved back in TearDown, so each
    // test runs on fresh engines without losing the state other suites see.
    void SetUp() override {
        TempDirTest::SetUp();
        savedSynth_ = std::move(synth);
        savedExtras_ = std::move(extraSynths);
        savedPatch_ = patch;
        savedExtraPatches_ = extraPatches;
        savedTrack_ = selectedSynthTrack;
        savedChannel_ = midiInputChannel;
        savedStatus_ = midiStatus;
        freshState();
    }
    void TearDown() override {
        // Ports are closed before the engines are put back, so nothing read afterwards reaches the
        // engines a test created.
        closeMidiPorts();
        resetSampleLayer();
        synth = std::move(savedSynth_);
        extraSynths = std::move(savedExtras_);
        patch = savedPatch_;
        extraPatches = savedExtraPatches_;
        selectedSynthTrack = savedTrack_;
        midiInputChannel = savedChannel_;
        midiStatus = savedStatus_;
        TempDirTest::TearDown();
    }

    void freshState() {
        // Closing the ports drops any device a previous case left open, so the next scan starts
        // from zero ports.
        closeMidiPorts();
        synth = std::make_unique<vora::Synth>(48000.0f);
        for (auto& engine : extraSynths) engine = std::make_unique<vora::Synth>(48000.0f);
        patch = vora::Preset{};
        extraPatches = {vora::Preset{}, vora::Preset{}};
        selectedSynthTrack = 0;
        // Filter 0 accepts every channel. Other values pick one MIDI channel counted from 1, as
        // the parser case with filter 2 shows.
        midiInputChannel = 0;
        midiStatus = "CONNECT USB MIDI KEYBOARD";
        resetSampleLayer();
        // Resets the sample layer's voice cursor, so the second note of a case lands in
        // samples[1], as the first parser case checks.
        nextVoice = 0;
    }

    // Plays bytes through a device: scanned, written, read once.
    void play(const Bytes& bytes, const std::string& name = "midiC1D0") {
        // The device lives only for this call. Its destructor unplugs it and removes its node
        // after the port has been closed.
        FakeDevice device(dir(), name);
        ASSERT_TRUE(device.ok());
        scanLogged(dir());
        // Exactly one port means the scan found this device and nothing else in the folder.
        ASSERT_EQ(openMidiPortCount(), 1u);
        device.send(bytes);
        // A single read, which takes at most 256 bytes; every stream passed to play is shorter
        // than that.
        readMidi();
        closeMidiPorts();
    }

  private:
    std::unique_ptr<vora::Synth> savedSynth_;
    std::array<std::unique_ptr<vora::Synth>, 2> savedExtras_;
    vora::Preset savedPatch_;
    std::array<vora::Preset, 2> savedExtraPatches_;
    int savedTrack_ = 0;
    int savedChannel_ = 0;
    std::string savedStatus_;
};

// ---------------------------------------------------------------------------------------------
// Parsing and dispatch of a byte stream from a device

using MidiParserTest = MidiTest;
using MidiDispatchTest = MidiTest;

TEST_F(MidiParserTest, ByteStreamsReachTrackZeroAndTheSampleLayer) {
    // Velocity 100 as the engine stores it, scaled to the range 0..1 by dividing by 127.
    const float v100 = 100 / 127.0f;
    struct Case {
        const char* name;
        Bytes bytes;
        int channelFilter;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"running status plays two notes",
         {0x90, 60, 100, 62, 100},
         0,
         [&] {
             // Running status: 62 100 reuses the 0x90 status and gives a second note on channel 0.
             EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{60, 0, true}, {62, 0, true}}));
             EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{60, 0, true}, {62, 0, true}}));
             EXPECT_FLOAT_EQ(voiceWithNote(*synth, 62).velocity, v100);
             EXPECT_FLOAT_EQ(samples[1].velocity, v100);
             // The second sample voice plays two semitones up, a pitch step of 2^(2/12), about
             // 1.1225.
             EXPECT_DOUBLE_EQ(samples[1].step, std::exp2(2 / 12.0));
         }},
        {"real-time byte between data bytes",
         {0x90, 60, 0xF8, 100},
         0,
         [&] {
             // The clock byte 0xF8 is handled on its own and leaves the note-on's two data bytes
             // joined.
             EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{60, 0, true}}));
             EXPECT_FLOAT_EQ(voiceWithNote(*synth, 60).velocity, v100);
         }},
        {"channel filter 2 drops channel 1 and plays channel 2",
         {0x90, 60, 100, 0x91, 62, 100},
         2,
         [&] {
             // Filter 2 means MIDI channel 2, which status 0x91 carries as channel index 1. The
             // note on 0x90 is dropped.
             EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{62, 1, true}}));
             EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{62, 1, true}}));
         }},
        {"note-on with velocity 0 releases",
         {0x90, 60, 100, 60, 0},
         0,
         [&] {
             // The voice stays listed with held false, so a zero velocity releases the note rather
             // than cutting it.
             EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{60, 0, false}}));
             EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{60, 0, false}}));
         }},
        {"note-off on another channel leaves the note held",
         {0x95, 60, 100, 0x84, 60, 0},
         0,
         [&] {
             // The note-off is on channel 4 and the note on channel 5, so nothing is released.
             EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{60, 5, true}}));
             EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{60, 5, true}}));
         }},
        {"cutoff controller at 0",
         {0xB0, 74, 0},
         0,
         [&] {
             // Controller 74 at 0 sets the lowest cutoff, 80 Hz, in both the patch and the
             // engine's preset.
             EXPECT_NEAR(patch.cutoff, 80.0f, 1e-3f);
             EXPECT_NEAR(synth->preset().cutoff, 80.0f, 1e-3f);
         }},
        {"cutoff controller at 127",
         {0xB0, 74, 127},
         0,
         [&] {
             // At 127 the cutoff reaches 16000 Hz; the tolerance allows for rounding in the
             // mapping.
             EXPECT_NEAR(patch.cutoff, 16000.0f, 0.05f);
             EXPECT_NEAR(synth->preset().cutoff, 16000.0f, 0.05f);
         }},
        {"pitch bend 0x00 0x40 is centre",
         {0xE3, 0x00, 0x40, 0x93, 60, 100},
         0,
         [&] {
             // The bend is the first data byte plus 128 times the second. 0x00 0x40 is 8192, the
             // centre, which is stored as 0 for channel 3.
             EXPECT_EQ(bends[3], 0.0f);
             EXPECT_EQ(voiceWithNote(*synth, 60).bend, 0.0f);
         }},
        {"pitch bend 0x7F 0x7F is +8191",
         {0xE3, 0x7F, 0x7F, 0x93, 60, 100},
         0,
         [&] {
             // 0x7F 0x7F is 16383, which is 8191 above centre and is stored as 8191/8192.
             EXPECT_FLOAT_EQ(bends[3], 8191 / 8192.0f);
             EXPECT_FLOAT_EQ(voiceWithNote(*synth, 60).bend, 1.0f); // the engine maps 8191 to 1
         }},
        {"pitch bend 0x00 0x00 is -8192",
         {0xE0, 0x00, 0x00, 0x90, 60, 100},
         0,
         [&] {
             // 0x00 0x00 is 8192 below centre and is stored as exactly -1.
             EXPECT_FLOAT_EQ(bends[0], -1.0f);
             EXPECT_FLOAT_EQ(voiceWithNote(*synth, 60).bend, -1.0f);
         }},
        {"mod wheel and channel pressure with running status",
         {0xB2, 1, 127, 0xD2, 20, 64, 0x92, 60, 100},
         0,
         [&] {
             // Pressure takes one data byte: 20 then 64 are two messages, the last one stays.
             const vora::Voice& v = voiceWithNote(*synth, 60);
             // The wheel at 127 is 1. Pressure keeps the last of its two values, 64/127.
             EXPECT_FLOAT_EQ(v.wheel, 1.0f);
             EXPECT_FLOAT_EQ(v.pressure, 64 / 127.0f);
         }},
        {"sustain pedal holds a released note",
         {0xB0, 64, 127, 0x90, 60, 100, 0x80, 60, 0},
         0,
         [&] {
             // With the pedal down, the note-off only clears held, and the voice still sounds.
             EXPECT_TRUE(pedal[0]);
             EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{60, 0, false}}));
             EXPECT_EQ(synth->activeVoices(), 1);
         }},
        {"all notes off silences the channel at once",
         {0x90, 60, 100, 0x91, 61, 100, 0xB0, 123, 0},
         0,
         [&] {
             // Controller 123 on channel 0 removes note 60 outright, rather than just releasing
             // it, while note 61 on channel 1 keeps sounding.
             EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{61, 1, true}}));
             EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{61, 1, true}}));
         }},
        {"all sound off clears pedal and bend",
         {0xB0, 64, 127, 0xE0, 0, 0, 0xB0, 120, 0},
         0,
         [&] {
             // Controller 120 lifts the channel's pedal and puts its bend, left at -8192, back to
             // 0.
             EXPECT_FALSE(pedal[0]);
             EXPECT_EQ(bends[0], 0.0f);
         }},
        {"stray data without a status byte",
         {60, 100, 62, 100},
         0,
         [&] { EXPECT_TRUE(sounding(*synth).empty()); }},
        {"system exclusive content is skipped up to its end",
         {0xF0, 60, 100, 62, 100, 0xF7, 64, 100},
         0,
         [&] {
             // The data bytes inside the sysex are ignored. After 0xF7 there is no running status,
             // so 64 100 plays nothing either.
             EXPECT_TRUE(sounding(*synth).empty());
             EXPECT_TRUE(sampleVoices().empty());
         }},
        {"unterminated system exclusive ends at a channel status",
         {0xF0, 1, 2, 3, 0x90, 60, 100},
         0,
         [&] {
             // A channel status ends the sysex and starts a fresh note-on.
             EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{60, 0, true}}));
         }},
        {"system common byte cancels the message in progress",
         {0x90, 60, 0xF2, 100, 62, 100},
         0,
         [&] { EXPECT_TRUE(sounding(*synth).empty()); }},
        {"program change and polyphonic pressure play nothing",
         {0xC0, 5, 0xA0, 60, 100},
         0,
         [&] { EXPECT_TRUE(sounding(*synth).empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshState();
        // Set after freshState, which puts the filter back to 0.
        midiInputChannel = c.channelFilter;
        play(c.bytes);
        c.check();
    }
}

// Whatever arrives, the parser stays in its bounds, the engine output stays finite, and panic()
// leaves nothing sounding on track 0 or in the sample layer.
TEST_F(MidiParserTest, MalformedStreamsNeverCrashAndPanicSilencesEverything) {
    Bytes noise(4096);
    // A fixed seed keeps the xorshift stream the same on every run, so any failure repeats.
    std::uint32_t seed = 0x12345678;
    for (unsigned char& b : noise) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        b = static_cast<unsigned char>(seed);
    }
    // Every value from 0 to 255, once ascending and once descending, so every status and data byte
    // value appears in both orders.
    Bytes everyByte(256), everyByteDown(256);
    for (int i = 0; i < 256; ++i) {
        everyByte[i] = static_cast<unsigned char>(i);
        everyByteDown[i] = static_cast<unsigned char>(255 - i);
    }
    Bytes manyNotesWithClock;
    // Forty note-ons, each with clock and active-sensing bytes between the status and its data.
    for (int n = 0; n < 40; ++n)
        manyNotesWithClock.insert(manyNotesWithClock.end(),
                                  {0xF8, 0x90, 0xFE, static_cast<unsigned char>(n + 30), 0xF8, 127});
    // The pedal goes down on channels 0 and 15. Twenty notes are then played and released on
    // channel 15, where the pedal holds them.
    Bytes pedalledNotes = {0xB0, 64, 127, 0xBF, 64, 127};
    for (int n = 0; n < 20; ++n)
        pedalledNotes.insert(pedalledNotes.end(), {0x9F, static_cast<unsigned char>(40 + n), 90, 0x8F,
                                                   static_cast<unsigned char>(40 + n), 0});

    const std::vector<std::pair<const char*, Bytes>> streams = {
        {"random bytes", noise},
        {"every byte value ascending", everyByte},
        {"every byte value descending", everyByteDown},
        {"sysex that never ends", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x90, 60, 100, 0xF0, 1, 2, 3}},
        {"truncated note-on at the end", {0x90, 60, 100, 0x90, 62}},
        {"status bytes only", {0x90, 0x80, 0xB0, 0xE0, 0xF0, 0xF7, 0xF1, 0xF6, 0xFF}},
        {"notes wrapped in real-time bytes, more than the voices", manyNotesWithClock},
        {"pedal down on two channels and released notes", pedalledNotes},
        {"bend and wheel left at their extremes", {0xE0, 0x7F, 0x7F, 0xB0, 1, 127, 0xD0, 127, 0x90, 60, 127}},
    };
    for (const auto& [name, bytes] : streams) {
        SCOPED_TRACE(name);
        freshState();
        patch.hybrid = true; // the richer voice path of the shipped sounds
        apply();
        FakeDevice device(dir(), "midiC0D0");
        ASSERT_TRUE(device.ok());
        scanLogged(dir());
        ASSERT_EQ(openMidiPortCount(), 1u);
        device.send(bytes);
        // One read for every 256 bytes sent, so the loop reads as many times as the stream needs
        // to be consumed.
        for (std::size_t done = 0; done < bytes.size(); done += 256) { // one read of 256 per pass
            readMidi();
            ASSERT_EQ(openMidiPortCount(), 1u);
            // After each read, the port's count of pending data bytes stays at 0 or 1.
            EXPECT_GE(ports[0].have, 0);
            EXPECT_LE(ports[0].have, 1);
        }
        EXPECT_TRUE(renderFinite(*synth, 4));
        // panic must silence track 0 and the sample layer and clear every pedal and bend, whatever
        // the stream left behind.
        panic();
        EXPECT_EQ(synth->activeVoices(), 0);
        // Rendering after panic must not bring any voice back.
        EXPECT_TRUE(renderFinite(*synth, 4));
        EXPECT_EQ(synth->activeVoices(), 0);
        EXPECT_TRUE(sampleVoices().empty());
        EXPECT_TRUE(std::none_of(pedal.begin(), pedal.end(), [](bool down) { return down; }));
        EXPECT_TRUE(std::all_of(bends.begin(), bends.end(), [](float b) { return b == 0.0f; }));
        device.unplug();
        closeMidiPorts();
    }
}

// ---------------------------------------------------------------------------------------------
// Routing, the program's own notes and the dispatcher's guards

TEST_F(MidiDispatchTest, LiveInputPlaysTheSelectedTrackAndFallsBackToTrackZero) {
    // Track 1 is played by extraSynths[0].
    selectedSynthTrack = 1;
    play({0x90, 60, 100, 0xB0, 74, 0, 0xE0, 0, 0});
    EXPECT_EQ(sounding(*extraSynths[0]), (std::vector<Sounding>{{60, 0, true}}));
    EXPECT_TRUE(sounding(*synth).empty());
    EXPECT_TRUE(sampleVoices().empty()); // the sample layer belongs to track 0
    // The bend went to track 1's engine, so the shared bend table for channel 0 is untouched.
    EXPECT_EQ(bends[0], 0.0f);
    EXPECT_NEAR(extraPatches[0].cutoff, 80.0f, 1e-3f);
    EXPECT_NEAR(extraSynths[0]->preset().cutoff, 80.0f, 1e-3f);
    // The cutoff edit changed only track 1's patch.
    EXPECT_EQ(patch.cutoff, vora::Preset{}.cutoff);

    // Without an engine on the selected track, live input falls back to track 0 and its layer.
    extraSynths[0].reset();
    play({0x90, 64, 100});
    EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{64, 0, true}}));
    EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{64, 0, true}}));
}

// While the mixer blends the tracks, live notes and the performance controllers play all three;
// a sound edit stays with the selected track.
TEST_F(MidiDispatchTest, XYBlendingLayersLiveInputAcrossTheThreeTracks) {
    struct Blending {
        // Turns blending on for this test and off at the end of the scope, even when an assertion
        // returns early.
        Blending() { trackMixer.xyEnabled = true; }
        ~Blending() { trackMixer.xyEnabled = false; }
    } blending;
    selectedSynthTrack = 1;
    play({0x90, 60, 100, 0xB0, 74, 0});
    // The note reached all three engines.
    for (vora::Synth* engine : {synth.get(), extraSynths[0].get(), extraSynths[1].get()})
        EXPECT_EQ(sounding(*engine), (std::vector<Sounding>{{60, 0, true}}));
    EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{60, 0, true}}));
    // The cutoff edit reached only track 1, the selected one.
    EXPECT_NEAR(extraPatches[0].cutoff, 80.0f, 1e-3f);
    EXPECT_EQ(patch.cutoff, vora::Preset{}.cutoff);
    EXPECT_EQ(extraPatches[1].cutoff, vora::Preset{}.cutoff);

    play({0xB0, 123, 0}); // all notes off reaches every track
    for (vora::Synth* engine : {synth.get(), extraSynths[0].get(), extraSynths[1].get()})
        EXPECT_EQ(engine->activeVoices(), 0);

    trackMixer.xyEnabled = false;
    // Without blending, only the selected track plays.
    play({0x90, 62, 100});
    EXPECT_EQ(sounding(*extraSynths[0]), (std::vector<Sounding>{{62, 0, true}}));
    EXPECT_EQ(synth->activeVoices() + extraSynths[1]->activeVoices(), 0);
}

TEST_F(MidiDispatchTest, PatternNotesPlayTrackZeroOnTheirOwnChannelWhateverTrackIsSelected) {
    selectedSynthTrack = 2;
    midiInputChannel = 5; // the live filter has no say over the program's own notes
    rollNote(60, 100);
    // Pattern notes use patternChannel on track 0 and in the sample layer, whichever track is
    // selected.
    EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{60, patternChannel, true}}));
    EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{60, patternChannel, true}}));
    EXPECT_TRUE(sounding(*extraSynths[1]).empty());
    // A velocity of 0 releases the pattern note in both places.
    rollNote(60, 0);
    EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{60, patternChannel, false}}));
    EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{60, patternChannel, false}}));

    // Out-of-range values from a damaged pattern: a note outside 0..127 is dropped, a velocity
    // outside 1..127 is held to the range rather than dropping a release.
    freshState();
    rollNote(-3, 100);
    rollNote(200, 100);
    EXPECT_TRUE(sounding(*synth).empty());
    EXPECT_TRUE(sampleVoices().empty());
    rollNote(62, 500);
    // 500 is held to 127, which the engine stores as 1.0.
    EXPECT_FLOAT_EQ(voiceWithNote(*synth, 62).velocity, 1.0f);
    // A negative velocity still releases note 62 rather than being dropped.
    rollNote(62, -1);
    EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{62, patternChannel, false}}));
}

TEST_F(MidiDispatchTest, ChannelsBeyondTheSampleLayerReachOnlyTheEngine) {
    // The sample layer's pedal and bend tables end at channel 18; the engine goes to 79.
    for (int channel : {19, 20, 40, 79}) {
        SCOPED_TRACE(channel);
        freshState();
        // Pedal, bend, note-on, note-off and all-notes-off, all on a channel past the sample
        // layer's tables.
        message(0xB0, 64, 127, channel, nullptr);
        message(0xE0, 0, 0, channel, nullptr);
        message(0x90, 60, 100, channel, nullptr);
        message(0x80, 60, 0, channel, nullptr);
        message(0xB0, 123, 0, channel, nullptr);
        // The sample layer ignores the channel entirely, and its pedal and bend tables stay at
        // rest.
        EXPECT_TRUE(sampleVoices().empty());
        EXPECT_TRUE(std::none_of(pedal.begin(), pedal.end(), [](bool down) { return down; }));
        EXPECT_TRUE(std::all_of(bends.begin(), bends.end(), [](float b) { return b == 0.0f; }));
        // The engine took the note, and all-notes-off cleared it.
        EXPECT_EQ(synth->activeVoices(), 0);
    }
    freshState();
    // Channel 18 is the last one the sample layer takes.
    message(0x90, 60, 100, 18, nullptr);
    EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{60, 18, true}}));
    EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{60, 18, true}}));
    message(0x90, 61, 100, 80, nullptr); // beyond the engine too
    // Channel 80 leaves the engine with only the one note from channel 18.
    EXPECT_EQ(synth->activeVoices(), 1);
    EXPECT_EQ(sampleVoices().size(), 1u);
}

TEST_F(MidiDispatchTest, MessagesWithDataBytesOutsideTheMidiRangeAreDropped) {
    // Each message carries one data value above 127 (128, 1000 or 0xFF), and each must be dropped
    // whole.
    message(0x90, 128, 100, 16, nullptr);
    message(0x90, 60, 128, 16, nullptr);
    message(0xB0, 74, 1000, liveMidiChannel, nullptr);
    message(0xE0, 0x7F, 0xFF, 16, nullptr);
    message(0xF0, 60, 100, 16, nullptr); // not a channel message
    EXPECT_TRUE(sounding(*synth).empty());
    EXPECT_TRUE(sampleVoices().empty());
    EXPECT_EQ(patch.cutoff, vora::Preset{}.cutoff);
    EXPECT_EQ(bends[16], 0.0f);
}

TEST_F(MidiDispatchTest, ClearLiveMidiReleasesOnlyLiveNotes) {
    // Live notes on two statuses and a pedal, then a pattern note that clearLiveMidi must leave
    // alone.
    message(0x90, 60, 100, liveMidiChannel, nullptr);
    message(0x9F, 61, 100, liveMidiChannel, nullptr);
    message(0xB3, 64, 127, liveMidiChannel, nullptr);
    rollNote(62, 100);
    clearLiveMidi();
    EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{62, patternChannel, true}}));
    EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{62, patternChannel, true}}));
    // The pedal from 0xB3, stored at index 3, is lifted along with the live notes.
    EXPECT_FALSE(pedal[3]);

    // On another track the live notes go, the sample layer keeps track 0's pattern note.
    selectedSynthTrack = 1;
    message(0x90, 64, 100, liveMidiChannel, nullptr);
    clearLiveMidi();
    EXPECT_EQ(extraSynths[0]->activeVoices(), 0);
    // The pattern note on track 0 survives a clear made while track 1 is selected.
    EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{62, patternChannel, true}}));
}

TEST_F(MidiDispatchTest, PanicSilencesTrackZeroAndTheSampleLayerButNotTheOtherTracks) {
    message(0x90, 60, 100, liveMidiChannel, nullptr);
    rollNote(62, 100);
    // Channel 40 is beyond the sample layer but within the engine.
    message(0x90, 63, 100, 40, nullptr);
    message(0xB0, 64, 127, 16, nullptr);
    message(0xE0, 0, 0, 16, nullptr);
    // A note sent straight to track 1's engine, which panic leaves alone.
    message(0x90, 70, 100, liveMidiChannel, extraSynths[0].get());
    panic();
    EXPECT_TRUE(sounding(*synth).empty());
    EXPECT_EQ(synth->activeVoices(), 0);
    EXPECT_TRUE(sampleVoices().empty());
    EXPECT_FALSE(pedal[16]);
    EXPECT_EQ(bends[16], 0.0f);
    EXPECT_EQ(sounding(*extraSynths[0]), (std::vector<Sounding>{{70, 0, true}}));
}

// ---------------------------------------------------------------------------------------------
// Devices: scanning, reading, unplugging

using MidiDeviceTest = MidiTest;

TEST_F(MidiDeviceTest, OnlyRawMidiDeviceNamesAreOpened) {
    std::vector<std::unique_ptr<FakeDevice>> others;
    // Names that differ from midiC<digits>D<digits> in case, in extra or missing parts, or by
    // signs or spaces; none of them may be opened.
    for (const char* name : {"midiC1D0x", "midiC1", "midi", "pcmC0D0p", "midiC-1D0", "midiC+1D0", "midiC 1D0",
                             "midiCD0", "midiC1D", "MIDIC1D0", "xmidiC1D0"}) {
        others.push_back(std::make_unique<FakeDevice>(dir(), name));
        ASSERT_TRUE(others.back()->ok()) << name;
    }
    scanMidi(dir());
    EXPECT_EQ(openMidiPortCount(), 0u);
    // The status is unchanged because nothing was opened.
    EXPECT_EQ(midiStatus, "CONNECT USB MIDI KEYBOARD");

    // Multi-digit card and device numbers are accepted.
    FakeDevice keyboard(dir(), "midiC12D3");
    ASSERT_TRUE(keyboard.ok());
    const std::string log = scanLogged(dir());
    EXPECT_EQ(scanLogged(dir()), ""); // an open device is not opened twice
    ASSERT_EQ(openMidiPortCount(), 1u);
    EXPECT_EQ(ports[0].path, keyboard.path());
    EXPECT_EQ(midiStatus, "MIDI CONNECTED: " + keyboard.path());
    // One log line for each opened device.
    EXPECT_EQ(log, "MIDI open " + keyboard.path() + "\n");
    // A new port starts with no status byte, no pending data, and not inside a sysex.
    EXPECT_EQ(ports[0].command, 0);
    EXPECT_EQ(ports[0].have, 0);
    EXPECT_FALSE(ports[0].sysex);
}

TEST_F(MidiDeviceTest, AtMostEightPortsAndAFreedPlaceIsTakenAgain) {
    std::vector<std::unique_ptr<FakeDevice>> devices;
    for (int card = 0; card < 9; ++card) {
        devices.push_back(std::make_unique<FakeDevice>(dir(), "midiC" + std::to_string(card) + "D0"));
        ASSERT_TRUE(devices.back()->ok());
    }
    // A second scan must not add a ninth port past the cap.
    scanLogged(dir());
    scanLogged(dir());
    EXPECT_EQ(openMidiPortCount(), 8u);

    // The ninth device goes in once a keyboard is pulled.
    const std::string pulled = ports[3].path;
    const auto gone =
        std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d->path() == pulled; });
    ASSERT_NE(gone, devices.end());
    // Destroying the device closes its writer and removes its node, so the read sees end of file
    // and the rescan cannot reopen that path.
    devices.erase(gone); // unplugged, and its node is gone from the folder
    // The read finds end of file on the pulled port and drops it.
    readMidi();
    EXPECT_EQ(openMidiPortCount(), 7u);
    // The freed place goes to the ninth device, so the open ports match the eight devices left.
    scanLogged(dir());
    std::vector<std::string> open, expected;
    for (const MidiPort& port : ports) open.push_back(port.path);
    for (const auto& device : devices) expected.push_back(device->path());
    std::sort(open.begin(), open.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(open, expected);
}

TEST_F(MidiDeviceTest, UnpluggingReleasesLiveNotesAndTheNextPortIsStillRead) {
    FakeDevice first(dir(), "midiC1D0");
    FakeDevice second(dir(), "midiC2D0");
    ASSERT_TRUE(first.ok() && second.ok());
    scanLogged(dir());
    ASSERT_EQ(openMidiPortCount(), 2u);
    // Directory order decides which device was opened first; the first port is pulled.
    FakeDevice& pulled = ports[0].path == first.path() ? first : second;
    FakeDevice& kept = &pulled == &first ? second : first;
    const std::string keptPath = kept.path();

    // A held note and the pedal down on channel 0, both from the port that will be pulled.
    pulled.send({0x90, 60, 100, 0xB0, 64, 127});
    readMidi();
    ASSERT_EQ(synth->activeVoices(), 1);
    ASSERT_TRUE(pedal[0]);

    // Nothing waiting is not an end: both ports stay.
    readMidi();
    EXPECT_EQ(openMidiPortCount(), 2u);

    pulled.unplug();
    // The kept keyboard's note arrives in the same pass that finds the pulled port closed.
    kept.send({0x91, 64, 100});
    readMidi();
    EXPECT_EQ(midiStatus, "MIDI DISCONNECTED - LIVE NOTES RESET");
    ASSERT_EQ(openMidiPortCount(), 1u);
    EXPECT_EQ(ports[0].path, keptPath);
    // The pulled keyboard's pedal goes along with its notes.
    EXPECT_FALSE(pedal[0]);
    // Note 60 was reset with the pulled keyboard; the second keyboard's note came after.
    EXPECT_EQ(sounding(*synth), (std::vector<Sounding>{{64, 1, true}}));
    EXPECT_EQ(sampleVoices(), (std::vector<Sounding>{{64, 1, true}}));
}

TEST_F(MidiDeviceTest, OneReadOfAtMost256BytesPerPortAndPass) {
    // 300 clock bytes push the note-on past the first 256-byte read. The first pass sees only
    // clocks, and the second sees the 44 clocks left and the note.
    Bytes bytes(300, 0xF8);
    bytes.insert(bytes.end(), {0x90, 60, 100});
    FakeDevice keyboard(dir(), "midiC1D0");
    ASSERT_TRUE(keyboard.ok());
    scanLogged(dir());
    keyboard.send(bytes);
    readMidi();
    EXPECT_EQ(synth->activeVoices(), 0);
    readMidi();
    EXPECT_EQ(synth->activeVoices(), 1);
}

TEST_F(MidiDeviceTest, MissingFolderAndUnopenableDevicesAreQuietAndRetried) {
    // A folder that does not exist opens nothing and leaves the status as it was.
    scanMidi(dir() + "/absent");
    EXPECT_EQ(openMidiPortCount(), 0u);
    EXPECT_EQ(midiStatus, "CONNECT USB MIDI KEYBOARD");

    // A device node that is listed but cannot be opened yet, as while udev settles.
    const std::string target = dir() + "/later";
    // A link named like a device that points at a path not yet present, so opening it fails.
    ASSERT_EQ(symlink(target.c_str(), (dir() + "/midiC3D0").c_str()), 0);
    // A failed open logs nothing, and the name is tried again on the next scan.
    EXPECT_EQ(scanLogged(dir()), "");
    EXPECT_EQ(openMidiPortCount(), 0u);

    // Creating the target makes the link openable.
    FakeDevice appears(dir(), "later");
    ASSERT_TRUE(appears.ok());
    scanLogged(dir());
    EXPECT_EQ(openMidiPortCount(), 1u);
}

TEST_F(MidiDeviceTest, FolderComesFromTheEnvironmentWhenSet) {
    const char* saved = std::getenv("ZANTO_MIDI_DIR");
    const std::string previous = saved ? saved : "";
    unsetenv("ZANTO_MIDI_DIR");
    // With the variable unset, the default folder is /dev/snd.
    EXPECT_EQ(midiFolder(), "/dev/snd");
    setenv("ZANTO_MIDI_DIR", "", 1);
    // An empty value counts as unset.
    EXPECT_EQ(midiFolder(), "/dev/snd");

    setenv("ZANTO_MIDI_DIR", dir().c_str(), 1);
    FakeDevice keyboard(dir(), "midiC0D0");
    ASSERT_TRUE(keyboard.ok());
    testing::internal::CaptureStderr();
    // scanMidi with no argument scans the folder taken from the environment.
    scanMidi();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MIDI open " + keyboard.path() + "\n");
    EXPECT_EQ(openMidiPortCount(), 1u);

    // Puts the variable back as it was before the test.
    if (saved)
        setenv("ZANTO_MIDI_DIR", previous.c_str(), 1);
    else
        unsetenv("ZANTO_MIDI_DIR");
}

} // namespace
