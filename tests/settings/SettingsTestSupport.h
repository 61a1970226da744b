#pragma once

#include <string>
#include <vector>

namespace SettingsTest {

inline const std::string kValuesKey = "__QueloSettingsRegistryImplMac__values";

// The settings file of a root in the current application-data folder.
std::string settingsPath(const std::string& root);

// What Python's plistlib sees in the file, one "path<TAB>type<TAB>value" line
// per entry; "unreadable" when it cannot parse the file.
std::string readWithPython(const std::string& path);

// The lines readWithPython gives for a subkey's values dictionary holding the
// given "name<TAB>type<TAB>value" entries.
std::string pythonValues(const std::string& subkey, const std::vector<std::string>& entries);

// Runs the helper program with the given arguments (already quoted for the
// shell); returns its exit status and fills output with its standard output.
int runHelper(const std::string& arguments, std::string* output = nullptr, const std::string& environment = "");

// Quotes a text for /bin/sh.
std::string shellQuoted(const std::string& text);

unsigned permissions(const std::string& path);
std::vector<std::string> folderEntries(const std::string& folder);

} // namespace SettingsTest
