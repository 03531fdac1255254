// The one-line manifest of a user project slot: which save folder holds the slot's project and
// what the project is called. Text only; the project functions read and write the bytes.
//
// Version history of the manifest (the header word names it):
//   1  header, save folder word, quoted project name
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view projectHeader = "ZANTO-PROJECT-1";
// A manifest is one short line; the cap keeps a stray huge file out of memory.
constexpr std::size_t maxManifestBytes = 1u << 16;
// The PROJECT page shows at most this much of a project's name.
constexpr std::size_t shownProjectNameChars = 24;
// What the page shows for a slot without a readable manifest, and for a project without a name.
inline constexpr std::string_view emptySlotName = "EMPTY SLOT";
inline constexpr std::string_view untitledProjectName = "UNTITLED PROJECT";

struct ProjectManifest {
    std::string folder; // the second word as written: check it with validSaveFolder before use
    bool named = false; // a complete quoted name follows the folder word
    std::string name;
};

// Nothing when the text does not begin with exactly the header word or has no second word.
std::optional<ProjectManifest> readManifest(std::string_view text);
// The header, the folder word and the name in the standard quoted form, one line.
std::string writeManifest(std::string_view folder, std::string_view name);

// "Session-" and six of A-Z, a-z, 0-9 and '-': only what the unique-folder call makes. No slash,
// no dot and no other length can pass, so a manifest never leads outside "Projects/".
bool validSaveFolder(std::string_view word);

// What the PROJECT page calls a slot whose manifest read as `manifest`: emptySlotName without one,
// untitledProjectName without a name, else the name's first 24 characters.
std::string projectDisplayName(const std::optional<ProjectManifest>& manifest);
