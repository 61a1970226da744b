#pragma once

#include "QueloLogThread.h"

#include <plist/plist.h>

#include <map>
#include <mutex>
#include <string>

// The process's loaded settings roots: one property-list file per root, read
// at first use and from then on the truth, written back whole on change.
class QueloSettingsRegistryImplPlistStore {
public:
    static QueloSettingsRegistryImplPlistStore& sharedStore();

    // Holds the store lock, under which every operation on a loaded tree
    // runs. Lines given to logLater meanwhile are logged once the thread's
    // outermost guard has let go, so the logger's lock is never taken inside
    // the store's.
    class Guard {
    public:
        Guard();
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    };

    static void logLater(LOG_TYPE type, const char* format, ...) QUELO_PRINTF_FORMAT(2, 3);

    // The root's tree, loaded on first use; null when it cannot be loaded.
    // The caller holds a Guard for as long as it uses the tree.
    plist_t getReferenceToRoot(const std::string& rootName);

    // Writes one root's tree to its file; false when the write failed.
    bool commit(const std::string& rootName);
    // Writes every loaded root.
    void commit();
    // Writes every loaded root and forgets it: its next use loads it again,
    // from the data folder of that time. For tests that give each case a
    // home of its own; the program itself keeps one folder for its life.
    void unloadRoots();

    QueloSettingsRegistryImplPlistStore(const QueloSettingsRegistryImplPlistStore&) = delete;
    QueloSettingsRegistryImplPlistStore& operator=(const QueloSettingsRegistryImplPlistStore&) = delete;

private:
    struct Root {
        std::string path;
        plist_t plist = nullptr;
    };

    QueloSettingsRegistryImplPlistStore() = default;
    ~QueloSettingsRegistryImplPlistStore() = default;

    bool initRoot_(const std::string& rootName);
    plist_t loadTree_(const std::string& path);

    std::map<std::string, Root> roots;
    std::recursive_mutex storeLock;
};
