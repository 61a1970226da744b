#include "QueloCredentialStoreImplFile.h"

#include "Linux/QueloSettingsRegistryFiles.h"
#include "QueloCommon.h"
#include "QueloLogThread.h"

#include <sstream>

namespace Files = QueloSettingsRegistryFiles;

// One line per secret: the name and the secret, each as hexadecimal, after a
// header line, so any bytes survive and the format stays trivially checkable.
namespace {

const char kHeader[] = "QueloCredentials 1";

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return hex;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool fromHex(const std::string& hex, std::string& bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = hexDigit(hex[i]);
        int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

bool parseLine(const std::string& line, std::string& name, std::string& secret)
{
    size_t space = line.find(' ');
    return space != std::string::npos && fromHex(line.substr(0, space), name) && !name.empty()
        && fromHex(line.substr(space + 1), secret);
}

bool parse(const std::string& contents, std::map<std::string, std::string>& secrets)
{
    std::istringstream lines(contents);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader)
        return false;
    while (std::getline(lines, line)) {
        std::string name, secret;
        if (!parseLine(line, name, secret))
            return false;
        secrets[name] = secret;
    }
    return true;
}

} // namespace

QueloCredentialStoreImplFile::QueloCredentialStoreImplFile(std::string path)
    : path_(std::move(path))
{
    if (!path_.empty())
        Files::removeStaleTemporaries(path_);
}

bool QueloCredentialStoreImplFile::put(const std::string& name, const std::string& secret)
{
    return withSecrets_(name, [&](Secrets& secrets) {
        secrets[name] = secret;
        return save_(secrets);
    });
}

bool QueloCredentialStoreImplFile::get(const std::string& name, std::string& secret)
{
    return withSecrets_(name, [&](Secrets& secrets) {
        auto found = secrets.find(name);
        if (found == secrets.end())
            return false;
        secret = found->second;
        return true;
    });
}

bool QueloCredentialStoreImplFile::remove(const std::string& name)
{
    return withSecrets_(name, [&](Secrets& secrets) {
        if (secrets.erase(name) == 0)
            return true;
        return save_(secrets);
    });
}

// Every operation checks the name, then works on the loaded secrets while
// holding the lock, so a read-modify-write is never interleaved.
bool QueloCredentialStoreImplFile::withSecrets_(const std::string& name, const std::function<bool(Secrets&)>& work)
{
    if (!isValidName(name))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    Secrets secrets;
    if (!load_(secrets))
        return false;
    return work(secrets);
}

// The secrets on disk; none when there is no file yet. A file that does not
// parse is kept aside rather than overwritten.
bool QueloCredentialStoreImplFile::load_(Secrets& secrets)
{
    if (path_.empty())
        return false;
    std::string contents;
    std::string error;
    Files::ReadResult result = Files::readWhole(path_, contents, error);
    if (result == Files::ReadResult::Missing)
        return true;
    if (result == Files::ReadResult::Failed) {
        QueloLog(LOG_TYPE::ERROR, "Credential store: %s", error.c_str());
        return false;
    }
    if (parse(contents, secrets))
        return true;
    secrets.clear();
    std::string aside = Files::moveAside(path_, error);
    if (aside.empty()) {
        QueloLog(
            LOG_TYPE::ERROR, "Credential store: %s is damaged and left untouched: %s", path_.c_str(), error.c_str());
        return false;
    }
    QueloLog(
        LOG_TYPE::WARNING, "Credential store: %s is damaged; kept as %s, starting empty", path_.c_str(), aside.c_str());
    return true;
}

bool QueloCredentialStoreImplFile::save_(const Secrets& secrets)
{
    // The folder may not exist yet on a first start; a failure shows in the write.
    QueloCommon::CreateAppDataDirectory();
    std::string contents = std::string(kHeader) + "\n";
    for (const auto& entry : secrets)
        contents += toHex(entry.first) + " " + toHex(entry.second) + "\n";
    std::string error;
    if (Files::writeAtomically(path_, contents, error))
        return true;
    QueloLog(LOG_TYPE::ERROR, "Credential store: %s", error.c_str());
    return false;
}
