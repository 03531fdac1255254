#include "ui/track_page.h"

#include "shell/tracks.h"
#include "ui/palette.h"
#include "ui/text.h"

#include <string>

void drawTrackSelect() {
    drawText(32, 145, "SELECT SYNTH", 2, palette::accent);
    for (int i = 0; i < 3; ++i) {
        const int y = 233 + 108 * i;
        if (i == selectedSynthTrack)
            panel(32, y, 960, 84, 92, 56, 65);
        else
            panel(32, y, 960, 84, 29, 56, 65);
        drawText(53, 251 + 108 * i, "SYNTH " + std::to_string(i + 1), 2, SDL_Color{245, 246, 248, 255});
        // The track's sound beside its number, in the small glyphs so that long names fit.
        drawText(290, 263 + 108 * i, trackSoundNames[static_cast<std::size_t>(i)].substr(0, 56), 1,
                 palette::secondary);
    }
}
