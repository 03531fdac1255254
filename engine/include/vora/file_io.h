// Whole-file reads and crash-safe replacement writes shared by every reader and writer of user files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vora {

// Reads a regular file into `out`. Fails (leaving `out` untouched) for directories, unreadable
// files and files larger than `maxBytes`, so a stray huge file can never exhaust memory.
bool readWholeFile(const std::string& path, std::string& out, std::size_t maxBytes);

// Writes `bytes` to path + ".tmp", flushes it and renames it over `path`. On any failure the
// temporary file is removed and whatever was at `path` before is left as it was.
bool writeFileReplacing(const std::string& path, std::string_view bytes);

// One file of a save that writes several.
struct FileContent {
    std::string path;
    std::string bytes;
};

// Replaces several files as one save, for files that belong together (a sound and its WAV list,
// a pattern and its name): every file is written to path + ".tmp" first; when all are on the
// card, a commit record (the first path + ".commit", listing them) is put in place, the files are
// renamed into place in the given order and the record goes again. When a rename fails, the
// files already renamed get their previous contents back (or are removed when there were none).
// False on any failure, with no temporary file left. A save that a crash or a pulled battery cut
// off is finished or forgotten as a whole by recoverInterruptedSaves.
bool writeFilesReplacing(const std::vector<FileContent>& files);

// Run once at start, before anything is read from `folder`: every save of several files that was
// cut off after its commit record was in place is completed (the remaining temporaries renamed
// into place); the temporaries of one cut off before it are removed, as are those of single-file
// saves. Only plain names in `folder` itself are touched. Returns how many saves were completed.
int recoverInterruptedSaves(const std::string& folder);

// Writes `bytes` to `path` itself (created or truncated) and flushes it to the card; the caller
// renames it into place. False when any step fails; a partly written file may be left.
bool writeFileSynced(const std::string& path, std::string_view bytes);

// A file written piece by piece, for data too large to hold whole (a long WAV export): created or
// truncated at open, flushed to the card at finish. Every step goes through the same fault seam as
// the whole-file writers. A writer destroyed before finish() closes its file and leaves it, as
// writeFileSynced leaves a partly written one; the caller discards or renames it.
class FileWriter {
  public:
    FileWriter() = default;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    ~FileWriter();

    bool open(const std::string& path);
    // False once any write failed; later writes then do nothing.
    bool write(std::string_view bytes);
    // Flushes and closes; true only when every step since open succeeded.
    bool finish();

  private:
    int fd_ = -1;
    bool ok_ = false;
    std::string path_;
};

// Removes a temporary file a failed save left at `path`, when it is a plain file.
void discardTemporary(const std::string& path);

// Renames through the same file layer as every writer, so that a test can make it fail.
bool renameFile(const std::string& from, const std::string& to);

// The steps of a save that can fail on a real card.
enum class FileStep { Open, Write, Flush, Close, Rename };
// A test seam: while set, every writer asks it before each step and fails that step when it
// answers true, exactly as if the system call had failed. Null in the program.
using FileFault = bool (*)(FileStep step, const std::string& path);
void setFileFault(FileFault fault);
// A test seam for a full card: while `bytes` is not negative, every writer together may put only
// that many more bytes on the card; a write beyond it stores what fits and then fails, as a write
// on a full card does (ENOSPC). Negative (the program's setting) means no limit. Returns what was
// left of the previous setting.
long long setFreeSpace(long long bytes);

enum class CreateResult { Created, Exists, Failed };

// Creates an empty file at `path` only if nothing is there yet, atomically, so that of several
// writers racing for one name exactly one gets it. Failed (an unwritable or missing folder, ...)
// is told apart from Exists so that a caller looking for a free name stops instead of trying on.
CreateResult createFileExclusive(const std::string& path);

// Like writeFileReplacing, for a `path` claimed with createFileExclusive: the data is renamed over
// the claim. On failure the temporary file is removed, and so is the claim when `releaseClaim` is
// set, which frees the name again.
bool writeClaimedFile(const std::string& path, std::string_view bytes, bool releaseClaim);

} // namespace vora
