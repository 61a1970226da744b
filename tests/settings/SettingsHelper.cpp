// A second process for the settings tests: reads and changes settings after
// a "restart", and drives the credential store that this process chooses.
#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QueloCredentialStore.h"
#include "QueloLogThread.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Registry = std::unique_ptr<QueloSettingsRegistry>;

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

std::string unhex(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

std::string describe(QueloSettingsRegistry& key, const std::string& name)
{
    unsigned int number = 0;
    std::string text;
    unsigned long length = 0;
    if (key.getValue(name, number))
        return "uint\t" + std::to_string(number);
    if (key.getValue(name, text))
        return "text\t" + text;
    if (key.getValue(name, nullptr, length)) {
        std::string bytes(length, '\0');
        key.getValue(name, bytes.data(), length);
        return "bytes\t" + hex(bytes);
    }
    return "unknown";
}

void dump(QueloSettingsRegistry& key, const std::string& path)
{
    if (!path.empty())
        printf("%s\n", path.c_str());
    for (const std::string& name : key.enumValues())
        printf("%s\t%s\t%s\n", path.c_str(), name.c_str(), describe(key, name).c_str());
    for (const std::string& child : key.enumSubkeys()) {
        Registry subkey(key.getSubkey(child, false));
        if (subkey)
            dump(*subkey, path.empty() ? child : path + "/" + child);
    }
}

// Opens (making when missing) every subkey of a slash-separated path.
Registry openPath(const std::string& root, const std::string& path)
{
    Registry key(new QueloSettingsRegistryImplPlist(root, true));
    size_t start = 0;
    while (key && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        key.reset(key->createSubkey(name));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return key;
}

bool setValue(QueloSettingsRegistry& key, const std::string& name, const std::string& type, const std::string& value)
{
    if (type == "uint")
        return key.setValue(name, static_cast<unsigned int>(std::stoul(value)));
    if (type == "bool")
        return key.setValue(name, value == "true");
    if (type == "bytes") {
        std::string bytes = unhex(value);
        return key.setValue(name, bytes.data(), bytes.size());
    }
    return key.setValue(name, value);
}

// Steps such as put:NAME=SECRET, check:NAME=SECRET, remove:NAME, absent:NAME.
bool credentialStep(const std::string& step)
{
    size_t colon = step.find(':');
    size_t equals = step.find('=');
    std::string op = step.substr(0, colon);
    std::string name = step.substr(colon + 1, equals == std::string::npos ? std::string::npos : equals - colon - 1);
    std::string secret = equals == std::string::npos ? std::string() : step.substr(equals + 1);
    QueloCredentialStore& store = QueloCredentialStore::shared();
    std::string found;
    if (op == "put")
        return store.put(name, secret);
    if (op == "check")
        return store.get(name, found) && found == secret;
    if (op == "remove")
        return store.remove(name);
    if (op == "absent")
        return !store.get(name, found);
    return false;
}

int credentials(int argc, char** argv)
{
    auto* logger = new QueloLogThread;
    bool allPassed = true;
    for (int i = 2; i < argc; ++i) {
        bool passed = credentialStep(argv[i]);
        std::string op = std::string(argv[i]).substr(0, std::string(argv[i]).find(':'));
        printf("step %d %s %s\n", i - 1, op.c_str(), passed ? "ok" : "failed");
        allPassed = allPassed && passed;
    }
    delete logger;
    return allPassed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "dump" && argc == 3) {
        QueloSettingsRegistryImplPlist root(argv[2], true);
        dump(root, "");
        return 0;
    }
    if (command == "set" && argc == 7) {
        Registry key = openPath(argv[2], argv[3]);
        return key && setValue(*key, argv[4], argv[5], argv[6]) ? 0 : 1;
    }
    if (command == "create" && argc == 4)
        return openPath(argv[2], argv[3]) ? 0 : 1;
    if (command == "credentials")
        return credentials(argc, argv);
    fprintf(stderr, "usage: %s dump ROOT | set ROOT PATH NAME TYPE VALUE | create ROOT PATH | credentials STEP...\n",
        argv[0]);
    return 2;
}
