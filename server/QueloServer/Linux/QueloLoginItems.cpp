#include "Linux/QueloLoginItems.h"

#include "Linux/QueloDesktopEntry.h"
#include "Linux/QueloSettingsRegistryFiles.h"
#include "QueloLogThread.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char kEntryFileName[] = "quelo-connect.desktop";
const char kDisplayName[] = "Quelo Connect";

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> desktopFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return names;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name[0] != '.' && endsWith(name, ".desktop"))
            names.push_back(name);
    }
    closedir(directory);
    return names;
}

bool isRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The program an entry starts, when the entry can be read and the program
// exists; an entry that does not resolve is skipped.
bool resolvedProgram(const std::string& entryPath, std::string& program)
{
    std::string text;
    std::string error;
    if (QueloSettingsRegistryFiles::readWhole(entryPath, text, error) != QueloSettingsRegistryFiles::ReadResult::Read)
        return false;
    std::string exec;
    if (!QueloDesktopEntry::execValueOfEntry(text, exec) || !QueloDesktopEntry::programOfExecValue(exec, program))
        return false;
    return !program.empty() && program[0] == '/' && isRegularFile(program);
}

} // namespace

std::unique_ptr<QueloLoginItems> QueloLoginItems::sessionLoginItems()
{
    std::string base;
    const char* configHome = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    // A relative XDG_CONFIG_HOME is not valid and is ignored.
    if (configHome != nullptr && configHome[0] == '/')
        base = configHome;
    else if (home != nullptr && home[0] == '/')
        base = std::string(home) + "/.config";
    if (base.empty())
        return nullptr;
    if (base.back() != '/')
        base += '/';
    return std::make_unique<QueloLoginItems>(base + "autostart/");
}

QueloLoginItems::QueloLoginItems(std::string folder)
    : folder_(std::move(folder))
{
    if (!folder_.empty() && folder_.back() != '/')
        folder_ += '/';
}

const char* QueloLoginItems::entryFileName()
{
    return kEntryFileName;
}

std::string QueloLoginItems::currentProgram()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    path[length] = '\0';
    return path;
}

bool QueloLoginItems::makeFolder()
{
    // mkdir -p, new folders private to the user.
    for (size_t slash = folder_.find('/', 1); slash != std::string::npos; slash = folder_.find('/', slash + 1)) {
        std::string part = folder_.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            QueloLog(LOG_TYPE::ERROR, "Login items: cannot create %s: %s", part.c_str(), strerror(errno));
            return false;
        }
    }
    return true;
}

bool QueloLoginItems::add(const std::string& programPath)
{
    std::string entry = QueloDesktopEntry::autostartEntry(programPath, kDisplayName);
    if (entry.empty()) {
        QueloLog(LOG_TYPE::ERROR, "Login items: the program path cannot be written in a desktop entry");
        return false;
    }
    if (!makeFolder())
        return false;
    std::string error;
    if (!QueloSettingsRegistryFiles::writeAtomically(folder_ + kEntryFileName, entry, error)) {
        QueloLog(LOG_TYPE::ERROR, "Login items: cannot write %s%s: %s", folder_.c_str(), kEntryFileName,
                 error.c_str());
        return false;
    }
    return true;
}

template <class Visit> void QueloLoginItems::forEachEntryBelongingTo(const std::string& applicationFolder, Visit visit)
{
    if (applicationFolder.empty())
        return;
    for (const std::string& name : desktopFilesIn(folder_)) {
        std::string program;
        if (resolvedProgram(folder_ + name, program) && QueloDesktopEntry::pathBelongsTo(program, applicationFolder)) {
            if (!visit(folder_ + name))
                return;
        }
    }
}

bool QueloLoginItems::removeBelongingTo(const std::string& applicationFolder)
{
    bool removedAll = true;
    forEachEntryBelongingTo(applicationFolder, [&](const std::string& entryPath) {
        if (unlink(entryPath.c_str()) != 0 && errno != ENOENT) {
            QueloLog(LOG_TYPE::ERROR, "Login items: cannot remove %s: %s", entryPath.c_str(), strerror(errno));
            removedAll = false;
        }
        return true;
    });
    return removedAll;
}

bool QueloLoginItems::containsBelongingTo(const std::string& applicationFolder)
{
    bool found = false;
    forEachEntryBelongingTo(applicationFolder, [&](const std::string&) {
        found = true;
        return false;
    });
    return found;
}
