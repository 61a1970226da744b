#include "QLPluginManager.h"

#include "Linux/QueloPrivilegedRunner.h"
#include "QLPluginManagerFiles.h"
#include "QLPluginManagerLog.h"
#include "QLPluginManagerPlugin.h"
#include "QLToast.h"
#include "QueloCommon.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

using QLPluginManagerLog::kError;

namespace {

void showAlert(const QString& title, const QString& text)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(title);
    box.setInformativeText(text);
    box.addButton(QObject::tr("Ok"), QMessageBox::AcceptRole);
    box.exec();
}

std::string userDataFolder()
{
    const char* dataHome = getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return dataHome;
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return std::string();
    return std::string(home) + "/.local/share";
}

} // namespace

QLPluginManager::QLPluginManager(Options options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
{
    if (options_.resourceDirectory.empty())
        options_.resourceDirectory = QueloCommon::GetResourceDirectory();
    if (options_.repositoryPath.empty() && !options_.resourceDirectory.empty())
        options_.repositoryPath = options_.resourceDirectory + "/PluginsRepository.plist";
    if (!options_.runner)
        options_.runner = QueloPrivilegedRunner::pkexec();
    if (!options_.files)
        options_.files = std::make_shared<QLPluginManagerFiles>();
    if (!options_.alert)
        options_.alert = showAlert;
    if (!options_.notice)
        options_.notice = QLToast::showToast;

    if (!QLPluginManagerRepository::load(options_.repositoryPath, availablePlugins_))
        QLPluginManagerLog::line("[%s] No plugin repository at %s", kError, options_.repositoryPath.c_str());
    QTimer::singleShot(options_.startDelayMilliseconds, this, &QLPluginManager::startPluginMonitoring_);
}

QLPluginManager::~QLPluginManager() = default;

std::vector<QLPluginManagerPlugin*> QLPluginManager::plugins() const
{
    std::vector<QLPluginManagerPlugin*> list;
    for (const auto& plugin : plugins_)
        list.push_back(plugin.get());
    return list;
}

void QLPluginManager::startPluginMonitoring_()
{
    if (started_)
        return;
    started_ = true;
    for (const QLPluginManagerEntry& entry : availablePlugins_) {
        if (isUsable(entry))
            plugins_.push_back(QLPluginManagerPlugin::pluginWithDictionary(entry, this));
    }
}

bool QLPluginManager::isUsable(const QLPluginManagerEntry& entry)
{
    const char* problem = nullptr;
    std::string install = QLPluginManagerPlugin::resolvePlistPath(entry.installLocation);
    std::string trigger = QLPluginManagerPlugin::resolvePlistPath(entry.triggerLocation);
    if (entry.pluginID.empty())
        problem = "it has no ID";
    else if (install.empty() || install.front() != '/')
        problem = "its install location is not an absolute path";
    else if (!trigger.empty() && trigger.front() != '/')
        problem = "its trigger location is not an absolute path";
    if (problem == nullptr)
        return true;
    QLPluginManagerLog::line("[%s] Skipping plugin %s: %s", kError, entry.name.c_str(), problem);
    return false;
}

std::string QLPluginManager::systemPathForPathConstant(const std::string& constant)
{
    if (constant == "QLGlobalAppSupport")
        return "/usr/local/share";
    if (constant == "QLUserAppSupport")
        return userDataFolder();
    if (constant == "NSUserDirectory")
        return "/home";
    return std::string();
}

bool QLPluginManager::authorizationForPluginInstall(bool& authorization)
{
    authorization = options_.runner->available();
    if (!authorization)
        QLPluginManagerLog::line("[%s] Error Creating Initial Authorization: %d", kError, -1);
    return authorization;
}

bool QLPluginManager::createDirectoryAtPath(const std::string& path, bool authorization, bool parents)
{
    if (!authorization)
        return false;
    // Made for us alone whatever the mask, so the check before the copy passes.
    if (!parents)
        return runPrivileged({ "/bin/mkdir", "-m", "0755", "--", path }, "createDirectoryAtPath");
    return runPrivileged({ "/bin/mkdir", "-p", "-m", "0755", "--", path }, "createDirectoryAtPath");
}

bool QLPluginManager::copyItemAtPath(const std::string& source, const std::string& destination, bool authorization)
{
    // A link planted at the destination is replaced, not written through.
    return authorization
        && runPrivileged({ "/bin/cp", "-T", "--remove-destination", "--preserve=timestamps", "--", source,
                             destination },
            "copyItemAtPath");
}

bool QLPluginManager::runPrivileged(const std::vector<std::string>& arguments, const char* step)
{
    int status = options_.runner->run(arguments);
    if (status == 0)
        return true;
    QLPluginManagerLog::line("[%s] %s Error: %d", kError, step, status);
    return false;
}
