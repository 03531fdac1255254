/*
 * songPosition maps a song tick to the pattern slot and local tick sounding on a track. The mixer
 * turns mute, solo, level and pan into stereo gains. The XY pad's motion is looked up by tick,
 * recorded point by point and turned into four corner weights.
 */
#include "sequencer/song.h"

#include <algorithm>

SongPatternLengths oneBarLengths() {
    SongPatternLengths lengths;
    for (auto& track : lengths) track.fill(songTicksPerBar);
    return lengths;
}

SongPosition songPosition(const SongArrangement& song, int track, int tick,
                          const SongPatternLengths& lengths) {
    if (tick < 0 || !song.enabled || track < 0 || track >= songTracks) return {0, tick};
    const int bars = std::clamp(song.bars, 1, SongArrangement::slots);
    const int pos = tick % (bars * songTicksPerBar);
    const int bar = pos / songTicksPerBar;
    const auto& cells = song.patterns[static_cast<std::size_t>(track)];
    int walked = 0;
    while (walked <= bar && cells[static_cast<std::size_t>(bar - walked)] == 0) ++walked;
    if (walked > bar) return {0, pos};
    const int cell = cells[static_cast<std::size_t>(bar - walked)];
    const bool ownBar = walked == 0;
    // A negative or out-of-range cell silences its own bar (slot -1); bars continuing from it get
    // slot 0.
    if (cell < 0 || cell > songPatternSlots) return {ownBar ? -1 : 0, ownBar ? pos % songTicksPerBar : pos};
    const int local = pos % songTicksPerBar + walked * songTicksPerBar;
    const int length = lengths[static_cast<std::size_t>(track)][static_cast<std::size_t>(cell - 1)];
    if (local < length) return {cell, local};
    // The pattern has ended: its own bar is silent, the bars after it have no clip.
    return {ownBar ? -1 : 0, ownBar ? local : pos};
}

bool SongMixer::audible(int track) const {
    const TrackMix& strip = tracks[static_cast<std::size_t>(track)];
    if (strip.mute) return false;
    // A solo on any strip silences every strip not soloed; mute wins over solo.
    const bool anySolo = std::any_of(tracks.begin(), tracks.end(), [](const TrackMix& t) { return t.solo; });
    return !anySolo || strip.solo;
}

std::array<float, 2> SongMixer::stripGains(int track) const {
    if (!audible(track)) return {0, 0};
    const TrackMix& strip = tracks[static_cast<std::size_t>(track)];
    // Pan cuts one side only: pan 0.5 gives left level*0.5 and right the full level.
    return {strip.level * (1 - std::max(strip.pan, 0.0f)), strip.level * (1 + std::min(strip.pan, 0.0f))};
}

void SongMixer::add(int track, float left, float right, float& outLeft, float& outRight) const {
    const std::array<float, 2> gain = stripGains(track);
    outLeft += left * gain[0];
    outRight += right * gain[1];
}

XYPosition SongMixer::positionAt(int tick) const {
    // Before the first point, or with no motion or a negative tick, the live pad position holds;
    // past the last point, the last point holds.
    if (tick < 0 || xyMotion.empty() || tick < xyMotion.front().tick) return {xyX, xyY};
    if (tick >= xyMotion.back().tick) return {xyMotion.back().x, xyMotion.back().y};
    // The first point after the tick; the one before it is at or before the tick.
    const auto next = std::upper_bound(xyMotion.begin(), xyMotion.end(), tick,
                                       [](int t, const XYPoint& p) { return t < p.tick; });
    const XYPoint& q = *next;
    const XYPoint& p = *(next - 1);
    const float t = static_cast<float>(tick - p.tick) / static_cast<float>(q.tick - p.tick);
    return {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
}

bool SongMixer::recordXY(int tick) {
    const auto at = std::lower_bound(xyMotion.begin(), xyMotion.end(), tick,
                                     [](const XYPoint& p, int t) { return p.tick < t; });
    // A point already at this tick is overwritten, keeping one point per tick in sorted order; a
    // new point is refused only at capacity.
    if (at != xyMotion.end() && at->tick == tick) {
        *at = {tick, xyX, xyY};
        return true;
    }
    if (xyMotion.size() >= xyPointCapacity) return false;
    xyMotion.insert(at, {tick, xyX, xyY});
    return true;
}

std::array<float, 4> xyTargets(const SongMixer& mixer, XYPosition position) {
    if (!mixer.xyEnabled) return {1, 1, 1, 1};
    // The position maps -1 to 0 and 1 to 1; the four bilinear weights always sum to 1, and the
    // centre gives 0.25 each.
    const float u = (position.x + 1) / 2;
    const float v = (position.y + 1) / 2;
    return {(1 - u) * (1 - v), u * (1 - v), (1 - u) * v, u * v};
}
