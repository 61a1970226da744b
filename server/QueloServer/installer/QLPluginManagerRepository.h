#pragma once

#include <string>
#include <utility>
#include <vector>

// One installable host plug-in of the repository.
struct QLPluginManagerEntry {
    std::string pluginID;
    std::string name;
    std::string version;
    std::string installLocation;
    std::string triggerLocation;
    std::string bundleExecutable;
    bool restartAfterInstall = true;
    // Each resource key (a file among our resources) with the sub-folder of
    // the install location it goes to, in the file's order.
    std::vector<std::pair<std::string, std::string>> resources;
};

// The plug-in repository, a property list: "Plugins" holds one dictionary
// per plug-in.
namespace QLPluginManagerRepository {

// The entries in the file's order. False when the file is missing or is no
// property-list dictionary. Entries that are no dictionary, or whose
// resource keys or sub-folders are not plain relative paths, are skipped
// with an error line.
bool load(const std::string& path, std::vector<QLPluginManagerEntry>& entries);

// A path relative to a folder that stays inside it: no leading "/", no ".."
// component. The empty path (the folder itself) counts.
bool staysInside(const std::string& path);

} // namespace QLPluginManagerRepository
