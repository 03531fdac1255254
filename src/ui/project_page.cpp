/*
 * Draws the PROJECT page and answers its buttons, keeping the selection in shared app state:
 * projectSlot, selectedSynthTrack, namingProject and status. drawProjectPage shows the name
 * keyboard once startProjectNaming has set namingProject and seeded patternDraft, and the page
 * body otherwise. projectCommandRule starts naming or loads the selected place, and
 * projectPageButton steps the place, the track and a layer track's level. Both act only on presses
 * on this page while no browser is open.
 */
#include "ui/project_page.h"

#include "files/project.h"
#include "files/project_manifest.h"
#include "sequencer/pattern_naming.h"
#include "shell/app.h"
#include "shell/tracks.h"
#include "ui/buttons.h"
#include "ui/name_keyboard.h"
#include "ui/palette.h"
#include "ui/roll_page.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <vora/floor_mod.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr SDL_Color lineColour{181, 203, 215, 255};
constexpr float levelStep = 0.025f;
constexpr int lineX = 32; // every line of the page starts here

// Tracks 1 and 2, shown as SYNTH 2 and 3, are the layer tracks whose level X and Y change.
bool layerTrackSelected() { return selectedSynthTrack == 1 || selectedSynthTrack == 2; }

std::string placeTitle() {
    if (isDemoProject())
        return "DEMO " + std::to_string(demoProjectIndex() + 1) + " / " + std::to_string(demoCount);
    return "PROJECT SLOT " + std::to_string(projectSlot + 1);
}

std::string placeName() {
    if (!isDemoProject()) return projectSlotName();
    const int demo = demoProjectIndex();
    // A demo index past demoNames gives an empty name rather than reading out of range.
    return demo < demoCount ? demoNames[static_cast<std::size_t>(demo)] : "";
}

void startProjectNaming() {
    // Demos cannot be overwritten, so SELECT on one only sets a hint and never opens the keyboard.
    if (isDemoProject()) {
        status = "CHOOSE A USER SLOT WITH LEFT / RIGHT TO SAVE";
        return;
    }
    const std::string name = projectSlotName();
    // A slot without a name of its own starts the keyboard empty.
    patternDraft = name == emptySlotName || name == untitledProjectName ? "" : name;
    nameKey = 0;
    namingProject = true;
    status = "NAME THIS PROJECT";
}

void loadSelectedProject() {
    if (!loadProject()) {
        status = "PROJECT LOAD FAILED - CHECK REFERENCED FILES";
        return;
    }
    // The roll shows the loaded patterns from their start.
    rollStep = 0;
    // A load that succeeded with a missing WAV keeps that warning instead of the LOADED line.
    if (!status.starts_with("PRESET LOADED - WAV MISSING")) status = "LOADED " + currentPatternName;
}

void stepLevel(float step) {
    vora::Preset& sound = editorPatch();
    // Clamped to 0..1: a gain of 0.99 raised by 0.025 stops at 1.0, and 0.01 lowered by 0.025
    // stops at 0.
    sound.gain = std::clamp(sound.gain + step, 0.0f, 1.0f);
    apply();
}

} // namespace

void drawProject() {
    drawText(lineX, 145, placeTitle(), 2, palette::accent);
    drawText(lineX, 235, placeName(), 1, lineColour);
    drawText(lineX, 285, "LEFT/RIGHT SELECT PROJECT   A LOAD", 1, lineColour);
    // "CHOOSE", not "SELECT": the line below a slot names the SELECT key, which on a demo only
    // answers with a hint.
    drawText(lineX, 310, isDemoProject() ? "CHOOSE A USER SLOT TO SAVE A COPY" : "SELECT SAVE TO USER SLOT",
             1, lineColour);
    drawText(lineX, 335, "ROLL: OPEN SELECT MENU TO PICK A SYNTH TRACK", 1, lineColour);
    drawText(lineX, 385, "OSC / FILTER / LFO EDIT THE SELECTED SYNTH", 1, lineColour);
    drawText(lineX, 435, "DRUM WAV FILES ARE REFERENCED ON THE SD CARD", 1, lineColour);
    drawText(lineX, 480, "SYNTH " + std::to_string(selectedSynthTrack + 1) + "   UP/DOWN TRACK", 1,
             lineColour);
    if (layerTrackSelected()) {
        // Rounded, not cut: 0.35 after a few steps of 0.025 is 0.34999..., which is still 35.
        const long level = std::lround(editorPatch().gain * 100.0f);
        drawText(lineX, 524, "X LOWER / Y RAISE TRACK LEVEL   LEVEL " + std::to_string(level), 1, lineColour);
    }
    drawText(lineX, 716, statusLineText(), 1, lineColour);
}

void drawProjectPage() {
    if (namingProject)
        drawPatternKeyboard();
    else
        drawProject();
}

bool projectCommandRule(int action, bool down) {
    if (page != projectPage || !down || browser) return false;
    switch (action) {
    case selectAction:
        startProjectNaming();
        return true;
    case aAction:
    case recallAction:
        loadSelectedProject();
        return true;
    default:
        return false;
    }
}

bool projectPageButton(int action, bool down) {
    if (page != projectPage || !down || browser) return false;
    switch (action) {
    case upAction:
        selectTrack(-1);
        return true;
    case downAction:
        selectTrack(1);
        return true;
    case xAction:
    case yAction:
        // On track 0 (SYNTH 1), X and Y are left unconsumed.
        if (!layerTrackSelected()) return false;
        stepLevel(action == xAction ? -levelStep : levelStep);
        return true;
    case leftAction:
    case rightAction:
        // Steps through all projectPlaces, wrapping at both ends.
        projectSlot = vora::floorMod(projectSlot + (action == leftAction ? -1 : 1), projectPlaces);
        return true;
    default:
        return false;
    }
}
