#include "TestSupport.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace QueloTest {

TempHome::TempHome()
{
    path_ = makeTempFolder("qh");
    if (path_.empty())
        throw std::runtime_error("mkdtemp failed");
    if (const char* home = getenv("HOME")) {
        hadHome_ = true;
        oldHome_ = home;
    }
    if (const char* dataHome = getenv("XDG_DATA_HOME")) {
        hadDataHome_ = true;
        oldDataHome_ = dataHome;
    }
    setenv("HOME", path_.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
}

TempHome::~TempHome()
{
    if (hadHome_)
        setenv("HOME", oldHome_.c_str(), 1);
    else
        unsetenv("HOME");
    if (hadDataHome_)
        setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string makeTempFolder(const std::string& prefix)
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/" + prefix + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        return "";
    return buffer.data();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void writeFile(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::vector<unsigned char> hexBytes(const std::string& hex)
{
    std::vector<unsigned char> bytes;
    std::string digits;
    for (char c : hex)
        if (!isspace(static_cast<unsigned char>(c)))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

Results readResults(const std::string& path)
{
    Results results;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t space = line.find(' ');
        if (space == std::string::npos)
            results.emplace(line, "");
        else
            results.emplace(line.substr(0, space), line.substr(space + 1));
    }
    return results;
}

std::string first(const Results& results, const std::string& name)
{
    auto found = results.find(name);
    return found == results.end() ? "" : found->second;
}

int runCommand(const std::string& command, std::string* output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output != nullptr)
            output->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds within)
{
    auto deadline = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool waitUntil(const std::function<bool()>& done, int withinMilliseconds)
{
    return waitUntil(done, std::chrono::milliseconds(withinMilliseconds));
}

ClearedEnvironment::ClearedEnvironment(std::vector<std::string> names)
    : names_(std::move(names))
{
    for (const std::string& name : names_) {
        const char* value = getenv(name.c_str());
        saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name.c_str());
    }
}

ClearedEnvironment::~ClearedEnvironment()
{
    for (size_t i = 0; i < names_.size(); ++i) {
        if (saved_[i])
            setenv(names_[i].c_str(), saved_[i]->c_str(), 1);
        else
            unsetenv(names_[i].c_str());
    }
}

} // namespace QueloTest
