#include "ui/mix_input.h"

#include "sequencer/song_live.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/midi.h"
#include "shell/sticks.h"
#include "shell/tracks.h"
#include "ui/buttons.h"

#include <vora/floor_mod.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

int mixTrack = 0;
int mixColumn = 0;

namespace {

constexpr float cellStep = 0.05f;
constexpr int rightStickAxisX = 3;
constexpr int rightStickAxisY = 4;
// A resting stick is never exactly centred; the pad keeps its place until the stick leaves this.
constexpr float xyStickDeadZone = 0.15f;
// The pad reaches its edges a little before the stick does.
constexpr float xyStickReach = 1.2f;

// The number columns: what A and Y step within, and what X puts back.
struct NumberColumn {
    float TrackMix::*field;
    float low;
    float high;
    float reset;
};
constexpr NumberColumn numberColumns[] = {
    {&TrackMix::level, 0, 2, 1},
    {&TrackMix::pan, -1, 1, 0},
};
constexpr bool TrackMix::*flagColumns[] = {&TrackMix::mute, &TrackMix::solo};

TrackMix& selectedStrip() {
    mixTrack = std::clamp(mixTrack, 0, songTracks - 1);
    return trackMixer.tracks[static_cast<std::size_t>(mixTrack)];
}

void changeCell(int action) {
    TrackMix& strip = selectedStrip();
    mixColumn = std::clamp(mixColumn, 0, mixColumns - 1);
    if (mixColumn < mixMuteColumn) {
        const NumberColumn& column = numberColumns[static_cast<std::size_t>(mixColumn)];
        float& value = strip.*column.field;
        if (action == xAction)
            value = column.reset;
        else
            value = std::clamp(value + (action == aAction ? cellStep : -cellStep), column.low, column.high);
        return;
    }
    bool& flag = strip.*flagColumns[static_cast<std::size_t>(mixColumn - mixMuteColumn)];
    flag = action != xAction && !flag;
}

void moveCell(int action) {
    if (action == upAction || action == downAction)
        mixTrack = vora::floorMod(mixTrack + (action == downAction ? 1 : -1), songTracks);
    else
        mixColumn = vora::floorMod(mixColumn + (action == rightAction ? 1 : -1), mixColumns);
}

void toggleXYBlend(int) {
    // Live input may hold notes on any track; once the layering changes their note-offs would go
    // elsewhere, so every track lets go first.
    clearLiveMidiOnEveryTrack();
    stopXYRecordingLocked();
    trackMixer.xyEnabled = !trackMixer.xyEnabled;
}

void clearXYMotion(int) {
    if (pianoRoll.playing()) {
        status = "STOP SONG TO CLEAR XY MOTION";
        return;
    }
    trackMixer.xyMotion.clear();
    status = "XY MOTION CLEARED";
}

constexpr std::pair<int, void (*)(int)> mixCommands[] = {
    {upAction, moveCell},    {downAction, moveCell},   {leftAction, moveCell},
    {rightAction, moveCell}, {aAction, changeCell},    {yAction, changeCell},
    {xAction, changeCell},   {bAction, toggleXYBlend}, {r2Action, clearXYMotion},
};

} // namespace

void resetMixPage() {
    mixTrack = 0;
    mixColumn = 0;
}

bool mixerInput(int action) {
    for (const auto& [command, run] : mixCommands)
        if (command == action) {
            run(action);
            return true;
        }
    return false;
}

bool mixPageButton(int action, bool down) {
    if (page != mixPage) return false;
    if (!down) return action == yAction;
    return !browser && mixerInput(action);
}

bool mixCommandRule(int action, bool down) {
    if (!down || page != mixPage || browser) return false;
    if (action == startAction) {
        sharedTransportButton(false, false);
        return true;
    }
    if (action == l2Action) {
        // Recording makes room for the whole motion list first, which must not happen while the
        // audio thread waits on the lock.
        toggleXYRecording();
        return true;
    }
    return false;
}

void moveXYPadWithStick(int axis) {
    if ((axis != rightStickAxisX && axis != rightStickAxisY) || page != mixPage || browser) return;
    if (std::max(std::fabs(rightStickX), std::fabs(rightStickY)) <= xyStickDeadZone) return;
    lockPlayback();
    if (trackMixer.xyEnabled) updateXYMix(rightStickX * xyStickReach, rightStickY * xyStickReach);
    unlockPlayback();
}
