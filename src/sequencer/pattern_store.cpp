// Where patterns live: quick slots, song slots and named patterns, and how a new name is claimed.
#include "sequencer/pattern_file.h"

#include <vora/file_io.h>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

// "SAVE AS" never overwrites: after the typed name come name-2 .. name-999.
constexpr int lastNumberedName = 999;
constexpr std::size_t longestNumber = 4; // "-999"

bool onKeyboard(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ' '; }

// A name joined into "Patterns/" + name + ".zanto" must stay one entry of that folder.
bool safeFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace

std::string patternPath(int slot) {
    return slot == 0 ? "pattern.zanto" : "pattern-" + std::to_string(slot + 1) + ".zanto";
}

std::string songPatternPath(int track, int slot) {
    return "song-synth-" + std::to_string(track + 1) + "-pattern-" + std::to_string(slot) + ".zanto";
}

bool validPatternName(std::string_view name) {
    return !name.empty() && name.size() <= maxPatternNameLength + longestNumber &&
           std::all_of(name.begin(), name.end(), onKeyboard);
}

std::string namedPatternPath(std::string_view name) { return "Patterns/" + std::string(name) + ".zanto"; }

PatternNameClaim claimPatternName(std::string_view name) {
    PatternNameClaim claim;
    if (!safeFileName(name)) return claim;
    for (int k = 1; k <= lastNumberedName; ++k) {
        std::string candidate(name);
        if (k > 1) candidate += "-" + std::to_string(k);
        switch (vora::createFileExclusive(namedPatternPath(candidate))) {
        case vora::CreateResult::Created:
            claim.result = NameClaim::Claimed;
            claim.name = std::move(candidate);
            return claim;
        case vora::CreateResult::Exists:
            continue;
        case vora::CreateResult::Failed:
            return claim;
        }
    }
    claim.result = NameClaim::AllTaken;
    return claim;
}

bool writeClaimedPattern(const PianoRoll& pattern, std::string_view name) {
    if (!safeFileName(name)) return false;
    std::string path;
    try {
        path = namedPatternPath(name);
        return vora::writeClaimedFile(path, encodePattern(pattern), true);
    } catch (const std::exception&) {
        // Without the text there is nothing to put under the name; give it back.
        if (!path.empty()) std::remove(path.c_str());
        return false;
    }
}
