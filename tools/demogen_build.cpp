/*
 * Turns a Demo into the program's live state and saves it as a project. `build` first runs
 * `check`, then clears the WAV files an earlier piece left and loads the library sounds for tracks
 * 1, 2 and then 0. It then fills each track's piano roll from its notes and grain phrases, and
 * sets the tempo, drums, song arrangement, mixer and pad motion. Last it saves the folder and
 * writes each track's sound name. All of this works on the program's shared globals, so pieces
 * built one after another each overwrite what the one before set.
 */
#include "demogen_build.h"

#include "files/project.h"
#include "files/sound_assets.h"
#include "library/patch_slots.h"
#include "library/sound_browser.h"
#include "sequencer/drums.h"
#include "sequencer/grain_live.h"
#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/tracks.h"

#include <algorithm>
#include <cmath>

namespace demogen {

namespace {

// Ticks in one bar, the factor used everywhere to turn bar numbers into roll ticks.
constexpr int barTicks = PianoRoll::steps;
constexpr int renderRate = 48000;

// A track's own length when positive, otherwise the whole piece's bar count.
int rollBars(const Demo& demo, const Track& track) { return track.bars > 0 ? track.bars : demo.bars; }

// The most notes that sound at once anywhere in the roll, a note running past the end going on
// from its start as the looping roll plays it.
int busiest(const PianoRoll& roll) {
    // Counts every tick a note covers, wrapping modulo the roll's length: in a 64-tick roll a note
    // at tick 62 of length 4 counts at ticks 62, 63, 0 and 1.
    std::vector<int> sounding(static_cast<std::size_t>(roll.ticks()), 0);
    for (int tick = 0; tick < roll.ticks(); ++tick)
        for (const PianoRoll::Note& note : roll.notes[static_cast<std::size_t>(tick)])
            if (note.velocity > 0)
                for (int k = 0; k < note.length; ++k)
                    ++sounding[static_cast<std::size_t>((tick + k) % roll.ticks())];
    return *std::max_element(sounding.begin(), sounding.end());
}

PianoRoll rollOf(const Demo& demo, const Track& track) {
    PianoRoll roll;
    roll.resizeBars(rollBars(demo, track));
    roll.bpm = demo.bpm;
    for (const midigen::Note& n : track.notes) {
        // Indexed by tick and pitch; `build` runs `check` first, which keeps every tick inside
        // this roll and every pitch within 0..127.
        PianoRoll::Note& cell = roll.notes[static_cast<std::size_t>(n.tick)][static_cast<std::size_t>(n.pitch)];
        // Two parts striking one key at one tick become one note, the stronger and longer.
        const int length = cell.velocity > 0 ? std::max<int>(cell.length, n.length) : n.length;
        // Velocity is clamped to at least 1, so every written note counts as sounding in
        // `busiest`.
        cell.velocity = static_cast<std::uint8_t>(std::max<int>(cell.velocity, std::clamp(n.velocity, 1, 127)));
        // Length is clamped to 1..65535 to fit the cell's 16-bit field.
        cell.length = static_cast<std::uint16_t>(std::clamp(length, 1, 65535));
    }
    return roll;
}

GrainGenerator generatorOf(GeneratorSettings s, int seed) {
    // The phrase's seed replaces whatever seed the track's settings carry.
    s.seed = seed;
    return generatorFrom(s);
}

// The generator's walk for one phrase of 16 steps, copied into the roll as the page's copy does.
bool copyPhrase(const Demo& demo, const Track& track, const GrainPhrase& phrase, PianoRoll& roll) {
    GrainGenerator g = generatorOf(track.grain, phrase.seed);
    // Restarts the random walk from the seed, so one seed always gives the same phrase.
    g.random = g.seedState();
    for (int step = 0; step < grainHistorySteps; ++step) {
        int velocity = 0;
        // Each step advances the walk, and the two lines after it drop any pending release and
        // held note, so nothing carries over into the next step.
        g.takeStep(demo.bpm, renderRate, velocity);
        g.releasePending = false;
        g.note = -1;
    }
    const int bars = roll.bars();
    // A negative result means the copy failed.
    if (copyPhraseIntoRoll(g, roll, phrase.bar * barTicks) < 0) return false;
    return roll.bars() == bars; // a phrase that grew the roll would run past the piece
}

DrumTrack laneTrack(const DrumLane& lane, int bars) {
    DrumTrack track;
    track.level = lane.level;
    track.pan = lane.pan;
    track.tune = lane.tune;
    track.decay = lane.decay;
    track.tone = lane.tone;
    // One repetition of the step string in ticks. `check` requires it to be positive and to divide
    // the pattern's ticks, so the loop below ends exactly on the last bar.
    const int length = midigen::stepsLength(lane.steps, midigen::sixteenth);
    const std::vector<midigen::Hit> hits = midigen::steps(lane.steps, midigen::sixteenth);
    for (int start = 0; start < bars * barTicks; start += length)
        for (const midigen::Hit& hit : hits) {
            track.hits.set(static_cast<std::size_t>(start + hit.tick));
            // An accent of 2 also sets the accent bit at the same tick.
            if (hit.accent == 2) track.accents.set(static_cast<std::size_t>(start + hit.tick));
        }
    return track;
}

std::string buildDrums(const Drums& d) {
    if (d.sampleKit >= 0) {
        // A sample kit must load before it is installed; otherwise the sample kit's files are
        // emptied so an earlier piece's kit is not saved with this one.
        std::optional<PreparedDrumKit> kit = loadPylonKit(d.sampleKit);
        if (!kit) return pylonKitFailed;
        installDrumKit(*kit, drumSamples, drumFiles, drumEngine, drums);
    } else {
        drumSamples = {};
        drumFiles = {};
    }
    DrumPattern pattern;
    pattern.kit = d.synthKit;
    pattern.bars = d.bars;
    pattern.volume = d.volume;
    for (const DrumLane& lane : d.lanes)
        pattern.tracks[static_cast<std::size_t>(partIndex(lane.part))] = laneTrack(lane, d.bars);
    // Replaces the whole pattern, so no lane from an earlier piece survives.
    drums = pattern;
    return "";
}

// Forgets the WAV files an earlier piece gave the tracks, so that none is saved with this one.
void clearAssets() {
    activeFiles = {};
    tableFiles = {};
    // Slot 0 is kept; only the higher slots are emptied before the wavetable banks are reinstalled
    // on all three engines.
    for (std::size_t slot = 1; slot < activeTables.size(); ++slot) activeTables[slot] = nullptr;
    for (vora::Synth* engine : {synth.get(), extraSynths[0].get(), extraSynths[1].get()})
        installWavetableBanks(*engine);
}

std::string buildSound(int t, const Track& track) {
    // The selection picks which track `loadSelectedSound` loads into, so it must be set first.
    selectedSynthTrack = t;
    soundCategory = track.category;
    soundIndex = track.index;
    loadSelectedSound();
    for (const TrackAsset& asset : track.assets)
        if (!loadAsset(asset.file, asset.oscillator, asset.type)) return std::string(asset.file) + ": " + status;
    if (track.adjust) {
        // The adjustment edits the editor's patch, and `apply` puts it on the selected track.
        track.adjust(editorPatch());
        apply();
    }
    return "";
}

} // namespace

std::string check(const Demo& demo) {
    // The piece must fill at least one song slot and no more than the arrangement holds.
    if (demo.bars < 1 || demo.bars > SongArrangement::slots) return "bars out of range";
    for (std::size_t t = 0; t < demo.tracks.size(); ++t) {
        const Track& track = demo.tracks[t];
        const std::string name = "track " + std::to_string(t + 1) + ": ";
        const int end = rollBars(demo, track) * barTicks;
        for (const midigen::Note& n : track.notes)
            if (n.tick < 0 || n.tick >= end || n.pitch < 0 || n.pitch > 127)
                return name + "a note outside the roll at tick " + std::to_string(n.tick);
        for (int b : track.silentBars)
            if (b < 0 || b >= demo.bars) return name + "silent bar outside the song";
    }
    for (int b : demo.drums.silentBars)
        if (b < 0 || b >= demo.bars) return "drums: silent bar outside the song";
    for (const DrumLane& lane : demo.drums.lanes) {
        const int length = midigen::stepsLength(lane.steps, midigen::sixteenth);
        // A lane whose repetition does not divide the pattern would leave a partial copy at its
        // end.
        if (length <= 0 || (demo.drums.bars * barTicks) % length != 0)
            return "drums: a lane that does not fill the pattern";
    }
    for (std::size_t i = 0; i < demo.xyMotion.size(); ++i) {
        const XYPoint& p = demo.xyMotion[i];
        // Points must be strictly increasing in tick and lie within -1..1 on both axes.
        if (p.tick < 0 || p.tick >= demo.bars * barTicks || std::fabs(p.x) > 1 || std::fabs(p.y) > 1 ||
            (i > 0 && p.tick <= demo.xyMotion[i - 1].tick))
            return "XY point " + std::to_string(i) + " out of order or range";
    }
    return "";
}

std::string build(const Demo& demo, const std::string& folder) {
    if (std::string fault = check(demo); !fault.empty()) return fault;
    clearAssets();
    // Track 0's sound goes last: its tape character is the one the project keeps.
    for (int t : {1, 2, 0})
        if (std::string fault = buildSound(t, demo.tracks[static_cast<std::size_t>(t)]); !fault.empty())
            return fault;
    for (int t = 0; t < 3; ++t) {
        const Track& track = demo.tracks[static_cast<std::size_t>(t)];
        PianoRoll roll = rollOf(demo, track);
        for (const GrainPhrase& phrase : track.phrases)
            if (!copyPhrase(demo, track, phrase, roll)) return "a grain phrase runs past the roll";
        // `maxSounding` counts one voice kept free for a release, so a track may sound up to seven
        // notes at once.
        if (busiest(roll) > maxSounding)
            return "track " + std::to_string(t + 1) + " plays " + std::to_string(busiest(roll)) + " notes at once";
        trackPattern(t) = std::move(roll);
        // The generator left on the track uses the first phrase's seed, or 1 when the track has
        // none.
        grainGenerators[static_cast<std::size_t>(t)] =
            generatorOf(track.grain, track.phrases.empty() ? 1 : track.phrases.front().seed);
    }
    setMasterTempoLocked(demo.bpm);
    if (std::string fault = buildDrums(demo.drums); !fault.empty()) return fault;

    // Starts from an empty arrangement; a cell set to -1 silences that track in that bar.
    song = SongArrangement{};
    song.enabled = true;
    song.bars = demo.bars;
    for (int t = 0; t < 3; ++t)
        for (int b : demo.tracks[static_cast<std::size_t>(t)].silentBars)
            song.patterns[static_cast<std::size_t>(t)][static_cast<std::size_t>(b)] = -1;
    for (int b : demo.drums.silentBars) song.patterns[drumSongTrack][static_cast<std::size_t>(b)] = -1;

    trackMixer = SongMixer{};
    for (int t = 0; t < 3; ++t) trackMixer.tracks[static_cast<std::size_t>(t)] = demo.tracks[static_cast<std::size_t>(t)].mix;
    trackMixer.tracks[drumSongTrack] = demo.drums.mix;
    trackMixer.xyEnabled = demo.xyEnabled;
    trackMixer.xyMotion = demo.xyMotion;
    // The pad starts at the first motion point, so the saved position matches the motion's start.
    if (!demo.xyMotion.empty()) {
        trackMixer.xyX = demo.xyMotion.front().x;
        trackMixer.xyY = demo.xyMotion.front().y;
    }
    // The export length is the longest roll that pianoRoll and extraRolls hold.
    exportBars = std::max({pianoRoll.bars(), extraRolls[0].bars(), extraRolls[1].bars()});
    // Track 0 is left selected in the saved project.
    selectedSynthTrack = 0;
    if (!saveProjectFolder(folder)) return "cannot write " + folder;
    // A user's project keeps no sound names; a demo tells the player which library sounds it plays.
    for (int t = 0; t < 3; ++t)
        if (!writeStoredName(folder + "/synth" + std::to_string(t + 1) + ".zanto",
                             trackSoundNames[static_cast<std::size_t>(t)]))
            return "cannot write the sound names in " + folder;
    return "";
}

std::vector<XYPoint> motion(std::initializer_list<XYAt> points) {
    std::vector<XYPoint> out;
    for (const XYAt& p : points)
        out.push_back({static_cast<int>(std::lround(p.bar * barTicks)), p.x, p.y});
    return out;
}

std::vector<int> barRange(int first, int last) {
    std::vector<int> bars;
    // Empty when last is below first.
    for (int b = first; b <= last; ++b) bars.push_back(b);
    return bars;
}

std::vector<int> joined(std::initializer_list<std::vector<int>> lists) {
    std::vector<int> out;
    // Concatenates the lists in the order given; duplicates are kept.
    for (const std::vector<int>& list : lists) out.insert(out.end(), list.begin(), list.end());
    return out;
}

} // namespace demogen
