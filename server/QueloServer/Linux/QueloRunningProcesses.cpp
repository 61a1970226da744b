#include "QueloRunningProcesses.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <fstream>

namespace {

std::string lastComponent(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string executableName(const std::string& folder)
{
    char target[PATH_MAX];
    ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
    if (length > 0) {
        std::string path(target, static_cast<size_t>(length));
        // An executable replaced on disk since it started still counts.
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        return lastComponent(path);
    }
    std::ifstream commandLine(folder + "/cmdline", std::ios::binary);
    std::string first;
    std::getline(commandLine, first, '\0');
    return lastComponent(first);
}

bool isProcessFolder(const char* name)
{
    if (name[0] == '\0')
        return false;
    for (const char* c = name; *c != '\0'; ++c) {
        if (!isdigit(static_cast<unsigned char>(*c)))
            return false;
    }
    return true;
}

} // namespace

namespace QueloRunningProcesses {

bool isRunning(const std::string& name)
{
    if (name.empty())
        return false;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return false;
    bool found = false;
    while (struct dirent* entry = readdir(proc)) {
        if (isProcessFolder(entry->d_name) && executableName(std::string("/proc/") + entry->d_name) == name) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

} // namespace QueloRunningProcesses
