/*
 * Handles live editing and previewing of the grain generators, one for each synth track 0..2.
 * editorGenerator picks the generator of the selected track. toggleGrainPreview copies that
 * generator's phrase into grainPreview as a loop, and editGrainStep changes one step of the phrase
 * and copies the change into a playing preview. Those two take the playback lock themselves;
 * setGeneratorPlaying and the stop helpers do not.
 */
#include "sequencer/grain_live.h"

#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"
#include "shell/tracks.h"

#include <algorithm>

std::array<GrainGenerator, 3> grainGenerators;
GrainPreview grainPreview;
int grainEditStep = 0;

namespace {

// Action codes that editStep's switch and editGrainStep's navigation compare against; any other
// value leaves a step unchanged.
constexpr int noteUp = 0, noteDown = 1, stepLeft = 2, stepRight = 3, muteToggle = 4;
constexpr int velocityDown = 16, velocityUp = 17;
constexpr int velocityStep = 4;
constexpr int restoredVelocity = 96;

// A velocity below 1 counts as a rest; an empty history also counts as only rests.
bool onlyRests(const GrainGenerator& generator) {
    return std::all_of(generator.history.begin(), generator.history.end(),
                       [](const GrainGenerator::Step& step) { return step.velocity < 1; });
}

void editStep(GrainGenerator::Step& step, const GrainGenerator& generator, int action) {
    // A step without a note or with zero velocity is a rest, and note and velocity edits leave
    // rests alone.
    const bool rest = step.note < 0 || step.velocity < 1;
    switch (action) {
    case noteUp:
    case noteDown:
        if (!rest) step.note = std::clamp(step.note + (action == noteUp ? 1 : -1), 0, 127);
        break;
    case velocityDown:
    case velocityUp:
        // Velocity moves in steps of 4 and is held to 1..127, so an edit never turns a step into a
        // rest: 125 + 4 gives 127.
        if (!rest)
            step.velocity =
                std::clamp(step.velocity + (action == velocityUp ? 1 : -1) * velocityStep, 1, 127);
        break;
    case muteToggle:
        // On a rest, the mute action brings the step back as the generator's root at velocity 96,
        // unmuted.
        if (rest) {
            step.note = generator.root;
            step.velocity = restoredVelocity;
            step.muted = false;
        } else {
            step.muted = !step.muted;
        }
        break;
    default:
        break;
    }
}

} // namespace

GrainGenerator& editorGenerator() {
    // A selected track outside 0..2 falls back to the nearest generator.
    return grainGenerators[static_cast<std::size_t>(std::clamp(selectedSynthTrack, 0, 2))];
}

void stopGenerator(int track) {
    if (track < 0 || track > 2) return;
    vora::Synth* engine = engineFor(track);
    // The callback is called for each note the generator holds and sends a note-off on the
    // generator channel; with no engine the notes are dropped without sound.
    grainGenerators[static_cast<std::size_t>(track)].reset([&](int note, int) {
        if (engine) engine->noteOff(note, GrainGenerator::channel);
    });
}

void stopGrainPreview() {
    if (grainPreview.playing())
        if (vora::Synth* engine = engineFor(grainPreview.track))
            engine->panicChannel(GrainGenerator::channel);
    // The preview is cleared only after its channel has been silenced on the engine it played
    // through.
    grainPreview = GrainPreview{};
}

void setGeneratorPlaying(bool on) {
    GrainGenerator& generator = editorGenerator();
    // Only a switch from off to on stops the preview and held notes and clears the history, so
    // generation starts fresh; switching on while already on keeps the history.
    if (on && !generator.enabled) {
        stopGrainPreview();
        stopGenerator(selectedSynthTrack);
        generator.clearHistory();
    }
    generator.enabled = on ? 1 : 0;
}

void toggleGrainPreview() {
    lockPlayback();
    GrainGenerator& generator = editorGenerator();
    if (pianoRoll.playing()) {
        status = "STOP TRANSPORT TO PREVIEW GRAIN LOOP";
    } else if (grainPreview.playing()) {
        stopGrainPreview();
        status = "GRAIN LOOP STOPPED";
    } else if (generator.written == 0) {
        status = "TURN PLAY ON TO GENERATE STEPS";
    } else if (onlyRests(generator)) {
        status = "PHRASE HAS ONLY RESTS";
    } else {
        // The generator is turned off and silenced so that it does not play over the loop.
        generator.enabled = 0;
        stopGenerator(selectedSynthTrack);
        grainPreview = GrainPreview{};
        grainPreview.track = selectedSynthTrack;
        grainPreview.count = generator.phraseLength();
        // The steps are copied, so later changes to the phrase reach the preview only through
        // editGrainStep.
        for (int i = 0; i < grainPreview.count; ++i)
            grainPreview.steps[static_cast<std::size_t>(i)] = generator.phraseStep(i);
        status = "GRAIN LOOP PREVIEW - Y STOP / X COPY";
    }
    unlockPlayback();
}

void editGrainStep(int action) {
    lockPlayback();
    GrainGenerator& generator = editorGenerator();
    const int count = generator.phraseLength();
    if (count > 0) {
        // The index is held inside the phrase, which may have become shorter since the last edit.
        grainEditStep = std::clamp(grainEditStep, 0, count - 1);
        if (action == stepLeft || action == stepRight)
            grainEditStep = (grainEditStep + (action == stepRight ? 1 : count - 1)) % count;
        GrainGenerator::Step& step = generator.phraseStep(grainEditStep);
        editStep(step, generator, action);
        // The loop being heard follows the edit at once.
        if (grainPreview.playing() && grainPreview.track == selectedSynthTrack &&
            grainEditStep < grainPreview.count)
            grainPreview.steps[static_cast<std::size_t>(grainEditStep)] = step;
    }
    unlockPlayback();
}
