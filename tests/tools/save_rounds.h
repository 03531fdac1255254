// The saves of several files that a crash may cut off, as the program makes them: a sound slot
// (its WAV list, preset and name), the settings, a song pattern slot with its name, and the
// session's three patterns with their name. Variant 0 and 1 differ in every file, so that a slot
// read after a crash shows which save each of its files came from. A project of the first user
// slot comes in two variants too.
#pragma once

#include "files/project.h"
#include "sequencer/pattern_file.h"
#include "sequencer/pattern_naming.h"
#include "sequencer/piano_roll.h"
#include "sequencer/session_patterns.h"
#include "sequencer/transport.h"

#include <vora/factory_bank.h>
#include <vora/file_io.h>
#include <vora/preset_file.h>

#include <string>
#include <vector>

namespace save_rounds {

using Group = std::vector<vora::FileContent>;

inline PianoRoll pattern(int variant, int track) {
    PianoRoll roll;
    roll.resizeBars(1 + variant);
    roll.notes[static_cast<std::size_t>(12 * track)][static_cast<std::size_t>(48 + 12 * variant + track)] = {
        100, 24};
    return roll;
}

inline std::vector<Group> groups(int variant) {
    const std::string tag = variant ? "B" : "A";
    Group session;
    for (int track = 0; track < 3; ++track) session.push_back({sessionPatternPath(track), encodePattern(pattern(variant, track))});
    session.push_back({sessionPatternPath(0) + ".name", "SESSION " + tag + "\n"});
    return {
        {{"preset-2.zanto.wavrefs", "ZANTO-ASSETS-3\n" + tag + "\n"},
         {"preset-2.zanto", vora::formatPreset(vora::qel::factoryPreset(variant ? 20 : 3))},
         {"preset-2.zanto.name", "SOUND " + tag + "\n"}},
        {{"audio-output.txt", variant ? "internal\n" : "auto\n"}, {"midi-channel.txt", variant ? "7\n" : "3\n"}},
        {{songPatternPath(0, 1), encodePattern(pattern(variant, 2))}, {songPatternPath(0, 1) + ".name", "SLOT " + tag + "\n"}},
        session,
    };
}

inline std::string projectName(int variant) { return variant ? "PROJECT B" : "PROJECT A"; }

// Track 1's pattern and the tempo of a project variant, staged to be saved.
inline void stageProject(int variant) {
    pianoRoll = pattern(variant, 0);
    pianoRoll.bpm = variant ? 140 : 100;
}

// The project variant the running state holds after a load (its pattern, tempo and name all
// from one save), or -1.
inline int stagedProject() {
    const std::string now = encodePattern(pianoRoll);
    for (int variant : {0, 1}) {
        PianoRoll expected = pattern(variant, 0);
        expected.bpm = variant ? 140 : 100;
        if (now == encodePattern(expected) && currentPatternName == projectName(variant)) return variant;
    }
    return -1;
}

} // namespace save_rounds
