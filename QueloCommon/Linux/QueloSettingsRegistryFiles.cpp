#include "QueloSettingsRegistryFiles.h"

#include "QueloStringUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = QueloStringUtils::format("Cannot create a temporary file beside %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    bool written = writeTemporary(fd, contents);
    int writeErrno = errno;
    if (close(fd) != 0 && written) {
        written = false;
        writeErrno = errno;
    }
    if (written && rename(temporary.c_str(), path.c_str()) == 0) {
        syncFolder(path);
        return true;
    }
    if (written)
        writeErrno = errno;
    unlink(temporary.c_str());
    error = QueloStringUtils::format("Cannot write %s: %s", path.c_str(), strerror(writeErrno));
    return false;
}

std::string moveAside(const std::string& path, std::string& error)
{
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string aside = path + ".corrupt";
        if (attempt > 1)
            aside += "." + std::to_string(attempt);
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
