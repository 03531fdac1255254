// What the file browsers list: pure folder listings, apart from the browser's state so that they
// can be pointed at any folder. Every listing comes back sorted; a folder that cannot be opened
// contributes nothing.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

constexpr int browserGroups = 7;
extern const std::array<const char*, 5> genres; // the factory MIDI folders of groups 1..5

// True for a drum browser entry that is a folder (it ends in '/', "../" included).
bool drumFolderEntry(std::string_view entry);

// A drum folder: sub-folders as "name/" first, then WAV files as written, each kind in byte order.
// Hidden names, names with ':' or '\' and symbolic links are left out, so no entry can lead
// outside the folder tree.
std::vector<std::string> listDrumFolder(const std::string& directory);
// The ".wav" files (any case) of `directory`, each as `prefix` + name.
std::vector<std::string> listWavFiles(const std::string& directory, const std::string& prefix);
// The ".mid"/".midi" files (any case) of `directory`, each as `prefix` + name.
std::vector<std::string> listMidiFiles(const std::string& directory, const std::string& prefix);
// The entries of pattern-browser group 0..6: the user's MIDI files, the five factory genres, then
// saved patterns ("Saved/" + name) and the quick slots that hold a pattern ("Slot n.zanto").
std::vector<std::string> midiGroupEntries(int group);
// "MY MIDI", a genre name, or "SAVED PATTERNS".
std::string browserGroupLabel(int group);
// Whether a pattern-browser entry that is no saved pattern names a file of "MIDI/" or of one
// factory genre folder, by its listed name and nothing else.
bool midiEntryAllowed(std::string_view entry);

// The entry without its folders and without its last extension: the name a loaded pattern takes.
std::string patternNameOf(std::string_view entry);
