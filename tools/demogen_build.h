// A demo project described as music (sounds, note parts, drum lanes, arrangement, mixer and pad
// motion), and the step that turns it into the program's own state and writes it as a project
// folder with the program's save code. The pieces themselves are in demogen_pieces_*.cpp.
#pragma once

#include "midigen_compose.h"

#include "library/assets_file.h"
#include "sequencer/drum_pattern.h"
#include "sequencer/song.h"

#include <vora/synth.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace demogen {

using midigen::Notes;

// A WAV below Samples/ given to one oscillator of the track's sound, as the SAMPLE page does.
struct TrackAsset {
    const char* file; // "Factory-Grain/..." or "Factory-WT/..."
    int oscillator;   // 0..2
    vora::OscSource type;
};

// A phrase of the track's grain generator, copied into its roll from `bar` on as the GRAIN GEN
// page's copy does. The settings stay with the sound, so the generator can be switched on too.
struct GrainPhrase {
    int bar;
    int seed;
};


struct Track {
    int category = 0; // a sound of the library: category and index as the PRESET page picks it
    int index = 0;
    // A change on top of the library sound, kept small: the sound's own level and envelope
    // where the piece needs them.
    std::function<void(vora::Preset&)> adjust;
    std::vector<TrackAsset> assets;
    Notes notes;
    int bars = 0; // the roll's length; 0 = the piece's
    TrackMix mix;
    std::vector<int> silentBars; // bars (from 0) whose song cell silences the track's roll
    GeneratorSettings grain; // its seed is each phrase's own
    std::vector<GrainPhrase> phrases;
};

// One drum part: its hits written as a step string on the 1/16 grid ('X' accent, 'x' hit, '.'
// rest; spaces only for reading), repeated over the drum pattern's bars.
struct DrumLane {
    DrumPart part;
    std::string_view steps;
    float level = 0.7f;
    float pan = 0;
    float tune = 0;
    float decay = 0.5f;
    float tone = 0.5f;
};

struct Drums {
    int sampleKit = -1; // a built-in sample kit (0 deep, 1 punch), -1 the synthesized drums
    int synthKit = 0;   // with no sample kit: 0 the "808" character, 1 the "909"
    int bars = 1;       // 1..4
    std::vector<DrumLane> lanes;
    float volume = 0.7f;
    TrackMix mix;
    std::vector<int> silentBars;
};

struct Demo {
    int bpm = 120;
    int bars = 16;
    std::array<Track, 3> tracks;
    Drums drums;
    bool xyEnabled = false;
    std::vector<XYPoint> xyMotion;
};

// Chord notes at most this many at once on a track: the engine has eight voices, one kept free for
// the release of the note before.
constexpr int maxSounding = 7;

// A fault of a piece ("" when none): more notes at once than a track can play, notes outside the
// piece, a silent bar or a motion point outside the song.
std::string check(const Demo& demo);

// Makes `demo` the program's state on the engines prepared at start-up, then writes it into
// `folder` (which must exist). Run in the working folder that holds Samples/ and DrumSamples/.
// "" on success, else what failed.
std::string build(const Demo& demo, const std::string& folder);

// Pad motion: points at bars (fractions allowed) with positions, in order.
struct XYAt {
    double bar;
    float x;
    float y;
};
std::vector<XYPoint> motion(std::initializer_list<XYAt> points);

// Bars first..last (from 0, inclusive) as a list, for the silent-bar fields.
std::vector<int> barRange(int first, int last);
std::vector<int> joined(std::initializer_list<std::vector<int>> lists);

} // namespace demogen
