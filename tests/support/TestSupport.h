#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace QueloTest {

// Points HOME at a fresh short folder (local socket paths must stay under 100
// bytes) and clears XDG_DATA_HOME; restores both and removes the folder on
// destruction.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string oldHome_;
    std::string oldDataHome_;
    bool hadHome_ = false;
    bool hadDataHome_ = false;
};

// Creates a fresh folder "<prefix>.XXXXXX" in $TMPDIR (else /tmp), which the
// test command points at a folder of the test's own; "" when it cannot.
std::string makeTempFolder(const std::string& prefix);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
std::vector<unsigned char> hexBytes(const std::string& hex);
std::string toHex(const std::string& bytes);

// The "name value" lines that a Python peer wrote; a name may repeat.
using Results = std::multimap<std::string, std::string>;
Results readResults(const std::string& path);
// The first value of the name, or "" when there is none.
std::string first(const Results& results, const std::string& name);

// Runs a command through /bin/sh; returns its exit status and fills output
// with what it printed on standard output.
int runCommand(const std::string& command, std::string* output = nullptr);

// Polls done every 10 ms until it holds or the time is up; its last answer.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds within = std::chrono::seconds(10));
bool waitUntil(const std::function<bool()>& done, int withinMilliseconds);

// Clears the named environment variables; puts back their values, or unsets
// those that were unset, on destruction.
class ClearedEnvironment {
public:
    explicit ClearedEnvironment(std::vector<std::string> names);
    ~ClearedEnvironment();
    ClearedEnvironment(const ClearedEnvironment&) = delete;
    ClearedEnvironment& operator=(const ClearedEnvironment&) = delete;

private:
    std::vector<std::string> names_;
    std::vector<std::optional<std::string>> saved_;
};

// Leaves no trace of the user's desktop session for a program the test
// starts: its settings folder, session bus and Qt platform come from the test.
// Held before the test's home, so the variables come back after it is gone.
class ForgottenDesktopSession : public ClearedEnvironment {
public:
    ForgottenDesktopSession()
        : ClearedEnvironment({ "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM" })
    {
    }
};

// prefix followed by the number, as in "T3". Appending keeps GCC 12's
// optimiser from a false -Wrestrict warning on "literal" + std::string.
inline std::string numbered(const std::string& prefix, long long number)
{
    std::string name = prefix;
    name += std::to_string(number);
    return name;
}

} // namespace QueloTest
