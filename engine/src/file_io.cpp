#include <vora/file_io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

bool writeFilesReplacing(const std::vector<FileContent>& files) {
    bool ok = true;
    for (const FileContent& file : files)
        if (ok) ok = writeFileSynced(file.path + ".tmp", file.bytes);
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
    if (ok) return true;
    for (std::size_t k = 0; k < renamed; ++k) {
        if (existed[k])
            writeClaimedFile(files[k].path, previous[k], false);
        else
            std::remove(files[k].path.c_str());
    }
    for (const FileContent& file : files) removeTemporary(file.path + ".tmp");
    return false;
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
