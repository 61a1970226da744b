#pragma once

#include "TestSupport.h"

#include <map>
#include <string>
#include <vector>

// Helpers of the TLS endpoint's tests: the Python peer and reader
// (tls_tool.py), and folders that stand in for a user's home.
namespace TlsTest {

// "name value" lines that tls_tool.py wrote; a name may repeat.
using Results = QueloTest::Results;

// Runs tls_tool.py with the arguments and reads its results; false when the
// tool failed.
bool runTool(const std::vector<std::string>& arguments, Results& results);
// The tool's command line, for a child process; the results go to outPath.
std::vector<std::string> toolCommand(const std::string& outPath, const std::vector<std::string>& arguments);
using QueloTest::first;
using QueloTest::readResults;
bool contains(const Results& results, const std::string& name, const std::string& value);

// A private temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The settings file and credential file of a home folder.
std::string appDataFolder(const std::string& home);
std::string settingsPath(const std::string& home);
std::string credentialsPath(const std::string& home);

// No Secret Service for this process or its children: secrets go to the
// credential file, where the tests can find them.
void useCredentialFile();

std::string quoted(const std::string& text);
std::string hexOf(const std::string& bytes);
std::string bytesOfHex(const std::string& hex);

} // namespace TlsTest
