#include "QueloCommon.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

} // namespace QueloCommon
