// The ten demo pieces, in the order of the PROJECT page, and the few helpers they share. Every
// piece is composed here with the toolkit of midigen_compose.h; nothing is transcribed.
#pragma once

#include "demogen_build.h"

#include <vora/factory_bank.h>

namespace demogen {

using namespace midigen;

// A library sound by its factory number (categories 0..4 of the PRESET page).
inline Track factorySound(int number) {
    Track track;
    constexpr int firsts[] = {0, 56, 64, 72, 80};
    int category = 0;
    for (int c = 0; c < 5; ++c)
        if (number >= firsts[c]) category = c;
    track.category = category;
    track.index = number - firsts[category];
    return track;
}
// One of the genre starting points (category 5) or the further sounds (category 6).
inline Track genreSound(int index) {
    Track track;
    track.category = 5;
    track.index = index;
    return track;
}
inline Track newSound(int index) {
    Track track;
    track.category = 6;
    track.index = index;
    return track;
}

// Notes composed from tick 0 for `bars` bars, placed from bar `first` on.
inline Notes atBar(const Notes& notes, int first, int bars) {
    return shifted(notes, first * bar, (first + bars) * bar);
}

// Notes with the ones starting in bars [first, last] (from 0) taken away.
inline Notes without(Notes notes, int first, int last) {
    std::erase_if(notes, [&](const Note& n) { return n.tick >= first * bar && n.tick < (last + 1) * bar; });
    return notes;
}

Demo neonTransit();
Demo nightDrive();
Demo glassCircuit();
Demo blueHour();
Demo copperSteps();
Demo slowBloom();
Demo afterimage();
Demo signalLost();
Demo velvetBreaks();
Demo orbitHouse();

} // namespace demogen
