#pragma once

#include "Linux/QueloPrivilegedRunner.h"
#include "QLPluginManager.h"
#include "QLPluginManagerFiles.h"
#include "ShellTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QueloInstallerTest {

// Records every privileged step and, unless told to refuse, runs it
// unprivileged in its place.
class RecordingRunner : public QueloPrivilegedRunner {
public:
    bool present = true;
    int refuseWith = 0;
    std::vector<std::vector<std::string>> steps;
    // Runs just before each step: what happens between the last check and
    // the step itself.
    std::function<void(const std::vector<std::string>&)> beforeStep;

    bool available() override { return present; }
    int run(const std::vector<std::string>& arguments) override;
};

// The real file steps, except that copies and new folders in refused
// folders fail with EACCES as they would for a user without the rights
// (tests run as root in CI).
class RefusingFiles : public QLPluginManagerFiles {
public:
    std::vector<std::string> refusedFolders;
    std::vector<std::string> copies;

    int createDirectories(const std::string& folder) override;
    int copyFile(const std::string& source, const std::string& destination) override;

private:
    bool refused(const std::string& path) const;
};

// How often the line appears whole in the text.
size_t count(const std::string& text, const std::string& line);
// The privileged copy of one file, as the runner is asked to run it.
std::vector<std::string> copyStep(const std::string& source, const std::string& destination);

// A repository entry as the test writes it.
struct Entry {
    std::string key = "host";
    std::string id = "com.example.host";
    std::string name = "Host 2012";
    std::string installLocation;
    std::string triggerLocation;
    std::string bundleExecutable = "host.bin";
    // "" leaves "RestartAfterInstall" out.
    std::string restartAfterInstall;
    std::vector<std::pair<std::string, std::string>> resources { { "plugins/host/Plugin.so", "" } };
};

// A private home with our resources, a repository of the test's entries and
// a logger whose lines the test reads.
class InstallerFixture : public QueloShellTest::ShellFixture {
protected:
    InstallerFixture();
    ~InstallerFixture() override;

    std::string resources() const { return home.path() + "/resources"; }
    // Writes the resource file (folders made) with the given modification
    // time in seconds since 1970.
    void writeResource(const std::string& key, const std::string& contents, time_t modified = 1600000000);
    void writeRepository(const std::vector<Entry>& entries);
    // A manager over the test's files (or the given resources), its entries
    // made at once.
    std::unique_ptr<QLPluginManager> makeManager(const std::string& resourceDirectory = "");
    QLPluginManagerPlugin* plugin(QLPluginManager& manager, size_t index = 0);

    // Everything logged so far.
    std::string log();
    bool logged(const std::string& line) { return log().find(line + "\n") != std::string::npos; }

    static bool storedInstalled(const std::string& pluginID, bool& value);
    static struct stat statOf(const std::string& path);

    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    std::shared_ptr<RefusingFiles> files = std::make_shared<RefusingFiles>();
    std::vector<std::pair<QString, QString>> alerts;
    std::vector<std::string> notices;
    std::function<void()> duringAlert;

private:
    std::string logged_;
};

} // namespace QueloInstallerTest
