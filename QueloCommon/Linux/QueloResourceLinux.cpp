#include "QueloCommon.h"

#include "QueloLogThread.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace {

std::string parentOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Resource names are plain file names: nothing that climbs or descends.
bool isPlainName(const char* name)
{
    return name != nullptr && name[0] != '\0' && strchr(name, '/') == nullptr && strstr(name, "..") == nullptr;
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok)
        bytes.reserve(static_cast<size_t>(info.st_size));
    unsigned char buffer[65536];
    while (ok) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    close(fd);
    return ok;
}

bool readResource(const std::string& path, std::vector<unsigned char>& bytes)
{
    try {
        return readWholeFile(path, bytes);
    } catch (const std::bad_alloc&) {
        QueloLog(LOG_TYPE::ERROR, "LoadResourceByName: %s does not fit in memory", path.c_str());
        return false;
    }
}

} // namespace

namespace QueloCommon {

std::string GetApplicationDirectory()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    path[length] = '\0';
    std::string folder = parentOf(parentOf(path));
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string GetResourceDirectory()
{
    std::string application = GetApplicationDirectory();
    if (application.empty())
        return std::string();
    return application + "share/quelo/";
}

bool LoadResourceByName(const char* name, Resource& resource)
{
    if (!isPlainName(name)) {
        QueloLog(LOG_TYPE::WARNING, "LoadResourceByName: refusing the name \"%s\"", name != nullptr ? name : "");
        return false;
    }
    std::string folder = GetResourceDirectory();
    std::vector<unsigned char> bytes;
    if (folder.empty() || !readResource(folder + name, bytes)) {
        QueloLog(LOG_TYPE::DEBUG, "LoadResourceByName: no resource %s", name);
        return false;
    }
    unsigned char* data = new (std::nothrow) unsigned char[bytes.empty() ? 1 : bytes.size()];
    if (data == nullptr)
        return false;
    if (!bytes.empty())
        memcpy(data, bytes.data(), bytes.size());
    resource.data = data;
    resource.size = bytes.size();
    return true;
}

void FreeResource(Resource& resource)
{
    delete[] resource.data;
    resource.data = nullptr;
    resource.size = 0;
}

} // namespace QueloCommon
