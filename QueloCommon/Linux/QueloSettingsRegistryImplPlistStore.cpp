#include "QueloSettingsRegistryImplPlistStore.h"

#include "Linux/QueloSettingsRegistryFiles.h"
#include "Linux/QueloSettingsRegistryNulScan.h"
#include "QueloCommon.h"
#include "QueloLogThread.h"

#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <vector>

namespace Files = QueloSettingsRegistryFiles;
using Store = QueloSettingsRegistryImplPlistStore;

namespace {

// Plain pointers: thread-local objects with destructors may already be gone
// when the store writes its roots at exit.
thread_local int guardDepth = 0;
thread_local std::vector<LogMessage>* laterLines = nullptr;

void commitAtExit() { QueloSettingsRegistryImplPlistStore::sharedStore().commit(); }

// The root's name becomes part of a file name in the application-data folder.
bool isUsableRootName(const std::string& rootName)
{
    return !rootName.empty() && rootName.find('/') == std::string::npos && rootName.find('\0') == std::string::npos;
}

} // namespace

Store::Guard::Guard()
{
    sharedStore().storeLock.lock();
    ++guardDepth;
}

Store::Guard::~Guard()
{
    bool outermost = --guardDepth == 0;
    sharedStore().storeLock.unlock();
    if (!outermost || laterLines == nullptr)
        return;
    std::unique_ptr<std::vector<LogMessage>> lines(laterLines);
    laterLines = nullptr;
    for (const LogMessage& line : *lines)
        QueloLog(line.type, "%s", line.text.c_str());
}

void Store::logLater(LOG_TYPE type, const char* format, ...)
{
    QueloLogThread* logger = QueloLogThread::currentLogThread_;
    if (logger == nullptr || !logger->isEnabled(type))
        return;
    va_list args;
    va_start(args, format);
    std::string text = QueloStringUtils::format_arg_list(format, args);
    va_end(args);
    if (guardDepth > 0) {
        if (laterLines == nullptr)
            laterLines = new std::vector<LogMessage>;
        laterLines->push_back(LogMessage { type, std::move(text) });
    } else {
        QueloLog(type, "%s", text.c_str());
    }
}

QueloSettingsRegistryImplPlistStore& QueloSettingsRegistryImplPlistStore::sharedStore()
{
    // Never destroyed: settings stay usable from other objects' destructors at
    // exit; every root is written once more when the process exits.
    static QueloSettingsRegistryImplPlistStore* store = [] {
        auto* made = new QueloSettingsRegistryImplPlistStore();
        std::atexit(commitAtExit);
        return made;
    }();
    return *store;
}

plist_t QueloSettingsRegistryImplPlistStore::getReferenceToRoot(const std::string& rootName)
{
    Guard guard;
    auto found = roots.find(rootName);
    if (found == roots.end() && initRoot_(rootName))
        found = roots.find(rootName);
    return found == roots.end() ? nullptr : found->second.plist;
}

bool QueloSettingsRegistryImplPlistStore::commit(const std::string& rootName)
{
    Guard guard;
    auto found = roots.find(rootName);
    if (found == roots.end())
        return false;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(found->second.plist, &xml, &length);
    if (xml == nullptr) {
        logLater(LOG_TYPE::ERROR, "Settings: cannot encode the root %s", rootName.c_str());
        return false;
    }
    std::string contents(xml, length);
    plist_to_xml_free(xml);
    std::string error;
    if (Files::writeAtomically(found->second.path, contents, error))
        return true;
    logLater(LOG_TYPE::ERROR, "Settings: %s", error.c_str());
    return false;
}

void QueloSettingsRegistryImplPlistStore::commit()
{
    Guard guard;
    for (const auto& root : roots)
        commit(root.first);
}

void QueloSettingsRegistryImplPlistStore::unloadRoots()
{
    Guard guard;
    commit();
    for (auto& root : roots)
        plist_free(root.second.plist);
    roots.clear();
}

bool QueloSettingsRegistryImplPlistStore::initRoot_(const std::string& rootName)
{
    if (!QueloCommon::CreateAppDataDirectory()) {
        logLater(LOG_TYPE::ERROR, "Settings: no application-data folder for the root %s", rootName.c_str());
        return false;
    }
    if (!isUsableRootName(rootName)) {
        logLater(LOG_TYPE::ERROR, "Settings: the root name \"%s\" cannot name a file", rootName.c_str());
        return false;
    }
    std::string path = QueloCommon::GetAppDataDirectory() + QUELO_SETTINGS_PREFIX "." + rootName + ".plist";
    Files::removeStaleTemporaries(path);
    plist_t tree = loadTree_(path);
    if (tree == nullptr)
        return false;
    roots[rootName] = Root { path, tree };
    return true;
}

// The file's tree, a new empty one when there is no file, or null when the
// file can be neither read nor kept aside (it must not be overwritten).
plist_t QueloSettingsRegistryImplPlistStore::loadTree_(const std::string& path)
{
    std::string contents;
    std::string error;
    Files::ReadResult result = Files::readWhole(path, contents, error);
    if (result == Files::ReadResult::Missing)
        return plist_new_dict();
    if (result == Files::ReadResult::Failed) {
        logLater(LOG_TYPE::ERROR, "Settings: %s; it is left untouched", error.c_str());
        return nullptr;
    }
    plist_t tree = nullptr;
    // A tree holding U+0000 would abort inside libplist at its first read.
    if (!contents.empty() && !QueloSettingsRegistryNulScan::holdsNul(contents))
        plist_from_memory(contents.data(), static_cast<uint32_t>(contents.size()), &tree);
    if (tree != nullptr && plist_get_node_type(tree) == PLIST_DICT)
        return tree;
    if (tree != nullptr)
        plist_free(tree);
    std::string aside = Files::moveAside(path, error);
    if (aside.empty()) {
        logLater(LOG_TYPE::ERROR, "Settings: %s is not a property list (%s); it is left untouched", path.c_str(),
            error.c_str());
        return nullptr;
    }
    logLater(LOG_TYPE::WARNING, "Settings: %s is not a property list; kept as %s, starting empty", path.c_str(),
        aside.c_str());
    return plist_new_dict();
}
