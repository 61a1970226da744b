#include "QueloSettingsRegistryFiles.h"

#include "QueloStringUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Readers of these files take 32-bit lengths.
const off_t kLargestFile = 0xFFFFFFFFll;

bool readAll(int fd, std::string& contents)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        contents.append(buffer, static_cast<size_t>(n));
    }
}

bool writeAll(int fd, const std::string& contents)
{
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// The rename itself reaches the disk only once the folder is flushed.
void syncFolder(const std::string& path)
{
    int fd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

bool writeTemporary(int fd, const std::string& contents)
{
    return fchmod(fd, 0600) == 0 && writeAll(fd, contents) && fsync(fd) == 0;
}

const char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const size_t kSuffixLetters = 6;

std::string randomSuffix()
{
    static thread_local std::mt19937 generator { std::random_device {}() };
    std::uniform_int_distribution<size_t> pick(0, sizeof kNameLetters - 2);
    std::string suffix;
    for (size_t i = 0; i < kSuffixLetters; ++i)
        suffix += kNameLetters[pick(generator)];
    return suffix;
}

// A name of ours for a temporary: the file's name, a dot and six letters or
// digits, as mkostemp makes them.
bool isTemporaryOf(const std::string& entry, const std::string& fileName)
{
    if (entry.size() != fileName.size() + 1 + kSuffixLetters || entry.compare(0, fileName.size(), fileName) != 0
        || entry[fileName.size()] != '.')
        return false;
    return entry.find_first_not_of(kNameLetters, fileName.size() + 1) == std::string::npos;
}

// The file has no name while it is written, so a kill leaves nothing behind;
// it gets one only once whole, for the rename. -1 where the file system has
// no unnamed files.
int openUnnamed(const std::string& path)
{
    return open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

bool nameUnnamed(int fd, const std::string& path, std::string& temporary)
{
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path + "." + randomSuffix();
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Writes the contents to a file that gets a name, the temporary's, only once
// it is whole; false where the file system (or a missing /proc) does not
// allow it, or the write failed.
bool writeUnnamed(const std::string& path, const std::string& contents, std::string& temporary)
{
    int fd = openUnnamed(path);
    if (fd < 0)
        return false;
    bool written = writeTemporary(fd, contents) && nameUnnamed(fd, path, temporary);
    if (close(fd) != 0)
        written = false;
    if (!written && !temporary.empty())
        unlink(temporary.c_str());
    if (!written)
        temporary.clear();
    return written;
}

// The same through a named temporary (path + ".XXXXXX").
bool writeNamed(const std::string& path, const std::string& contents, std::string& temporary, std::string& error)
{
    temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        int createErrno = errno;
        error = QueloStringUtils::format("Cannot create a temporary file beside %s: %s", path.c_str(),
                                         strerror(createErrno));
        errno = createErrno;
        return false;
    }
    bool written = writeTemporary(fd, contents);
    int writeErrno = errno;
    if (close(fd) != 0 && written) {
        written = false;
        writeErrno = errno;
    }
    if (written)
        return true;
    unlink(temporary.c_str());
    error = QueloStringUtils::format("Cannot write %s: %s", path.c_str(), strerror(writeErrno));
    errno = writeErrno;
    return false;
}

} // namespace

namespace QueloSettingsRegistryFiles {

ReadResult readWhole(const std::string& path, std::string& contents, std::string& error)
{
    contents.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return ReadResult::Missing;
    if (fd < 0) {
        error = QueloStringUtils::format("Cannot open %s: %s", path.c_str(), strerror(errno));
        return ReadResult::Failed;
    }
    struct stat info { };
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kLargestFile && readAll(fd, contents);
    close(fd);
    if (!ok || contents.size() > static_cast<size_t>(kLargestFile)) {
        error = QueloStringUtils::format("Cannot read %s as a file", path.c_str());
        contents.clear();
        return ReadResult::Failed;
    }
    return ReadResult::Read;
}

bool writeAtomically(const std::string& path, const std::string& contents, std::string& error)
{
    std::string temporary;
    if (!writeUnnamed(path, contents, temporary) && !writeNamed(path, contents, temporary, error))
        return false;
    if (rename(temporary.c_str(), path.c_str()) == 0) {
        syncFolder(path);
        return true;
    }
    int renameErrno = errno;
    unlink(temporary.c_str());
    error = QueloStringUtils::format("Cannot write %s: %s", path.c_str(), strerror(renameErrno));
    errno = renameErrno;
    return false;
}

void removeStaleTemporaries(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* directory = opendir(folderOf(path).c_str());
    if (directory == nullptr)
        return;
    while (dirent* entry = readdir(directory)) {
        if (isTemporaryOf(entry->d_name, fileName))
            unlinkat(dirfd(directory), entry->d_name, 0);
    }
    closedir(directory);
}

std::string moveAside(const std::string& path, std::string& error)
{
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string aside = path + ".corrupt";
        if (attempt > 1)
            aside.append(".").append(std::to_string(attempt));
        struct stat info { };
        if (lstat(aside.c_str(), &info) == 0)
            continue;
        if (rename(path.c_str(), aside.c_str()) == 0)
            return aside;
        error = QueloStringUtils::format("Cannot rename %s aside: %s", path.c_str(), strerror(errno));
        return std::string();
    }
    error = QueloStringUtils::format("Cannot rename %s aside: too many corrupt copies", path.c_str());
    return std::string();
}

} // namespace QueloSettingsRegistryFiles
