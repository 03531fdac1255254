#include "shell/midi.h"

#include "sequencer/grain_live.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/sample_layer.h"
#include "shell/settings.h"
#include "shell/tracks.h"

#include <vora/synth.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// Reserved up front: ports are removed under the audio lock and must never reallocate there.
std::vector<MidiPort> ports = [] {
    std::vector<MidiPort> list;
    list.reserve(maxMidiPorts);
    return list;
}();
std::array<int, 128> recordedStarts{};

namespace {

constexpr std::size_t readChunk = 256;
constexpr int liveChannels = 16;

// The raw MIDI device name: "midiC", card digits, "D", device digits, nothing else. Digits only,
// so a listed name can never carry a sign, a space or a separator into the path.
bool isMidiDeviceName(const char* name) {
    if (std::strncmp(name, "midiC", 5) != 0) return false;
    const char* p = name + 5;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == digits || *p != 'D') return false;
    digits = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    return p != digits && *p == '\0';
}

bool portOpen(const std::string& path) {
    return std::any_of(ports.begin(), ports.end(), [&](const MidiPort& port) { return port.path == path; });
}

bool isDataByte(unsigned value) { return value <= 0x7F; }

// Program change and channel pressure carry one data byte, every other channel message two.
int dataBytesOf(unsigned command) {
    const unsigned kind = command & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

bool passesChannelFilter(unsigned command) {
    return midiInputChannel == 0 || midiInputChannel == static_cast<int>(command & 0x0F) + 1;
}

// The sample layer follows track 0 only; its pedal and bend tables cover channels 0..18.
bool sampleChannel(int channel) { return channel >= 0 && channel < sampleChannelCount; }

void controlChange(vora::Synth& target, bool trackZero, unsigned controller, unsigned value, int channel) {
    switch (controller) {
    case 1:
        target.modWheel(value / 127.0f, channel);
        break;
    case 64:
        if (trackZero && sampleChannel(channel)) pedal[channel] = value > 63;
        target.sustain(value > 63, channel);
        break;
    case 74:
        // 80 Hz to 16 kHz along an exponential sweep, on the sound the editor shows.
        editorPatch().cutoff = 80.0f * std::pow(200.0f, value / 127.0f);
        apply();
        break;
    case 120: // all sound off
    case 123: // all notes off
        target.panicChannel(channel);
        if (trackZero) resetSampleChannel(channel);
        break;
    default:
        break;
    }
}

// Whether a live message is layered across the tracks: notes and the performance controllers
// are; a sound edit such as the cutoff controller stays with the selected track.
bool layered(unsigned status, unsigned data1) {
    if ((status & 0xF0) != 0xB0) return true;
    return data1 == 1 || data1 == 64 || data1 == 120 || data1 == 123;
}

void clearLiveChannels(vora::Synth& engine) {
    const bool trackZero = &engine == synth.get();
    for (int channel = 0; channel < liveChannels; ++channel) {
        engine.panicChannel(channel);
        if (trackZero) resetSampleChannel(channel);
    }
}

} // namespace

std::string midiFolder() {
    const char* folder = std::getenv("ZANTO_MIDI_DIR");
    return folder && *folder ? folder : "/dev/snd";
}

void scanMidi(const std::string& folder) {
    if (ports.size() >= maxMidiPorts) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
    while (ports.size() < maxMidiPorts) {
        const dirent* entry = readdir(dir);
        if (!entry) break;
        if (!isMidiDeviceName(entry->d_name)) continue;
        std::string path = prefix + entry->d_name;
        if (portOpen(path)) continue;
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue; // tried again on the next scan
        MidiPort port;
        port.fd = fd;
        port.path = std::move(path);
        ports.push_back(port);
        midiStatus = "MIDI CONNECTED: " + ports.back().path;
        std::fprintf(stderr, "MIDI open %s\n", ports.back().path.c_str());
    }
    closedir(dir);
}

void readMidi() {
    unsigned char buffer[readChunk];
    std::size_t i = 0;
    while (i < ports.size()) {
        const ssize_t count = read(ports[i].fd, buffer, sizeof buffer);
        if (count > 0) {
            for (ssize_t b = 0; b < count; ++b) midiByte(ports[i], buffer[b]);
            ++i;
            continue;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            ++i;
            continue;
        }
        // End of file (the device went away) or a hard error.
        close(ports[i].fd);
        ports.erase(ports.begin() + static_cast<std::ptrdiff_t>(i));
        clearLiveMidi();
        midiStatus = "MIDI DISCONNECTED - LIVE NOTES RESET";
    }
}

void midiByte(MidiPort& port, unsigned char byte) {
    if (byte >= 0xF8) return; // real-time bytes may fall anywhere, even inside a message
    if (byte == 0xF0) {
        port.command = 0;
        port.sysex = true;
        return;
    }
    if (byte == 0xF7) {
        port.sysex = false;
        port.command = 0;
        return;
    }
    if (byte >= 0xF1) {
        port.command = 0;
        port.have = 0;
        return;
    }
    if (byte >= 0x80) {
        port.command = byte;
        port.have = 0;
        port.sysex = false;
        return;
    }
    if (port.sysex || port.command == 0) return;
    const int needed = dataBytesOf(port.command);
    if (port.have < 0 || port.have >= needed) port.have = 0;
    port.data[static_cast<std::size_t>(port.have++)] = byte;
    if (port.have < needed) return;
    port.have = 0; // running status: the command stays for the next message
    if (passesChannelFilter(port.command))
        message(port.command, port.data[0], needed == 1 ? 0 : port.data[1], liveMidiChannel, nullptr);
}

void message(unsigned status, unsigned data1, unsigned data2, int sourceChannel, vora::Synth* target) {
    if (status < 0x80 || status > 0xEF || !isDataByte(data1) || !isDataByte(data2)) return;
    const bool live = sourceChannel < 0;
    if (live && !target) {
        // Recorded here, ahead of the layering below, so that a layered note is recorded once.
        recordMidi(status, data1, data2);
        const std::array<vora::Synth*, 3> mix = liveMixTargets();
        const bool mixing = std::any_of(mix.begin(), mix.end(), [](vora::Synth* s) { return s != nullptr; });
        if (mixing && layered(status, data1)) {
            for (vora::Synth* engine : mix)
                if (engine) message(status, data1, data2, liveMidiChannel, engine);
            return;
        }
        target = selectedMidiSynth();
    }
    if (!target) target = synth.get();
    if (!target) return;

    const int channel = live ? static_cast<int>(status & 0x0F) : sourceChannel;
    const bool trackZero = target == synth.get();
    const int note = static_cast<int>(data1);
    switch (status & 0xF0) {
    case 0x90:
        if (data2 > 0) {
            target->noteOn(note, data2 / 127.0f, channel);
            if (trackZero) startSampleVoice(note, data2 / 127.0f, channel);
            break;
        }
        [[fallthrough]]; // note-on with velocity 0 is a note-off
    case 0x80:
        target->noteOff(note, channel);
        if (trackZero) releaseSampleVoices(note, channel);
        break;
    case 0xB0:
        controlChange(*target, trackZero, data1, data2, channel);
        break;
    case 0xD0:
        target->pressure(data1 / 127.0f, channel);
        break;
    case 0xE0: {
        const int value = static_cast<int>(data1 + 128 * data2) - 8192;
        if (trackZero && sampleChannel(channel)) bends[channel] = value / 8192.0f;
        target->pitchBend(value, channel);
        break;
    }
    default: // polyphonic pressure and program change are not used
        break;
    }
}

void recordMidi(unsigned status, unsigned note, unsigned velocity) {
    if (note > 127 || !pianoRoll.recording || pianoRoll.countInTicks != 0 || pianoRoll.playhead < 0) return;
    const unsigned kind = status & 0xF0;
    if (kind != 0x80 && kind != 0x90) return;
    PianoRoll& pattern = editPattern();
    const int steps = pattern.ticks();
    const int grid = drumDivisions[static_cast<std::size_t>(std::clamp(pianoRoll.resolution, 0, 5))];
    // The edited roll's own position: an extra roll of another length wraps at its own end, so
    // the master's playhead would put the note where it is not heard.
    const int playhead = pattern.playing() ? pattern.playhead : pianoRoll.playhead;
    int& started = recordedStarts[note];
    if (kind == 0x90 && velocity > 0) {
        const int step = (playhead + grid / 2) / grid * grid % steps;
        PianoRoll::Note& cell = pattern.notes[static_cast<std::size_t>(step)][note];
        cell.velocity = static_cast<std::uint8_t>(velocity);
        cell.length = static_cast<std::uint16_t>(std::max(1, grid * 3 / 4));
        started = step + 1;
        return;
    }
    if (started == 0) return;
    const int step = started - 1;
    started = 0;
    if (step >= steps) return; // the pattern shrank since the note began
    const int elapsed = ((playhead - step) % steps + steps) % steps;
    // A release just before the quantised start wraps to almost a whole loop: it was a short note.
    const int length = elapsed > steps - grid ? 1 : std::max(elapsed, 1);
    pattern.notes[static_cast<std::size_t>(step)][note].length = static_cast<std::uint16_t>(length);
}

void rollNote(int note, int velocity) {
    // A note outside 0..127 is dropped by message(); velocities are held to the data range so a
    // stray value never turns a release into a dropped message and a stuck note.
    if (note < 0) return;
    const unsigned level = static_cast<unsigned>(std::clamp(velocity, 0, 127));
    message(level > 0 ? 0x90 : 0x80, static_cast<unsigned>(note), level, patternChannel, nullptr);
}

std::array<vora::Synth*, 3> liveMixTargets() {
    if (!trackMixer.xyEnabled) return {nullptr, nullptr, nullptr};
    return {synth.get(), extraSynths[0].get(), extraSynths[1].get()};
}

void clearLiveMidi() {
    vora::Synth* selected = selectedMidiSynth();
    if (selected) clearLiveChannels(*selected);
    // While the mixer layers live input, every track holds live notes.
    for (vora::Synth* engine : liveMixTargets())
        if (engine && engine != selected) clearLiveChannels(*engine);
}

void clearLiveMidiOnEveryTrack() {
    for (int track = 0; track < 3; ++track)
        if (vora::Synth* engine = engineFor(track)) clearLiveChannels(*engine);
}

void panic() {
    // The audio thread stops the generators that are switched off and releases their notes.
    for (GrainGenerator& generator : grainGenerators) generator.enabled = 0;
    // The engine is silenced below, so the roll's notes need no note-offs of their own.
    pianoRoll.remaining.fill(0);
    pianoRoll.countInTicks = 0;
    pianoRoll.playhead = -1;
    pianoRoll.recording = false;
    if (synth) synth->panic();
    resetSampleLayer();
}

void closeMidiPorts() {
    for (const MidiPort& port : ports) close(port.fd);
    ports.clear();
}

std::size_t openMidiPortCount() { return ports.size(); }
