// The project manifest reader on arbitrary bytes: it must accept or refuse without crashing or
// throwing; a folder word it hands on is one word, and only a save folder's name passes the
// check that guards the path; whatever it accepts comes back the same through the writer; and
// the PROJECT page's name of the slot is never longer than the page shows.
#include "files/project_manifest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool pathSafe(std::string_view word) {
    return word.find('/') == std::string_view::npos && word.find('.') == std::string_view::npos &&
           word.find('\0') == std::string_view::npos;
}

bool oneWord(std::string_view word) {
    return !word.empty() && word.find_first_of(std::string_view(" \t\n\r\v\f")) == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<ProjectManifest> manifest = readManifest(bytes);
    if (projectDisplayName(manifest).size() > shownProjectNameChars) __builtin_trap();
    if (!manifest) return 0;
    if (!oneWord(manifest->folder)) __builtin_trap();
    if (validSaveFolder(manifest->folder) && !pathSafe(manifest->folder)) __builtin_trap();
    if (!manifest->named) return 0;
    const std::optional<ProjectManifest> again =
        readManifest(writeManifest(manifest->folder, manifest->name));
    if (!again || again->folder != manifest->folder || !again->named || again->name != manifest->name)
        __builtin_trap();
    return 0;
}
