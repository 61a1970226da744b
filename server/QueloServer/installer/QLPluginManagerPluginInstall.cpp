// Installing an entry's files: unprivileged first, as administrator once a
// write is refused; then the stored state and the restart warning.
#include "Linux/QueloPrivilegedRunner.h"
#include "Linux/QueloRunningProcesses.h"
#include "QLPluginManager.h"
#include "QLPluginManagerDestination.h"
#include "QLPluginManagerFiles.h"
#include "QLPluginManagerLog.h"
#include "QLPluginManagerPlugin.h"

#include <cstring>

using QLPluginManagerLog::kError;
using QLPluginManagerLog::kInfo;

namespace {

std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

std::string describe(int error, const std::string& path)
{
    return std::string(strerror(error)) + " (" + path + ")";
}

} // namespace

void QLPluginManagerPlugin::install(bool escalate)
{
    if (installing_) {
        QLPluginManagerLog::line("[%s] Already installing Quelo Connect plugin: %s", kInfo, entry_.name.c_str());
        return;
    }
    installing_ = true;
    runInstall_(escalate);
    installing_ = false;
}

void QLPluginManagerPlugin::runInstall_(bool escalate)
{
    const char* name = entry_.name.c_str();
    if (escalate)
        QLPluginManagerLog::line("[%s] Installing Quelo Connect plugin with privilege escalation: %s", kInfo, name);
    else
        QLPluginManagerLog::line("[%s] Installing Quelo Connect plugin: %s", kInfo, name);
    bool authorization = escalate && askForRights_();

    for (const auto& [key, subFolder] : entry_.resources) {
        Outcome outcome = installResource_(key, subFolder, authorization, escalate);
        if (outcome == Outcome::Copied)
            continue;
        // After a hand-over the privileged install has decided; nothing more here.
        if (outcome == Outcome::Failed && escalate)
            QLPluginManagerLog::line("[%s] Failed to install: %s", kError, name);
        return;
    }
    recordInstalled_(true, true);
    installed_ = true;
    outdated_ = false;
    warnIfRunning_();
}

bool QLPluginManagerPlugin::askForRights_()
{
    const char* name = entry_.name.c_str();
    if (!parent_->runner().available()) {
        QLPluginManagerLog::line("[%s] pkexec is not installed: cannot install %s with administrator rights", kError,
            name);
        parent_->notice("Installing " + entry_.name + " needs administrator rights, and pkexec is not installed");
        return false;
    }
    if (!authExplanationGiven) {
        authExplanationGiven = true;
        parent_->alert(QString::asprintf("Installing %s Plugin", name),
            QString::asprintf("Quelo Connect needs extra security permissions to install the %s plugin. Please "
                              "enter the correct credentials in the next screen to install this plugin",
                name));
    }
    bool authorization = false;
    if (!parent_->authorizationForPluginInstall(authorization))
        return false;
    QLPluginManagerLog::line("[%s] getting authorization succeeded", kInfo);
    return authorization;
}

QLPluginManagerPlugin::Outcome QLPluginManagerPlugin::installResource_(const std::string& key,
                                                                       const std::string& subFolder,
                                                                       bool authorization, bool escalate)
{
    std::string source = sourceOf(key);
    if (source.empty()) {
        QLPluginManagerLog::line("[%s] Failed to find in Bundle: %s", kError, key.c_str());
        return Outcome::Failed;
    }
    std::string destination = destinationOf(key, subFolder);
    std::string folder = folderOf(destination);
    if (authorization) {
        std::string checked;
        if (!prepareFolder_(folder, checked))
            return Outcome::Failed;
        return parent_->copyItemAtPath(source, checked + "/" + nameOf(destination), true) ? Outcome::Copied
                                                                                          : Outcome::Failed;
    }
    QLPluginManagerFiles& files = parent_->files();
    if (int error = files.createDirectories(folder))
        QLPluginManagerLog::line("[%s] failed to create directory: %s", kError, describe(error, folder).c_str());
    int error = files.copyFile(source, destination);
    if (error == 0)
        return Outcome::Copied;
    if (QLPluginManagerFiles::isPermissionError(error)) {
        if (escalate)
            return Outcome::Failed;
        runInstall_(true);
        return Outcome::HandedOver;
    }
    QLPluginManagerLog::line("[%s] failed to copy file: %s", kError, describe(error, destination).c_str());
    return Outcome::Failed;
}

// Makes the folder with administrator rights and answers it with its links
// resolved, so the copy follows none; false when it may not be written.
bool QLPluginManagerPlugin::prepareFolder_(const std::string& folder, std::string& checked)
{
    QLPluginManagerDestination destination = QLPluginManagerDestination::resolve(folder);
    if (destination.problem().empty() && destination.existingIsShared() && !destination.missing().empty()) {
        // Made alone, it fails on whatever was planted there meanwhile.
        parent_->createDirectoryAtPath(destination.firstMissing(), true, false);
        destination = QLPluginManagerDestination::resolve(folder);
    }
    if (destination.problem().empty()) {
        // A folder that could not be made shows in the copy that follows.
        parent_->createDirectoryAtPath(destination.path(), true);
        destination = QLPluginManagerDestination::resolve(folder);
    }
    if (!destination.problem().empty()) {
        QLPluginManagerLog::line("[%s] Refusing to install %s into %s: %s", kError, entry_.name.c_str(),
            folder.c_str(), destination.problem().c_str());
        return false;
    }
    checked = destination.path();
    return true;
}

void QLPluginManagerPlugin::warnIfRunning_()
{
    if (!entry_.restartAfterInstall || !QueloRunningProcesses::isRunning(entry_.bundleExecutable))
        return;
    const char* name = entry_.name.c_str();
    parent_->alert(QString::asprintf("Warning: %s is Running", name),
        QString::asprintf("Quelo Connect installed the %s plugin. However, %s is already running. Please restart it "
                          "to use it with Quelo Connect.",
            name, name));
}
