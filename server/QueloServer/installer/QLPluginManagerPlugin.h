#pragma once

#include "QLPluginManagerRepository.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

class QLPluginManager;
class QLPluginManagerWatcher;
class QueloSettingsRegistry;

// One host plug-in of the repository: watches its trigger path, keeps its
// install state and installs its files. GUI thread only.
class QLPluginManagerPlugin : public QObject {
    Q_OBJECT

public:
    static std::unique_ptr<QLPluginManagerPlugin> pluginWithDictionary(const QLPluginManagerEntry& entry,
                                                                       QLPluginManager* parent);
    QLPluginManagerPlugin(const QLPluginManagerEntry& entry, QLPluginManager* parent);
    ~QLPluginManagerPlugin() override;

    QString pluginID() const { return QString::fromStdString(entry_.pluginID); }
    QString name() const { return QString::fromStdString(entry_.name); }
    bool isInstalled() const { return installed_; }
    bool isOutdated() const { return outdated_; }
    bool canInstall() const { return canInstall_; }
    const std::string& installPath() const { return installPath_; }
    const std::string& triggerPath() const { return triggerPath_; }
    // Null when the trigger is not watched.
    QLPluginManagerWatcher* watcher() const { return watcher_; }

    // Installs the files; with escalate, as administrator. An install that
    // is running already (an alert's event loop lets watch events in) is
    // not started again.
    void install(bool escalate);

    // Reads the stored state once, then follows the trigger's presence.
    void checkPluginInstall_();

    // A repository location: a system folder's name as first component
    // starts there; any other path is used as it stands.
    static std::string resolvePlistPath(const std::string& path);

    // The next privileged install explains itself again, as in a new
    // process. For tests that run many cases in one process.
    static void forgetAuthExplanation() { authExplanationGiven = false; }

private:
    enum class Outcome { Copied, Failed, HandedOver };

    void setupMonitoring_();
    void readInstallState_();
    bool askForRights_();
    void runInstall_(bool escalate);
    Outcome installResource_(const std::string& key, const std::string& subFolder, bool authorization,
                             bool escalate);
    bool prepareFolder_(const std::string& folder, std::string& checked);
    void recordInstalled_(bool installed, bool create);
    void warnIfRunning_();
    // The file of our resources that the key names; empty when it is not a
    // regular file inside them.
    std::string sourceOf(const std::string& key) const;
    std::string destinationOf(const std::string& key, const std::string& subFolder) const;
    std::unique_ptr<QueloSettingsRegistry> settings(bool create) const;

    QLPluginManagerEntry entry_;
    QLPluginManager* parent_;
    std::string installPath_;
    std::string triggerPath_;
    QLPluginManagerWatcher* watcher_ = nullptr;
    bool installChecked_ = false;
    bool canInstall_ = false;
    bool installed_ = false;
    bool outdated_ = false;
    bool installing_ = false;

    // The explanation before the first password prompt, once per process.
    static bool authExplanationGiven;
};
