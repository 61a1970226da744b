// An entry's state: its locations, the trigger watch and the stored and
// on-disk install state.
#include "QLPluginManagerPlugin.h"

#include "QLPluginManager.h"
#include "QLPluginManagerWatcher.h"
#include "QLServerSettings.h"

#include <limits.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

namespace {

std::string lastComponent(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool newer(const struct timespec& left, const struct timespec& right)
{
    return left.tv_sec != right.tv_sec ? left.tv_sec > right.tv_sec : left.tv_nsec > right.tv_nsec;
}

} // namespace

bool QLPluginManagerPlugin::authExplanationGiven = false;

std::unique_ptr<QLPluginManagerPlugin> QLPluginManagerPlugin::pluginWithDictionary(const QLPluginManagerEntry& entry,
                                                                                   QLPluginManager* parent)
{
    return std::make_unique<QLPluginManagerPlugin>(entry, parent);
}

QLPluginManagerPlugin::QLPluginManagerPlugin(const QLPluginManagerEntry& entry, QLPluginManager* parent)
    : entry_(entry)
    , parent_(parent)
{
    setupMonitoring_();
    checkPluginInstall_();
}

QLPluginManagerPlugin::~QLPluginManagerPlugin()
{
    delete watcher_;
}

std::string QLPluginManagerPlugin::resolvePlistPath(const std::string& path)
{
    std::stringstream stream(path);
    std::vector<std::string> components;
    for (std::string component; std::getline(stream, component, '/');) {
        if (!component.empty())
            components.push_back(component);
    }
    if (components.empty())
        return std::string();
    std::string resolved = QLPluginManager::systemPathForPathConstant(components.front());
    if (resolved.empty())
        return path;
    for (size_t i = 1; i < components.size(); ++i)
        resolved += "/" + components[i];
    return resolved;
}

void QLPluginManagerPlugin::setupMonitoring_()
{
    installPath_ = resolvePlistPath(entry_.installLocation);
    triggerPath_ = resolvePlistPath(entry_.triggerLocation);
    if (triggerPath_.empty())
        return;
    watcher_ = new QLPluginManagerWatcher(triggerPath_, parent_->options().latencyMilliseconds,
        [this] { checkPluginInstall_(); });
}

void QLPluginManagerPlugin::checkPluginInstall_()
{
    if (!installChecked_) {
        readInstallState_();
        installChecked_ = true;
    }
    struct stat info {};
    bool present = !triggerPath_.empty() && stat(triggerPath_.c_str(), &info) == 0;
    if (present == canInstall_)
        return;
    canInstall_ = present;
    if (!present) {
        recordInstalled_(false, false);
        installed_ = false;
        return;
    }
    if (installed_ && !outdated_)
        return;
    install(false);
}

void QLPluginManagerPlugin::readInstallState_()
{
    if (std::unique_ptr<QueloSettingsRegistry> stored = settings(false)) {
        bool value = false;
        if (stored->getValue("Installed", value))
            installed_ = value;
    }
    if (entry_.resources.empty())
        return;
    const auto& [key, subFolder] = entry_.resources.front();
    struct stat installedCopy {};
    if (lstat(destinationOf(key, subFolder).c_str(), &installedCopy) != 0) {
        installed_ = false;
        return;
    }
    struct stat bundleCopy {};
    std::string source = sourceOf(key);
    if (!source.empty() && stat(source.c_str(), &bundleCopy) == 0 && newer(bundleCopy.st_mtim, installedCopy.st_mtim))
        outdated_ = true;
}

std::string QLPluginManagerPlugin::destinationOf(const std::string& key, const std::string& subFolder) const
{
    std::string destination = installPath_;
    for (const std::string& part : { subFolder, lastComponent(key) }) {
        if (part.empty())
            continue;
        if (destination.empty() || destination.back() != '/')
            destination += '/';
        destination += part;
    }
    return destination;
}

std::string QLPluginManagerPlugin::sourceOf(const std::string& key) const
{
    char folder[PATH_MAX];
    char file[PATH_MAX];
    const std::string& resources = parent_->options().resourceDirectory;
    std::string path = resources + "/" + key;
    struct stat info {};
    if (!QLPluginManagerRepository::staysInside(key) || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::string();
    // Not reached through a linked folder that leads out of our resources.
    if (realpath(resources.c_str(), folder) == nullptr || realpath(path.c_str(), file) == nullptr)
        return std::string();
    std::string inside = std::string(folder) + "/";
    return std::string(file).compare(0, inside.size(), inside) == 0 ? std::string(file) : std::string();
}

std::unique_ptr<QueloSettingsRegistry> QLPluginManagerPlugin::settings(bool create) const
{
    std::unique_ptr<QueloSettingsRegistry> server = QLServerSettings::openServer();
    if (!server)
        return nullptr;
    auto open = [create](QueloSettingsRegistry& parent, const std::string& name) {
        return std::unique_ptr<QueloSettingsRegistry>(create ? parent.createSubkey(name) : parent.getSubkey(name, false));
    };
    std::unique_ptr<QueloSettingsRegistry> plugins = open(*server, "Plugins");
    return plugins ? open(*plugins, entry_.pluginID) : nullptr;
}

void QLPluginManagerPlugin::recordInstalled_(bool installed, bool create)
{
    if (std::unique_ptr<QueloSettingsRegistry> stored = settings(create))
        stored->setValue("Installed", installed);
}
