#include "QLPluginManagerDestination.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// As the kernel allows when it follows links itself.
const int kMostLinks = 40;

std::vector<std::string> componentsOf(const std::string& path)
{
    std::vector<std::string> components;
    std::stringstream stream(path);
    for (std::string component; std::getline(stream, component, '/');) {
        if (!component.empty() && component != ".")
            components.push_back(component);
    }
    return components;
}

std::string join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool ownedByUs(const struct stat& info)
{
    return info.st_uid == 0 || info.st_uid == geteuid();
}

bool othersMayWrite(const struct stat& info)
{
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string modeOf(const struct stat& info)
{
    char text[8];
    snprintf(text, sizeof text, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return text;
}

bool readLink(const std::string& path, std::string& target)
{
    char buffer[PATH_MAX];
    ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
        return false;
    target.assign(buffer, static_cast<size_t>(length));
    return true;
}

} // namespace

QLPluginManagerDestination QLPluginManagerDestination::resolve(const std::string& folder)
{
    QLPluginManagerDestination destination;
    if (folder.empty() || folder.front() != '/') {
        destination.refuse_(folder, "is not an absolute path");
        return destination;
    }
    struct stat root {};
    if (stat("/", &root) != 0 || !destination.trusted_("/", root))
        return destination;
    std::vector<std::string> pending = componentsOf(folder);
    std::reverse(pending.begin(), pending.end());
    int links = 0;
    while (!pending.empty()) {
        std::string name = pending.back();
        pending.pop_back();
        if (!destination.step_(name, pending, links))
            return destination;
    }
    struct stat info {};
    destination.existingIsShared_ = stat(destination.existing_.c_str(), &info) == 0 && othersMayWrite(info);
    return destination;
}

std::string QLPluginManagerDestination::path() const
{
    std::string whole = existing_;
    for (const std::string& name : missing_)
        whole = join(whole, name);
    return whole;
}

std::string QLPluginManagerDestination::firstMissing() const
{
    return missing_.empty() ? std::string() : join(existing_, missing_.front());
}

// Takes one component further; false once the folder is refused.
bool QLPluginManagerDestination::step_(const std::string& name, std::vector<std::string>& pending, int& links)
{
    if (name == "..") {
        if (!missing_.empty())
            missing_.pop_back();
        else
            existing_ = parentOf(existing_);
        return true;
    }
    if (!missing_.empty()) {
        missing_.push_back(name);
        return true;
    }
    std::string path = join(existing_, name);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return refuse_(path, strerror(errno));
        missing_.push_back(name);
        return true;
    }
    struct stat parent {};
    if (stat(existing_.c_str(), &parent) != 0)
        return refuse_(existing_, strerror(errno));
    if (S_ISLNK(info.st_mode)) {
        if (!ownedByUs(info))
            return refuse_(path, "is a link that another user owns");
        if (othersMayWrite(parent))
            return refuse_(path, "is a link in a folder that others may write");
        std::string target;
        if (++links > kMostLinks || !readLink(path, target))
            return refuse_(path, "is a link that cannot be followed");
        // Built by appending: GCC 12 warns falsely on assigning "/" here.
        if (!target.empty() && target.front() == '/') {
            existing_.clear();
            existing_.push_back('/');
        }
        std::vector<std::string> inside = componentsOf(target);
        pending.insert(pending.end(), inside.rbegin(), inside.rend());
        return true;
    }
    if (!S_ISDIR(info.st_mode))
        return refuse_(path, "is not a folder");
    // In a shared folder only the sticky bit keeps others from renaming
    // what is ours, and it leaves what is theirs in their hands.
    if (othersMayWrite(parent) && ((parent.st_mode & S_ISVTX) == 0 || !ownedByUs(info)))
        return refuse_(path, "is a folder that others may replace");
    if (!trusted_(path, info))
        return false;
    existing_ = path;
    return true;
}

// Whoever owns a folder, or may write it while it is not root's sticky
// folder, may rename what it holds and put a link in its place.
bool QLPluginManagerDestination::trusted_(const std::string& path, const struct stat& info)
{
    if (!ownedByUs(info))
        return refuse_(path, "is owned by user " + std::to_string(info.st_uid)
            + ", neither root nor the installing user");
    if (othersMayWrite(info) && ((info.st_mode & S_ISVTX) == 0 || info.st_uid != 0))
        return refuse_(path, "is writable by group or others (mode " + modeOf(info)
            + ") and is not a sticky folder owned by root");
    return true;
}

bool QLPluginManagerDestination::refuse_(const std::string& path, const std::string& why)
{
    problem_ = path + " " + why;
    return false;
}
