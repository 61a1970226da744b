#include "QueloCommon.h"

#include "Linux/QueloCommonLinux.h"
#include "QueloLogThread.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

std::string homeDirectory()
{
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    struct passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return std::string();
}

bool makeDirectory(const std::string& path, mode_t mode)
{
    if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

// Creates every missing folder of the path; the last one gets the given mode.
bool makeDirectories(const std::string& path, mode_t mode)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string parent = path.substr(0, slash);
        if (slash + 1 < path.size() && !makeDirectory(parent, 0755))
            return false;
    }
    return makeDirectory(path, mode);
}

} // namespace

namespace QueloCommon {

uint32_t timestamp()
{
    return static_cast<uint32_t>(time(nullptr));
}

std::string GetAppDataDirectory()
{
    const char* dataHome = getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return std::string(dataHome) + "/Quelo/";
    std::string home = homeDirectory();
    if (home.empty())
        return std::string();
    return home + "/.local/share/Quelo/";
}

bool CreateAppDataDirectory()
{
    std::string folder = GetAppDataDirectory();
    if (folder.empty())
        return false;
    folder.pop_back();
    return makeDirectories(folder, 0700);
}

bool makePrivateDirectory(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        QueloLog(LOG_TYPE::ERROR, "Cannot create the folder %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    // Checked through a descriptor opened without following a link, so a link
    // planted in the folder's place is refused rather than followed.
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        QueloLog(LOG_TYPE::ERROR, "Refusing %s: not a folder of our own", path.c_str());
        return false;
    }
    struct stat info {};
    bool ours = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
    if (ours && (info.st_mode & 077) != 0)
        ours = fchmod(fd, 0700) == 0;
    close(fd);
    if (!ours)
        QueloLog(LOG_TYPE::ERROR, "Refusing %s: owned by someone else", path.c_str());
    return ours;
}

std::string GetTempDirectory()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        std::string folder = runtime;
        if (folder.back() != '/')
            folder += '/';
        return folder;
    }
    std::string folder = "/tmp/quelo-" + std::to_string(geteuid());
    if (!makePrivateDirectory(folder))
        return std::string();
    return folder + "/";
}

bool SetNonBlocking(int descriptor, int* previousFlags)
{
    int flags = fcntl(descriptor, F_GETFL, 0);
    if (flags < 0) {
        QueloLog(LOG_TYPE::ERROR, "Could not get socket flags: %d", flags);
        return false;
    }
    if (fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0) {
        QueloLog(LOG_TYPE::ERROR, "Could not set socket flags: %d", flags);
        return false;
    }
    if (previousFlags != nullptr)
        *previousFlags = flags;
    return true;
}

} // namespace QueloCommon
