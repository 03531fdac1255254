// Projects: the three tracks' sounds, their patterns, the drums and the song with its mixer, kept
// together in a folder of their own under "Projects/". A user slot's one-line manifest names the
// folder that holds its project; a save writes a whole new folder before the manifest moves to
// it, so a save that fails part way never touches the project the slot had.
//
// A project folder holds synth1..3.zanto with their ".wavrefs" (the sounds as user sound slots),
// roll1..3.zanto (the patterns), drums.zanto (the drum file) and song.zanto (mixer and
// arrangement). WAV files are not copied: the sounds and the drums refer to them by name.
#pragma once

#include <array>
#include <string>

constexpr int userProjectCount = 8;
constexpr int demoCount = 10;
constexpr int projectPlaces = userProjectCount + demoCount;

extern const std::array<const char*, demoCount> demoNames;
// The place the PROJECT page shows: 0..7 the user slots, 8..17 the demos.
extern int projectSlot;

// "Projects/Slot-" + (projectSlot + 1) + ".zanto".
std::string projectManifest();
bool isDemoProject();
int demoProjectIndex();

// The selected user slot's project name as the PROJECT page shows it: "EMPTY SLOT",
// "UNTITLED PROJECT" or the name's first 24 characters.
std::string projectSlotName();

// Writes the three sounds, the patterns, the drums and the song with its mixer into `folder`,
// which must exist; the files are those of a project folder, each put in place through a
// temporary file. False at the first file that cannot be written (the ones before it stay).
bool saveProjectFolder(const std::string& folder);

// Saves everything into a new save folder and points the selected user slot's manifest at it;
// the slot's previous folder is removed unless another slot names it. False for a demo, and
// whenever a step fails: then the slot's manifest and folder are as they were and the new folder
// is gone.
bool saveProject(const std::string& name);

// Takes away what project saves cut off by a crash left: the slots' manifest temporaries, and the
// save folders that no slot's manifest names (never reachable again). Only the files a project
// folder holds are removed, so a folder with anything else in it stays; and when some slot's
// manifest cannot be read (it might name any of them) no folder is touched. Returns the
// temporaries and folders removed. For the program's start, before any save.
int dropUnfinishedProjectSaves();

// Loads the selected slot's or demo's project. Every file is read and decoded first, so a
// missing or damaged one changes nothing; then, with playback paused, the sounds, patterns,
// drums, mixer and song are swapped in at once and track 0 is selected. The status line tells
// whether a referenced WAV was missing. Names the music (`currentPatternName`) after the project.
bool loadProject();
// loadProject for a project folder given by path (the headless renderer's), its music named `name`.
bool loadProjectFolder(const std::string& folder, const std::string& name);
