#include "TlsTestSupport.h"

#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace TlsTest {

namespace {
const char kPython[] = "/usr/bin/python3";
const std::string kTool = std::string(QUELO_TEST_SOURCE_DIR) + "/tls_tool.py";
} // namespace

std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::vector<std::string> toolCommand(const std::string& outPath, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {kPython, kTool, outPath};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

bool runTool(const std::vector<std::string>& arguments, Results& results)
{
    TempFolder folder;
    std::string outPath = folder.file("out");
    std::string line;
    for (const std::string& part : toolCommand(outPath, arguments))
        line += quoted(part) + " ";
    if (QueloTest::runCommand(line) != 0)
        return false;
    results = readResults(outPath);
    return true;
}

bool contains(const Results& results, const std::string& name, const std::string& value)
{
    auto range = results.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == value)
            return true;
    return false;
}

TempFolder::TempFolder()
{
    path_ = QueloTest::makeTempFolder("qtls");
    if (path_.empty())
        throw std::runtime_error("mkdtemp failed");
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string appDataFolder(const std::string& home)
{
    return home + "/.local/share/Quelo/";
}

std::string settingsPath(const std::string& home)
{
    return appDataFolder(home) + QUELO_SETTINGS_PREFIX ".Quelo.plist";
}

std::string credentialsPath(const std::string& home)
{
    return appDataFolder(home) + "credentials";
}

void useCredentialFile()
{
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return hex;
}

std::string bytesOfHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

} // namespace TlsTest
