// Whole-file reads and crash-safe replacement writes shared by every reader and writer of user files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vora {

// Reads a regular file into `out`. Fails (leaving `out` untouched) for directories, unreadable
// files and files larger than `maxBytes`, so a stray huge file can never exhaust memory.
bool readWholeFile(const std::string& path, std::string& out, std::size_t maxBytes);

// Writes `bytes` to path + ".tmp", flushes it and renames it over `path`. On any failure the
// temporary file is removed and whatever was at `path` before is left as it was.
bool writeFileReplacing(const std::string& path, std::string_view bytes);

} // namespace vora
