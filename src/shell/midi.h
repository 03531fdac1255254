// MIDI input: raw MIDI devices found by name, their byte streams parsed with running status, and
// the dispatcher that turns channel messages into engine and sample-layer calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vora {
class Synth;
}

// One open raw MIDI device and the state of its parser.
struct MidiPort {
    int fd = -1;                            // opened read-only and non-blocking
    std::string path;                       // full device path
    std::uint8_t command = 0;               // running status; 0 = none
    std::array<std::uint8_t, 2> data{0, 0}; // data bytes of the message being collected
    int have = 0;                           // data bytes collected so far (0..2)
    bool sysex = false;                     // inside a system-exclusive message
};

constexpr std::size_t maxMidiPorts = 8;
// Live MIDI arrives with source channel -1; the status byte then carries the channel.
constexpr int liveMidiChannel = -1;
// Source channel of the track patterns' notes.
constexpr int patternChannel = 16;

extern std::vector<MidiPort> ports;         // at most maxMidiPorts, in the order they were opened
extern std::array<int, 128> recordedStarts; // per note the step + 1 where a recorded note began; 0 = none

// "ZANTO_MIDI_DIR" when set and not empty (tests point it at a folder of FIFOs), else "/dev/snd".
std::string midiFolder();

// Opens devices named midiC<card>D<device> in `folder` that are not open yet, up to maxMidiPorts.
void scanMidi(const std::string& folder = midiFolder());

// Reads each port once and parses what arrived; drops ports that ended or failed, releasing the
// live notes. Call with the audio lock held.
void readMidi();

// Feeds one byte to the port's parser; a completed channel message that passes the input channel
// filter goes to message() as live input.
void midiByte(MidiPort& port, unsigned char byte);

// Dispatches one channel message. `sourceChannel` < 0 is live input (channel from the status
// byte); >= 0 is one of the program's own channels. A null `target` lets the dispatcher choose:
// live input plays the selected track (or all three while the mixer layers them), the program's
// own notes play track 0.
void message(unsigned status, unsigned data1, unsigned data2, int sourceChannel, vora::Synth* target);

// Writes a live note into the edited pattern while the transport records (after the count-in),
// its start quantised to the nearest grid line and its length set at the note-off.
void recordMidi(unsigned status, unsigned note, unsigned velocity);

// The note path of the track-0 pattern; velocity 0 releases the note.
void rollNote(int note, int velocity);

// The three track engines while the mixer layers live input across them, else three nulls.
std::array<vora::Synth*, 3> liveMixTargets();

// Releases every live note (channels 0..15) of the engines live input plays.
void clearLiveMidi();

// clearLiveMidi for all three tracks, whichever is selected or layered: for when the note-offs of
// live notes may never come (the window lost the focus) or would go to another track.
void clearLiveMidiOnEveryTrack();

// Stops track 0's pattern and silences track 0 and the sample layer at once.
void panic();

// Closes every port; for shutdown.
void closeMidiPorts();

// The number of open ports, for the statistics line.
std::size_t openMidiPortCount();
