/*
 * Parses and builds the single-line slot manifest (header word, save folder word, quoted name),
 * checks that a folder word is one the save code could have made, and turns a parsed manifest into
 * the PROJECT page's label. writeManifest's output reads back through readManifest with the same
 * folder and name.
 */
#include "files/project_manifest.h"

namespace {

constexpr std::string_view saveFolderPrefix = "Session-";
// 8 prefix characters plus 6, for example "Session-Ab3-x9".
constexpr std::size_t saveFolderLength = 14; // the prefix and the six characters mkdtemp fills in

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void skipBlanks(std::string_view& text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
}

// Consumes and returns the run up to the next blank; empty when the text is empty or starts with a
// blank.
std::string_view takeWord(std::string_view& text) {
    std::size_t end = 0;
    while (end < text.size() && !blank(text[end])) ++end;
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

// The standard quoted form: '"', the bytes with '"' and '\' each preceded by '\', '"'. A
// backslash takes the next byte as it is, whatever it is.
bool readQuoted(std::string_view text, std::string& out) {
    if (text.empty() || text.front() != '"') return false;
    std::string value;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // `out` is only assigned here, so an unterminated name leaves it untouched.
            out = std::move(value);
            return true;
        }
        if (c == '\\') {
            // A backslash as the final byte has nothing to escape, so the name counts as
            // incomplete.
            if (++i == text.size()) break;
            value += text[i];
        } else {
            value += c;
        }
    }
    return false;
}

bool folderCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

} // namespace

std::optional<ProjectManifest> readManifest(std::string_view text) {
    if (!text.starts_with(projectHeader)) return std::nullopt;
    text.remove_prefix(projectHeader.size());
    // "ZANTO-PROJECT-10" is another word, not this header.
    if (!text.empty() && !blank(text.front())) return std::nullopt;
    skipBlanks(text);
    ProjectManifest manifest;
    manifest.folder = std::string(takeWord(text));
    if (manifest.folder.empty()) return std::nullopt;
    skipBlanks(text);
    // An unterminated or missing name still yields a manifest, just with `named` false.
    manifest.named = readQuoted(text, manifest.name);
    return manifest;
}

std::string writeManifest(std::string_view folder, std::string_view name) {
    std::string text(projectHeader);
    text += ' ';
    text += folder;
    // Even an empty name is written as a quoted pair, which reads back as named but empty and is
    // shown as untitled.
    text += " \"";
    for (char c : name) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    text += "\"\n";
    return text;
}

bool validSaveFolder(std::string_view word) {
    if (word.size() != saveFolderLength || !word.starts_with(saveFolderPrefix)) return false;
    for (char c : word.substr(saveFolderPrefix.size()))
        if (!folderCharacter(c)) return false;
    return true;
}

std::string projectDisplayName(const std::optional<ProjectManifest>& manifest) {
    if (!manifest) return std::string(emptySlotName);
    if (!manifest->named || manifest->name.empty()) return std::string(untitledProjectName);
    // Counts bytes; a name of 24 or fewer comes back whole.
    return manifest->name.substr(0, shownProjectNameChars);
}
