// What SDL's disk audio driver wrote while the program ran: the exact stream the program handed
// to its playback device (interleaved signed 16-bit stereo at 48 kHz), and measurements on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

constexpr int captureRate = 48000;

// The program clips its output to +-0.95 and converts with truncation toward zero: no sample of a
// healthy stream lies beyond this.
constexpr int captureRail = 31128;

inline std::size_t framesOf(double seconds) { return static_cast<std::size_t>(seconds * captureRate); }

struct Capture {
    std::vector<std::int16_t> samples; // left, right, left, right, ...

    std::size_t frames() const { return samples.size() / 2; }
    float mono(std::size_t frame) const { return (samples[2 * frame] + samples[2 * frame + 1]) / 2.0f; }
};

Capture readCapture(const std::string& path);
// Frames written so far (the driver appends as it plays).
std::size_t captureFramesOnDisk(const std::string& path);
bool writeWav(const Capture& capture, const std::string& path);
// A 16-bit stereo WAV file as a capture: the frames after its 44-byte header, the header alone in
// `header`.
Capture readWav(const std::string& path, std::string& header);

// First and last frame in [from, to) with any sample other than 0.
std::optional<std::size_t> firstSound(const Capture& capture, std::size_t from, std::size_t to);
std::optional<std::size_t> lastSound(const Capture& capture, std::size_t from, std::size_t to);
// The largest magnitude of any sample in [from, to).
int peak(const Capture& capture, std::size_t from, std::size_t to);
// The fundamental of the stretch [from, to) in Hz (a difference-function pitch estimate on the mono
// sum), or 0 when no periodic sound between 50 and 2000 Hz is found.
double pitchHz(const Capture& capture, std::size_t from, std::size_t to);
// The amplitude (0..1 of full scale) of the sine component at `hz` in the mono sum over [from, to).
double toneLevel(const Capture& capture, std::size_t from, std::size_t to, double hz);
// The longest run of frames in which one channel holds the same value other than 0: a stuck
// output, which no sound the program makes can hold for long.
std::size_t longestStuckRun(const Capture& capture);

} // namespace e2e
