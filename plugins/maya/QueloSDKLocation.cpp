#include "QueloSDKLocation.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// The loader takes a path of at most this many bytes before its terminator.
const size_t kLongestPath = 1023;
const std::streamsize kLargestSettingsFile = 16 * 1024 * 1024;
const char* const kValuesKey = "__QueloSettingsRegistryImplMac__values";

// The folder the server's settings registry keeps its files in.
std::string dataFolder()
{
    const char* dataHome = getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return std::string(dataHome) + "/Quelo/";
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return std::string();
    return std::string(home) + "/.local/share/Quelo/";
}

bool readSettings(const std::string& path, std::string& contents)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad() && static_cast<std::streamsize>(contents.size()) <= kLargestSettingsFile;
}

plist_t dictionaryEntry(plist_t dictionary, const char* key)
{
    if (dictionary == nullptr || plist_get_node_type(dictionary) != PLIST_DICT)
        return nullptr;
    return plist_dict_get_item(dictionary, key);
}

// The install folder, when it is a text the loader can take whole.
std::string installDirectory(plist_t root)
{
    plist_t values = dictionaryEntry(dictionaryEntry(root, "Server"), kValuesKey);
    plist_t folder = dictionaryEntry(values, "InstallDirectory");
    if (folder == nullptr || plist_get_node_type(folder) != PLIST_STRING)
        return std::string();
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(folder, &length);
    if (text == nullptr || length > kLongestPath || strlen(text) != length)
        return std::string();
    return std::string(text, length);
}

} // namespace

namespace QueloSDKLocation {

std::string settingsFile()
{
    std::string folder = dataFolder();
    return folder.empty() ? folder : folder + QUELO_SETTINGS_PREFIX ".Quelo.plist";
}

std::string libraryFromSettings()
{
    std::string path = settingsFile();
    std::string contents;
    if (path.empty() || !readSettings(path, contents))
        return std::string();
    plist_t root = nullptr;
    plist_from_memory(contents.data(), static_cast<uint32_t>(contents.size()), &root);
    std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
    std::string folder = installDirectory(root);
    std::string library = folder + "/lib/QueloSDK.so";
    if (folder.empty() || library.size() > kLongestPath)
        return std::string();
    return library;
}

} // namespace QueloSDKLocation
