#include "SettingsTestSupport.h"

#include "QueloCommon.h"
#include "TestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace SettingsTest {

std::string settingsPath(const std::string& root)
{
    return QueloCommon::GetAppDataDirectory() + QUELO_SETTINGS_PREFIX "." + root + ".plist";
}

std::string readWithPython(const std::string& path)
{
    std::string output;
    int status = QueloTest::runCommand("/usr/bin/python3 " + shellQuoted(QUELO_TEST_SOURCE_DIR "/read_plist.py") + " "
            + shellQuoted(path) + " 2>/dev/null",
        &output);
    return status == 0 ? output : "unreadable";
}

std::string pythonValues(const std::string& subkey, const std::vector<std::string>& entries)
{
    std::string lines = subkey + "/" + kValuesKey + "\tdict\n";
    for (const std::string& entry : entries)
        lines += subkey + "/" + kValuesKey + "/" + entry + "\n";
    return lines;
}

int runHelper(const std::string& arguments, std::string* output, const std::string& environment)
{
    return QueloTest::runCommand(environment + " " + shellQuoted(QUELO_SETTINGS_HELPER) + " " + arguments, output);
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

unsigned permissions(const std::string& path)
{
    struct stat info { };
    if (stat(path.c_str(), &info) != 0)
        return 0xFFFF;
    return info.st_mode & 07777;
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace SettingsTest
