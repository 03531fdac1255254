// The factory MIDI patterns, one list per genre folder. Every piece is composed here from the
// toolkit of midigen_compose.h; nothing is transcribed from anywhere.
#pragma once

#include "midigen_smf.h"

#include <vector>

namespace midigen {

// General MIDI programs the parts ask for in other software (0-based).
namespace program {
constexpr int piano = 0, electricPiano = 4, organ = 16, fingerBass = 33, synthBass = 38, brass = 61,
              squareLead = 80, sawLead = 81, warmPad = 89, choirPad = 91, choir = 52, vibraphone = 11,
              glockenspiel = 9, tubularBells = 14, harp = 46, strings = 48;
}

std::vector<Piece> clubPieces();
std::vector<Piece> hipHopPieces();
std::vector<Piece> keysPieces();
std::vector<Piece> ambientPieces();
std::vector<Piece> retroPieces();

} // namespace midigen
