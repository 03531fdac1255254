#include <vora/file_io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vora {

bool readWholeFile(const std::string& path, std::string& out, std::size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) > maxBytes) {
        ::close(fd);
        return false;
    }
    std::string data;
    data.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < data.size()) {
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // A file that shrank while being read is returned as far as it went; one that grew is cut at
    // the size it had, which keeps the allocation bounded by the check above.
    data.resize(got);
    ::close(fd);
    out.swap(data);
    return true;
}

namespace {

FileFault fileFault = nullptr;
long long freeSpace = -1;

bool faulty(FileStep step, const std::string& path) { return fileFault && fileFault(step, path); }

// A failed write leaves its temporary file behind; only a plain file is ever removed, never
// whatever else happened to stand at that name.
void removeTemporary(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) std::remove(path.c_str());
}

} // namespace

void setFileFault(FileFault fault) { fileFault = fault; }

long long setFreeSpace(long long bytes) {
    const long long left = freeSpace;
    freeSpace = bytes;
    return left;
}

void discardTemporary(const std::string& path) { removeTemporary(path); }

FileWriter::~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileWriter::open(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_ = path;
    ok_ = false;
    if (faulty(FileStep::Open, path)) return false;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok_ = fd_ >= 0;
    return ok_;
}

bool FileWriter::write(std::string_view bytes) {
    std::size_t written = 0;
    while (ok_ && written < bytes.size()) {
        if (faulty(FileStep::Write, path_)) {
            ok_ = false;
            break;
        }
        std::size_t count = bytes.size() - written;
        if (freeSpace >= 0) {
            if (freeSpace == 0) {
                errno = ENOSPC;
                ok_ = false;
                break;
            }
            count = std::min(count, static_cast<std::size_t>(freeSpace));
        }
        ssize_t n = ::write(fd_, bytes.data() + written, count);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0 && freeSpace >= 0) freeSpace -= n;
        if (n <= 0)
            ok_ = false;
        else
            written += static_cast<std::size_t>(n);
    }
    return ok_;
}

bool FileWriter::finish() {
    if (fd_ < 0) return false;
    // The data must be on the card before a rename makes it the only copy.
    if (ok_ && (faulty(FileStep::Flush, path_) || ::fsync(fd_) != 0)) ok_ = false;
    if (::close(fd_) != 0 || faulty(FileStep::Close, path_)) ok_ = false;
    fd_ = -1;
    return ok_;
}

bool writeFileSynced(const std::string& path, std::string_view bytes) {
    FileWriter file;
    if (!file.open(path)) return false;
    file.write(bytes);
    return file.finish();
}

bool renameFile(const std::string& from, const std::string& to) {
    if (faulty(FileStep::Rename, to)) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

constexpr const char* commitSuffix = ".commit";
constexpr const char* commitHeader = "ZANTO-COMMIT-1";

// The record names the files by their plain names: a save of several files stays in one folder.
std::string commitRecord(const std::vector<FileContent>& files) {
    std::string text = std::string(commitHeader) + "\n";
    for (const FileContent& file : files) text += file.path + "\n";
    return text + "end\n";
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder == "." ? name : folder + "/" + name;
}

} // namespace

bool writeFilesReplacing(const std::vector<FileContent>& files) {
    if (files.empty()) return true;
    bool ok = true;
    for (const FileContent& file : files)
        if (ok) ok = writeFileSynced(file.path + ".tmp", file.bytes);
    // From here a crash finishes the save at the next start instead of leaving half of it.
    const std::string record = files.front().path + commitSuffix;
    if (ok) ok = writeClaimedFile(record, commitRecord(files), false);
    // What a rename would replace, to be put back when a later rename fails. Files of one save are
    // small (a pattern of 64 bars is the largest, a few megabytes).
    constexpr std::size_t previousLimit = 64u << 20;
    std::size_t renamed = 0;
    std::vector<std::string> previous(files.size());
    std::vector<bool> existed(files.size(), false);
    for (; ok && renamed < files.size(); ++renamed) {
        const FileContent& file = files[renamed];
        existed[renamed] = readWholeFile(file.path, previous[renamed], previousLimit);
        if (!renameFile(file.path + ".tmp", file.path)) ok = false;
        if (!ok) break;
    }
    if (!ok) {
        for (std::size_t k = 0; k < renamed; ++k) {
            if (existed[k])
                writeClaimedFile(files[k].path, previous[k], false);
            else
                std::remove(files[k].path.c_str());
        }
        for (const FileContent& file : files) removeTemporary(file.path + ".tmp");
    }
    removeTemporary(record);
    return ok;
}

int recoverInterruptedSaves(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    int completed = 0;
    for (const std::string& name : names) {
        if (!endsWith(name, commitSuffix) || !plainName(name)) continue;
        const std::string record = inFolder(folder, name);
        std::string text;
        if (!readWholeFile(record, text, 1 << 16)) continue;
        // Only a whole record of ours: its last line is written last.
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos) break;
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        if (lines.size() < 3 || lines.front() != commitHeader || lines.back() != "end") continue;
        bool valid = true;
        for (std::size_t k = 1; k + 1 < lines.size(); ++k) valid = valid && plainName(lines[k]);
        if (!valid) continue;
        for (std::size_t k = 1; k + 1 < lines.size(); ++k) {
            const std::string target = inFolder(folder, lines[k]);
            struct stat info {};
            if (::lstat((target + ".tmp").c_str(), &info) == 0 && S_ISREG(info.st_mode))
                std::rename((target + ".tmp").c_str(), target.c_str());
        }
        removeTemporary(record);
        ++completed;
    }
    // What is left are temporaries of saves that never got as far as their record, or of
    // single-file saves cut off before their rename: the files they were for are as they were.
    for (const std::string& name : names) {
        if (!plainName(name) || !endsWith(name, ".tmp")) continue;
        const std::string base = name.substr(0, name.size() - 4);
        for (const char* kind : {".zanto", ".wavrefs", ".name", ".txt", commitSuffix})
            if (endsWith(base, kind)) removeTemporary(inFolder(folder, name));
    }
    return completed;
}

bool writeFileReplacing(const std::string& path, std::string_view bytes) {
    return writeClaimedFile(path, bytes, false);
}

CreateResult createFileExclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
    ::close(fd);
    return CreateResult::Created;
}

bool writeClaimedFile(const std::string& path, std::string_view bytes, bool releaseClaim) {
    const std::string temporary = path + ".tmp";
    const bool ok = writeFileSynced(temporary, bytes) && renameFile(temporary, path);
    if (!ok) {
        removeTemporary(temporary);
        if (releaseClaim) std::remove(path.c_str());
    }
    return ok;
}

} // namespace vora
