// Writes the factory MIDI patterns of the pattern browser: one folder per genre under the folder
// given on the command line (the build's MIDI/Factory), seven original pieces in each, composed
// by the rules of midigen_compose.h and stored in every layout the importer reads.
//
// Each genre folder is the generator's alone: it is emptied first, so a renamed piece leaves no
// stale file behind. Any fault of a piece or of a write ends the run with status 1.
#include "midigen_pieces.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Genre {
    const char* folder; // the browser's genre name
    std::function<std::vector<midigen::Piece>()> pieces;
};

const std::vector<Genre> genres = {
    {"Club", midigen::clubPieces},       {"Hip-Hop", midigen::hipHopPieces}, {"Keys", midigen::keysPieces},
    {"Ambient", midigen::ambientPieces}, {"Retro", midigen::retroPieces},
};

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

bool writeGenre(const std::filesystem::path& folder, std::vector<midigen::Piece> pieces) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!std::filesystem::create_directories(folder, error)) {
        std::fprintf(stderr, "midigen: cannot create %s\n", folder.c_str());
        return false;
    }
    std::set<std::string> names;
    for (midigen::Piece& piece : pieces) {
        if (const std::string fault = midigen::settle(piece); !fault.empty()) {
            std::fprintf(stderr, "midigen: %s: %s\n", piece.name.c_str(), fault.c_str());
            return false;
        }
        if (!names.insert(piece.name).second) {
            std::fprintf(stderr, "midigen: two pieces are named %s\n", piece.name.c_str());
            return false;
        }
        const std::filesystem::path path = folder / (piece.name + ".mid");
        if (!writeFile(path, midigen::encodeSmf(piece))) {
            std::fprintf(stderr, "midigen: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <MIDI/Factory folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const Genre& genre : genres)
        if (!writeGenre(root / genre.folder, genre.pieces())) return 1;
    return 0;
}
