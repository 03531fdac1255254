// A composed piece and its Standard MIDI File image. The factory set stores its pieces in every
// layout the importer reads (format 0 and 1; 48, 96 and 480 ticks per quarter note; running
// status or not; note-offs as 0x8n or as note-ons of velocity 0), so each path of the import
// meets real material.
#pragma once

#include "midigen_compose.h"

#include <cstdint>
#include <string>
#include <vector>

namespace midigen {

struct Part {
    std::string name;
    int channel; // 0..15, a different one for each part
    int program; // General MIDI program, for other software that opens the file
    Notes notes;
};

struct Layout {
    int format = 1;    // 0: one track for everything; 1: a tempo track, then one track per part
    int division = 48; // ticks per quarter note: 48, 96 or 480
    bool runningStatus = false;
    bool zeroVelocityOffs = false;
};

struct Piece {
    std::string name;        // the file name without ".mid"; the name a loaded pattern shows
    std::string description; // stored as a text event
    int bpm;
    int bars;
    int keyTonic; // pitch class, for the key signature
    bool minorKey;
    Layout layout;
    std::vector<Part> parts = {};
};

// Makes the piece import exactly: notes are cut at the last bar line, a note of a pitch ends
// where the next note of that pitch begins (in any part, since the import merges the channels
// into one pattern), and of two notes of one pitch starting together only the louder stays.
// Returns what is wrong with the piece after that (a pitch or velocity out of range, a bad
// length or layout), or an empty text.
std::string settle(Piece& piece);

std::vector<std::uint8_t> encodeSmf(const Piece& piece);

} // namespace midigen
