// Writes the ten demo projects of the PROJECT page into the folder given on the command line (the
// build's Projects/Factory), as Demo-1 .. Demo-10 in the order of `demoNames`. Each piece is set
// up as the program's own state on the engines the program starts with, and saved with the
// program's own project save, so a demo is exactly what a user's save of that music would be.
//
// Run it in the working folder that holds the factory Samples/ and DrumSamples/: the sounds and
// the drums refer to their WAV files relative to it, and are loaded from there while the demos
// are made. The folder given is the generator's alone: it is emptied first. Any fault ends the
// run with status 1.
#include "demogen_pieces.h"

#include "files/project.h"
#include "shell/startup.h"
#include "shell/tracks.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using Piece = demogen::Demo (*)();

// In the order of demoNames.
constexpr std::array<Piece, demoCount> pieces = {
    demogen::neonTransit, demogen::nightDrive, demogen::glassCircuit, demogen::blueHour,
    demogen::copperSteps, demogen::slowBloom,  demogen::afterimage,   demogen::signalLost,
    demogen::velvetBreaks, demogen::orbitHouse,
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <Projects/Factory folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    std::error_code error;
    std::filesystem::remove_all(root, error);
    if (!makeDemoBank()) {
        std::fputs("demogen: out of memory for the sample pool\n", stderr);
        return 1;
    }
    prepareMainTrack();
    prepareExtraTracks();
    for (std::size_t n = 0; n < pieces.size(); ++n) {
        const std::filesystem::path folder = root / ("Demo-" + std::to_string(n + 1));
        if (!std::filesystem::create_directories(folder, error)) {
            std::fprintf(stderr, "demogen: cannot create %s\n", folder.c_str());
            return 1;
        }
        if (const std::string fault = demogen::build(pieces[n](), folder.string()); !fault.empty()) {
            std::fprintf(stderr, "demogen: %s: %s\n", demoNames[n], fault.c_str());
            return 1;
        }
    }
    return 0;
}
