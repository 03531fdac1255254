#include "sequencer/pattern_naming.h"

#include "files/project.h"
#include "sequencer/pattern_file.h"
#include "sequencer/transport.h"
#include "shell/app.h"
#include "shell/audio.h"

#include <sys/stat.h>

#include <cerrno>

std::string currentPatternName;
std::string patternDraft;

namespace {

void trimRight(std::string& text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

void trimLeft(std::string& text) { text.erase(0, text.find_first_not_of(' ')); }

bool makePatternsFolder() { return mkdir("Patterns", 0755) == 0 || errno == EEXIST; }

} // namespace

void saveNamedPattern() {
    trimRight(patternDraft);
    if (patternDraft.empty()) {
        status = "ENTER A NAME FIRST";
        return;
    }
    if (!makePatternsFolder()) {
        status = "CANNOT CREATE PATTERNS FOLDER";
        return;
    }
    // The name is taken by creating its file, not by looking for it first: a look and a later
    // write leave room for another save to take the same name in between.
    const PatternNameClaim claim = claimPatternName(patternDraft);
    if (claim.result == NameClaim::AllTaken) {
        status = "CHOOSE A DIFFERENT NAME";
        return;
    }
    if (claim.result != NameClaim::Claimed) {
        status = "SAVE FAILED";
        return;
    }
    lockPlayback();
    const PianoRoll copy = editPattern();
    unlockPlayback();
    if (!writeClaimedPattern(copy, claim.name)) {
        status = "SAVE FAILED";
        return;
    }
    currentPatternName = claim.name;
    status = "SAVED " + claim.name;
    namingPattern = false;
}

void commitName() {
    if (namingPattern) {
        saveNamedPattern();
        return;
    }
    if (!namingProject) return;
    trimRight(patternDraft);
    trimLeft(patternDraft);
    if (patternDraft.empty()) {
        status = "ENTER A NAME FIRST";
        return;
    }
    if (!saveProject(patternDraft)) {
        // Naming stays open: the name typed so far is not lost.
        status = "PROJECT SAVE FAILED";
        return;
    }
    status = "SAVED " + patternDraft;
    namingProject = false;
}
