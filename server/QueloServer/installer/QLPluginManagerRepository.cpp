#include "QLPluginManagerRepository.h"

#include "QLPluginManagerLog.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using QLPluginManagerLog::kError;

namespace {

// The key and item pairs of a dictionary, in the file's order.
std::vector<std::pair<std::string, plist_t>> items(plist_t dictionary)
{
    std::vector<std::pair<std::string, plist_t>> pairs;
    if (dictionary == nullptr || plist_get_node_type(dictionary) != PLIST_DICT)
        return pairs;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dictionary, &iterator);
    while (iterator != nullptr) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dictionary, iterator, &key, &item);
        if (item != nullptr)
            pairs.emplace_back(key != nullptr ? key : "", item);
        free(key);
        if (item == nullptr)
            break;
    }
    free(iterator);
    return pairs;
}

std::string text(plist_t dictionary, const char* key)
{
    plist_t item = plist_dict_get_item(dictionary, key);
    if (item == nullptr || plist_get_node_type(item) != PLIST_STRING)
        return std::string();
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(item, &length);
    return value != nullptr ? std::string(value, length) : std::string();
}

bool restartAfterInstall(plist_t dictionary)
{
    plist_t item = plist_dict_get_item(dictionary, "RestartAfterInstall");
    if (item == nullptr || plist_get_node_type(item) != PLIST_BOOLEAN)
        return true;
    return plist_bool_val_is_true(item) != 0;
}

bool readResources(plist_t dictionary, QLPluginManagerEntry& entry)
{
    for (const auto& [key, item] : items(plist_dict_get_item(dictionary, "Resources"))) {
        std::string subFolder;
        if (plist_get_node_type(item) == PLIST_STRING) {
            uint64_t length = 0;
            const char* value = plist_get_string_ptr(item, &length);
            subFolder.assign(value != nullptr ? value : "", value != nullptr ? length : 0);
        }
        // A key names one of our files; a sub-folder stays in the install location.
        if (key.empty() || !QLPluginManagerRepository::staysInside(key)
            || !QLPluginManagerRepository::staysInside(subFolder)) {
            QLPluginManagerLog::line("[%s] Skipping plugin %s: resource %s (sub-folder \"%s\") leaves its folder", kError,
                entry.name.c_str(), key.c_str(), subFolder.c_str());
            return false;
        }
        entry.resources.emplace_back(key, subFolder);
    }
    return true;
}

plist_t parse(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::ostringstream contents;
    contents << in.rdbuf();
    std::string bytes = contents.str();
    if (bytes.empty() || bytes.size() > (1u << 24))
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    return root;
}

} // namespace

namespace QLPluginManagerRepository {

bool staysInside(const std::string& path)
{
    if (!path.empty() && path.front() == '/')
        return false;
    std::stringstream components(path);
    std::string component;
    while (std::getline(components, component, '/')) {
        if (component == "..")
            return false;
    }
    return true;
}

bool load(const std::string& path, std::vector<QLPluginManagerEntry>& entries)
{
    plist_t root = parse(path);
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return false;
    }
    for (const auto& [key, item] : items(plist_dict_get_item(root, "Plugins"))) {
        if (plist_get_node_type(item) != PLIST_DICT) {
            QLPluginManagerLog::line("[%s] Skipping plugin %s: not a dictionary", kError, key.c_str());
            continue;
        }
        QLPluginManagerEntry entry;
        entry.pluginID = text(item, "ID");
        entry.name = text(item, "Name");
        entry.version = text(item, "Version");
        entry.installLocation = text(item, "InstallLocation");
        entry.triggerLocation = text(item, "TriggerLocation");
        entry.bundleExecutable = text(item, "BundleExecutable");
        entry.restartAfterInstall = restartAfterInstall(item);
        if (readResources(item, entry))
            entries.push_back(std::move(entry));
    }
    plist_free(root);
    return true;
}

} // namespace QLPluginManagerRepository
