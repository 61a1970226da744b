#include "QLPluginManagerWatcher.h"

#include <sys/stat.h>

namespace {

bool exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string parentOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

QLPluginManagerWatcher::QLPluginManagerWatcher(const std::string& path, int latencyMilliseconds,
                                               std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , path_(path)
    , changed_(std::move(changed))
{
    latency_.setSingleShot(true);
    latency_.setInterval(latencyMilliseconds);
    connect(&latency_, &QTimer::timeout, this, [this] {
        rearm();
        changed_();
    });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &QLPluginManagerWatcher::onChange);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &QLPluginManagerWatcher::onChange);
    rearm();
}

std::string QLPluginManagerWatcher::nearestExistingAncestor(const std::string& path)
{
    std::string candidate = path;
    while (!candidate.empty() && !exists(candidate))
        candidate = parentOf(candidate);
    return candidate;
}

QStringList QLPluginManagerWatcher::watchedPaths() const
{
    return watcher_.directories() + watcher_.files();
}

void QLPluginManagerWatcher::onChange()
{
    // Folders made below the watched one must be watched before the ones
    // under them appear; the latency only delays the report.
    rearm();
    if (!latency_.isActive())
        latency_.start();
}

void QLPluginManagerWatcher::rearm()
{
    QStringList wanted;
    std::string ancestor = nearestExistingAncestor(path_);
    if (!ancestor.empty())
        wanted << QString::fromStdString(ancestor);
    // The path's own parent shows it going.
    std::string parent = parentOf(path_);
    if (ancestor == path_ && !parent.empty())
        wanted << QString::fromStdString(parent);
    QStringList watched = watchedPaths();
    for (const QString& old : watched) {
        if (!wanted.contains(old))
            watcher_.removePath(old);
    }
    for (const QString& path : wanted) {
        if (!watched.contains(path))
            watcher_.addPath(path);
    }
}
