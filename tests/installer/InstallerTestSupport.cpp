#include "InstallerTestSupport.h"

#include "ChildProcess.h"
#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QLPluginManagerPlugin.h"
#include "QueloLogThread.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace QueloInstallerTest {

namespace {

std::string xmlText(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else
            escaped += c;
    }
    return escaped;
}

std::string pair(const std::string& key, const std::string& value)
{
    return "<key>" + xmlText(key) + "</key><string>" + xmlText(value) + "</string>\n";
}

std::string entryXml(const Entry& entry)
{
    std::string xml = "<key>" + xmlText(entry.key) + "</key><dict>\n";
    xml += pair("ID", entry.id) + pair("Name", entry.name) + pair("Version", "1.0");
    xml += pair("InstallLocation", entry.installLocation) + pair("TriggerLocation", entry.triggerLocation);
    xml += pair("BundleExecutable", entry.bundleExecutable);
    if (!entry.restartAfterInstall.empty())
        xml += "<key>RestartAfterInstall</key><" + entry.restartAfterInstall + "/>\n";
    xml += "<key>Resources</key><dict>\n";
    for (const auto& [key, subFolder] : entry.resources)
        xml += pair(key, subFolder);
    return xml + "</dict></dict>\n";
}

} // namespace

size_t count(const std::string& text, const std::string& line)
{
    size_t found = 0;
    for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1))
        ++found;
    return found;
}

std::vector<std::string> copyStep(const std::string& source, const std::string& destination)
{
    return { "/bin/cp", "-T", "--remove-destination", "--preserve=timestamps", "--", source, destination };
}

int RecordingRunner::run(const std::vector<std::string>& arguments)
{
    steps.push_back(arguments);
    if (beforeStep)
        beforeStep(arguments);
    if (refuseWith != 0)
        return refuseWith;
    QueloTest::ChildProcess tool;
    if (!tool.start(arguments))
        return -1;
    return tool.wait(10000);
}

bool RefusingFiles::refused(const std::string& path) const
{
    for (const std::string& folder : refusedFolders) {
        if (path.compare(0, folder.size(), folder) == 0)
            return true;
    }
    return false;
}

int RefusingFiles::createDirectories(const std::string& folder)
{
    return refused(folder) ? EACCES : QLPluginManagerFiles::createDirectories(folder);
}

int RefusingFiles::copyFile(const std::string& source, const std::string& destination)
{
    copies.push_back(destination);
    return refused(destination) ? EACCES : QLPluginManagerFiles::copyFile(source, destination);
}

InstallerFixture::InstallerFixture()
{
    std::filesystem::create_directories(resources());
    QLPluginManagerPlugin::forgetAuthExplanation();
    testing::internal::CaptureStdout();
    new QueloLogThread;
}

InstallerFixture::~InstallerFixture()
{
    delete QueloLogThread::currentLogThread_.load();
    QLPluginManagerPlugin::forgetAuthExplanation();
    logged_ += testing::internal::GetCapturedStdout();
    // The failure messages were printed while the output was captured.
    if (HasFailure())
        fprintf(stderr, "%s", logged_.c_str());
}

void InstallerFixture::writeResource(const std::string& key, const std::string& contents, time_t modified)
{
    std::string path = resources() + "/" + key;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QueloTest::writeFile(path, contents);
    const struct timespec times[2] = { { modified, 0 }, { modified, 123456789 } };
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void InstallerFixture::writeRepository(const std::vector<Entry>& entries)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                      "<key>Plugins</key><dict>\n";
    for (const Entry& entry : entries)
        xml += entryXml(entry);
    QueloTest::writeFile(resources() + "/PluginsRepository.plist", xml + "</dict></dict></plist>\n");
}

std::unique_ptr<QLPluginManager> InstallerFixture::makeManager(const std::string& resourceDirectory)
{
    QLPluginManager::Options options;
    options.resourceDirectory = resourceDirectory.empty() ? resources() : resourceDirectory;
    options.startDelayMilliseconds = 60000;
    options.latencyMilliseconds = 50;
    options.runner = runner;
    options.files = files;
    options.alert = [this](const QString& title, const QString& text) {
        alerts.emplace_back(title, text);
        if (duringAlert)
            duringAlert();
    };
    options.notice = [this](const std::string& text) { notices.push_back(text); };
    auto manager = std::make_unique<QLPluginManager>(options);
    manager->startPluginMonitoring_();
    return manager;
}

QLPluginManagerPlugin* InstallerFixture::plugin(QLPluginManager& manager, size_t index)
{
    std::vector<QLPluginManagerPlugin*> plugins = manager.plugins();
    return index < plugins.size() ? plugins[index] : nullptr;
}

std::string InstallerFixture::log()
{
    logged_ += testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    return logged_;
}

bool InstallerFixture::storedInstalled(const std::string& pluginID, bool& value)
{
    QueloSettingsRegistryImplPlist root("Quelo", true);
    std::unique_ptr<QueloSettingsRegistry> server(root.getSubkey("Server", false));
    std::unique_ptr<QueloSettingsRegistry> plugins(server ? server->getSubkey("Plugins", false) : nullptr);
    std::unique_ptr<QueloSettingsRegistry> plugin(plugins ? plugins->getSubkey(pluginID, false) : nullptr);
    return plugin && plugin->getValue("Installed", value);
}

struct stat InstallerFixture::statOf(const std::string& path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

} // namespace QueloInstallerTest
