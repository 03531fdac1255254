/*
 * Builds the sorted name lists the file browsers show, each from one folder read through
 * folderEntries, which hands every raw directory name to a filter that keeps, rewrites or drops
 * it. The drum list marks folders with a trailing '/' and sorts them before WAV files.
 * Pattern-browser group 0 lists "MIDI", groups 1..5 a factory genre folder, and the last group the
 * saved ".zanto" patterns plus the quick slots whose file exists. midiEntryAllowed checks a listed
 * name against that same layout, and patternNameOf turns an entry into a display name.
 */
#include "files/file_lists.h"

#include "sequencer/pattern_file.h"

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <exception>
#include <initializer_list>
#include <optional>
#include <sys/stat.h>

// The order sets the group numbers: genres[0] is group 1 and genres[4] is group 5.
const std::array<const char*, 5> genres = {"Club", "Hip-Hop", "Keys", "Ambient", "Retro"};

namespace {

constexpr int quickSlots = 8;

// A name with at least one character before one of `extensions` (compared in lower case).
bool hasExtension(std::string_view name, std::initializer_list<std::string_view> extensions) {
    // Only the name is lowered, so every extension passed in must already be lower case; the
    // strict size test rejects a bare ".wav" but keeps "a.WAV".
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::any_of(extensions.begin(), extensions.end(), [&](std::string_view extension) {
        return lower.size() > extension.size() && lower.ends_with(extension);
    });
}

// One plain name from a listing: joined to its folder it names a file in that folder, no other.
bool plainName(std::string_view name) {
    // The explicit length 3 keeps the NUL in the search set; built from the literal alone, the
    // view would end at the NUL and leave it out.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// What `keep` makes of each name in a folder, in the order the system gives them; nothing when
// the folder cannot be opened or the list cannot grow.
template <typename Keep> std::vector<std::string> folderEntries(const std::string& directory, Keep keep) {
    std::vector<std::string> entries;
    DIR* folder = opendir(directory.c_str());
    if (!folder) return entries;
    // A throw from `keep` or from push_back empties the list instead of returning part of it, and
    // since the catch is inside, closedir still runs.
    try {
        while (const dirent* entry = readdir(folder))
            if (std::optional<std::string> kept = keep(std::string(entry->d_name)))
                entries.push_back(std::move(*kept));
    } catch (const std::exception&) { entries.clear(); }
    closedir(folder);
    return entries;
}

std::vector<std::string> sorted(std::vector<std::string> entries) {
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

bool drumFolderEntry(std::string_view entry) { return !entry.empty() && entry.back() == '/'; }

std::vector<std::string> listDrumFolder(const std::string& directory) {
    std::vector<std::string> entries =
        folderEntries(directory, [&](const std::string& name) -> std::optional<std::string> {
            // A leading '.' also drops "." and "..", so the entry "../" that drumFolderEntry
            // mentions never comes from this listing.
            if (name.empty() || name.front() == '.' || name.find_first_of(":\\") != std::string::npos)
                return std::nullopt;
            struct stat info {};
            // lstat: a symbolic link is neither a file nor a folder here, so it is never followed.
            if (lstat((directory + "/" + name).c_str(), &info) != 0) return std::nullopt;
            // The trailing '/' is what drumFolderEntry later tests to tell a folder from a file.
            if (S_ISDIR(info.st_mode)) return name + "/";
            if (S_ISREG(info.st_mode) && hasExtension(name, {".wav"})) return name;
            return std::nullopt;
        });
    // Folders first, then files, each kind in byte order: {"b.wav", "a/", "A.wav"} sorts to "a/",
    // "A.wav", "b.wav".
    std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        const bool folderA = drumFolderEntry(a);
        const bool folderB = drumFolderEntry(b);
        return folderA != folderB ? folderA : a < b;
    });
    return entries;
}

std::vector<std::string> listWavFiles(const std::string& directory, const std::string& prefix) {
    return sorted(folderEntries(directory, [&](const std::string& name) -> std::optional<std::string> {
        if (!hasExtension(name, {".wav"})) return std::nullopt;
        return prefix + name;
    }));
}

std::vector<std::string> listMidiFiles(const std::string& directory, const std::string& prefix) {
    return sorted(folderEntries(directory, [&](const std::string& name) -> std::optional<std::string> {
        if (!plainName(name) || !hasExtension(name, {".mid", ".midi"})) return std::nullopt;
        return prefix + name;
    }));
}

std::vector<std::string> midiGroupEntries(int group) {
    // Group 0 yields bare names; genre groups yield "Factory/<genre>/name", the one prefixed form
    // midiEntryAllowed accepts.
    if (group == 0) return listMidiFiles("MIDI", "");
    if (group >= 1 && group <= static_cast<int>(genres.size())) {
        const std::string genre = genres[static_cast<std::size_t>(group - 1)];
        return listMidiFiles("MIDI/Factory/" + genre, "Factory/" + genre + "/");
    }
    // Only the last group lists patterns; any other number outside 0..5 gets an empty list.
    if (group != browserGroups - 1) return {};
    std::vector<std::string> entries =
        folderEntries("Patterns", [](const std::string& name) -> std::optional<std::string> {
            const std::string_view extension = ".zanto";
            if (!plainName(name) || name.size() <= extension.size() || !name.ends_with(extension))
                return std::nullopt;
            return "Saved/" + name;
        });
    // Slots are shown counting from 1 while patternPath takes the 0-based index, so slot 1 is
    // patternPath(0).
    for (int slot = 1; slot <= quickSlots; ++slot) {
        struct stat info {};
        if (stat(patternPath(slot - 1).c_str(), &info) == 0)
            entries.push_back("Slot " + std::to_string(slot) + ".zanto");
    }
    return sorted(std::move(entries));
}

std::string browserGroupLabel(int group) {
    if (group == 0) return "MY MIDI";
    if (group >= 1 && group <= static_cast<int>(genres.size()))
        return genres[static_cast<std::size_t>(group - 1)];
    // Every group other than 0..5, out-of-range numbers included, gets this label.
    return "SAVED PATTERNS";
}

bool midiEntryAllowed(std::string_view entry) {
    const std::string_view factory = "Factory/";
    // For "Factory/Keys/a.mid" the genre "Keys" must match exactly and "a.mid" must be plain;
    // "Factory/Keys/x/a.mid" fails because "x/a.mid" holds a '/'.
    if (!entry.starts_with(factory)) return plainName(entry);
    entry.remove_prefix(factory.size());
    const std::size_t slash = entry.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view genre = entry.substr(0, slash);
    return std::any_of(genres.begin(), genres.end(), [&](const char* name) { return genre == name; }) &&
           plainName(entry.substr(slash + 1));
}

// "Factory/Keys/Bass.line.mid" gives "Bass.line", "Slot 3.zanto" gives "Slot 3", and ".hidden"
// gives "".
std::string patternNameOf(std::string_view entry) {
    const std::size_t slash = entry.rfind('/');
    std::string_view name = slash == std::string_view::npos ? entry : entry.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}
