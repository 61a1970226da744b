#pragma once

#include "QLPluginManagerRepository.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLPluginManagerFiles;
class QLPluginManagerPlugin;
class QueloPrivilegedRunner;

// What the installer works with; tests replace each part.
struct QLPluginManagerOptions {
    // Our resources, where the repository's files are; empty: the
    // application's.
    std::string resourceDirectory;
    // Empty: "PluginsRepository.plist" among the resources.
    std::string repositoryPath;
    int startDelayMilliseconds = 1000;
    // How long file-system changes gather before a trigger is checked.
    int latencyMilliseconds = 5000;
    // Null: pkexec.
    std::shared_ptr<QueloPrivilegedRunner> runner;
    // Null: the real file system.
    std::shared_ptr<QLPluginManagerFiles> files;
    // A modal alert with one "Ok" button; null: a message box.
    std::function<void(const QString& title, const QString& text)> alert;
    // A short notice; null: a toast.
    std::function<void(const std::string& text)> notice;
};

// The host plug-in installer: reads the plug-in repository among our
// resources, watches where each host application would appear, installs
// its plug-in there and asks for administrator rights when a copy is
// refused. GUI thread only.
class QLPluginManager : public QObject {
    Q_OBJECT

public:
    using Options = QLPluginManagerOptions;

    explicit QLPluginManager(Options options = Options(), QObject* parent = nullptr);
    ~QLPluginManager() override;

    // The entries, in the repository's order; empty until the delayed start.
    std::vector<QLPluginManagerPlugin*> plugins() const;

    // Whether privileged steps can be run; pkexec asks for the rights at
    // each step, so this holds no rights itself.
    bool authorizationForPluginInstall(bool& authorization);

    // "QLGlobalAppSupport", "QLUserAppSupport" or "NSUserDirectory" as a
    // folder; empty for any other text.
    static std::string systemPathForPathConstant(const std::string& constant);

    // The privileged steps, each one tool run by the runner. Without the
    // authorization nothing runs and the answer is false. Without parents,
    // only the last folder is made, and anything already there fails it.
    bool createDirectoryAtPath(const std::string& path, bool authorization, bool parents = true);
    bool copyItemAtPath(const std::string& source, const std::string& destination, bool authorization);

    const Options& options() const { return options_; }
    QueloPrivilegedRunner& runner() { return *options_.runner; }
    QLPluginManagerFiles& files() { return *options_.files; }
    void alert(const QString& title, const QString& text) { options_.alert(title, text); }
    void notice(const std::string& text) { options_.notice(text); }

    // Makes the entries now; the constructor schedules it.
    void startPluginMonitoring_();

private:
    bool runPrivileged(const std::vector<std::string>& arguments, const char* step);
    static bool isUsable(const QLPluginManagerEntry& entry);

    Options options_;
    std::vector<QLPluginManagerEntry> availablePlugins_;
    std::vector<std::unique_ptr<QLPluginManagerPlugin>> plugins_;
    bool started_ = false;
};
