// The song text reader on arbitrary bytes: it must accept or refuse without crashing or throwing,
// leave the mixer and arrangement alone when it refuses, and whatever it accepts must come back
// unchanged through the writer.
#include "sequencer/song_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Something other than the defaults, so that a refusal which still changed a field shows.
void fill(SongMixer& mixer, SongArrangement& song) {
    mixer.tracks[1] = {0.5f, -0.75f, true, false};
    mixer.tracks[3].solo = true;
    mixer.xyEnabled = true;
    mixer.xyX = 0.25f;
    mixer.xyMotion = {{0, 1, -1}, {48, 0.5f, 0.5f}};
    song.enabled = true;
    song.bars = 12;
    song.clips[2][11] = 7;
    song.patterns[3][0] = -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SongMixer before;
    SongArrangement beforeSong;
    fill(before, beforeSong);
    SongMixer mixer = before;
    SongArrangement song = beforeSong;
    if (!readSong(bytes, mixer, song)) {
        if (!(mixer == before) || !(song == beforeSong)) __builtin_trap();
        return 0;
    }
    const std::string text = writeSong(mixer, song);
    SongMixer againMixer;
    SongArrangement againSong;
    if (!readSong(text, againMixer, againSong) || !(againMixer == mixer) || !(againSong == song))
        __builtin_trap();
    if (writeSong(againMixer, againSong) != text) __builtin_trap();
    return 0;
}
