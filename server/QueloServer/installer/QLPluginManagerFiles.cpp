#include "QLPluginManagerFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace {

std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int copyBytes(int from, int to)
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return errno;
            done += put;
        }
    }
}

// Fills the open temporary file from the source and gives it the source's
// permission bits and times.
int fillFrom(int source, int temporary)
{
    struct stat info {};
    if (fstat(source, &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    if (int error = copyBytes(source, temporary))
        return error;
    if (fchmod(temporary, info.st_mode & 0755) != 0)
        return errno;
    const struct timespec times[2] = { info.st_atim, info.st_mtim };
    if (futimens(temporary, times) != 0 || fsync(temporary) != 0)
        return errno;
    return 0;
}

} // namespace

int QLPluginManagerFiles::createDirectories(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error ? error.value() : 0;
}

int QLPluginManagerFiles::copyFile(const std::string& source, const std::string& destination)
{
    int from = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return errno;
    std::string temporaryPath = folderOf(destination) + "/." + nameOf(destination) + ".XXXXXX";
    int temporary = mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (temporary < 0) {
        int error = errno;
        close(from);
        return error;
    }
    int error = fillFrom(from, temporary);
    close(from);
    if (close(temporary) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temporaryPath.c_str(), destination.c_str()) != 0)
        error = errno;
    if (error != 0)
        unlink(temporaryPath.c_str());
    return error;
}

bool QLPluginManagerFiles::isPermissionError(int error)
{
    return error == EACCES || error == EPERM;
}
