#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <functional>
#include <string>

// Watches for a path to appear or go. inotify sees only a folder's own
// entries, so the nearest existing ancestor of the path is watched (and the
// path's parent once it exists) and the watch moves as folders come and go.
// Changes are reported once the latency has passed after the first of them.
class QLPluginManagerWatcher : public QObject {
    Q_OBJECT

public:
    QLPluginManagerWatcher(const std::string& path, int latencyMilliseconds, std::function<void()> changed,
                           QObject* parent = nullptr);

    // The nearest existing ancestor of path, path itself included; empty
    // when none exists (a relative path whose first component is missing).
    static std::string nearestExistingAncestor(const std::string& path);

    QStringList watchedPaths() const;

private:
    void rearm();
    void onChange();

    std::string path_;
    std::function<void()> changed_;
    QFileSystemWatcher watcher_;
    QTimer latency_;
};
