// The song as text: the mixer with its XY pad and recorded motion, then the arrangement. Projects
// keep it in their "song.zanto".
//
// Version history of the song text (the reader takes every version, the writer writes the last):
//   1  up to 16 bars; the mixer strips and one row of 16 sound cells per synth track
//   2  a row of 16 stored-pattern cells per track (the drums included) after the sound rows
//   3  rows of 64 cells, so up to 64 bars
//   4  the XY pad: blending on or off and its live position, after the first line
//   5  the recorded XY motion: a point count and one line per point, after the pad
#pragma once

#include "sequencer/song.h"

#include <string>
#include <string_view>

constexpr int songTextVersion = 5;

// The song text of the current version. Values the reader would refuse are held to their limits,
// and motion points out of order or beyond the song's longest length are left out, so whatever
// is written reads back.
std::string writeSong(const SongMixer& mixer, const SongArrangement& song);

// Reads a song text of any version. On success the mixer's strips, XY pad and motion and the whole
// arrangement are replaced; on the first token that is malformed or out of its range the read
// fails and neither is changed.
bool readSong(std::string_view text, SongMixer& mixer, SongArrangement& song);
