/*
 * Finds and decodes drum WAV files below the sample folder, and loads and installs the two
 * built-in kits. drumSamplePath checks a name one component at a time against the disk before
 * readDrumSample reads and decodes the file. loadPylonKit reads all eight samples of a kit into a
 * PreparedDrumKit, and installDrumKit then swaps that kit in place of the live samples and names.
 */
#include "sequencer/drum_sample_file.h"

#include <vora/file_io.h>
#include <vora/wavetable_io.h>

#include <algorithm>
#include <exception>
#include <sys/stat.h>

const char* const drumSampleFolder = "DrumSamples";
const char* const pylonKitFolder = "Pylon House Core/";

const std::array<std::array<const char*, drumParts>, pylonKitCount> pylonKitFiles = {{
    {"kicks/deep-01.wav", "snares/body-01.wav", "hats/closed-01.wav", "hats/open-01.wav",
     "claps/classic-01.wav", "percs/tick-01.wav", "percs/tom-01.wav", "cymbals/ride-01.wav"},
    {"kicks/punch-02.wav", "snares/snap-01.wav", "hats/closed-05.wav", "hats/open-03.wav",
     "claps/classic-03.wav", "percs/tick-02.wav", "percs/tom-03.wav", "cymbals/crash-01.wav"},
}};

namespace {

// Joins "DrumSamples/" and the components of `name`, checking each step on disk as it goes.
bool drumSamplePath(std::string_view name, std::string& path) {
    // The view is given an explicit length of 3 so that the NUL is part of the search set; a plain
    // literal would end before it.
    if (name.empty() || name.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos)
        return false;
    path = drumSampleFolder;
    struct stat info {};
    // The folder itself must be a directory; lstat does not follow links, so a symbolic link in
    // its place is refused.
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    std::size_t start = 0;
    while (true) {
        // For the last component `find` returns npos, and min turns that into name.size(). For
        // "kicks/deep-01.wav" the first part ends at 5; the next starts at 6 and ends at 17, the
        // end of the name.
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        path += '/';
        path += part;
        // Each prefix is checked with lstat as it is built, so no component can be a link,
        // including the file itself.
        if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
        // Only the last component may be a file; it must be regular and its size must lie between
        // the WAV bounds.
        if (end == name.size())
            return S_ISREG(info.st_mode) && info.st_size >= static_cast<off_t>(vora::minWaveFileBytes) &&
                   info.st_size <= static_cast<off_t>(vora::maxWaveFileBytes);
        if (!S_ISDIR(info.st_mode)) return false;
        start = end + 1;
    }
}

} // namespace

bool readDrumSample(std::string_view name, DrumSample& sample) {
    try {
        std::string path;
        std::string bytes;
        if (!drumSamplePath(name, path) || !vora::readWholeFile(path, bytes, vora::maxWaveFileBytes))
            return false;
        DrumSample read;
        std::string error;
        if (!vora::decodeWave(bytes, read.pcm, read.rate, error)) return false;
        // A longer sound is cut to maxDrumSampleFrames, and shrink_to_fit releases the memory the
        // cut frees.
        if (read.pcm.size() > maxDrumSampleFrames) {
            read.pcm.resize(maxDrumSampleFrames);
            read.pcm.shrink_to_fit();
        }
        // Every value is held to -1..1, whatever the decoder returned.
        for (float& value : read.pcm) value = std::clamp(value, -1.0f, 1.0f);
        sample = std::move(read);
        return true;
    } catch (const std::exception&) { return false; }
}

std::optional<PreparedDrumKit> loadPylonKit(int kit) {
    if (kit < 0 || kit >= pylonKitCount) return std::nullopt;
    try {
        PreparedDrumKit prepared;
        for (std::size_t i = 0; i < drumParts; ++i) {
            // The name keeps the kit folder, for example "Pylon House Core/kicks/deep-01.wav", so
            // it can be passed back to readDrumSample like any user sample name.
            prepared.names[i] = std::string(pylonKitFolder) + pylonKitFiles[static_cast<std::size_t>(kit)][i];
            if (!readDrumSample(prepared.names[i], prepared.samples[i])) return std::nullopt;
        }
        return prepared;
    } catch (const std::exception&) { return std::nullopt; }
}

void installDrumKit(PreparedDrumKit& kit, DrumSamples& samples, DrumFileNames& names, DrumEngine& engine,
                    DrumPattern& pattern) {
    // The swap leaves `kit` holding the replaced samples and names.
    samples.swap(kit.samples);
    names.swap(kit.names);
    // Resetting the engine stops the voices started from the old samples.
    engine.reset();
    pattern.enabled = true;
}

// Any kit other than 0 reports the punch kit.
const char* pylonKitLoaded(int kit) { return kit == 0 ? "LOADED PYLON DEEP KIT" : "LOADED PYLON PUNCH KIT"; }
