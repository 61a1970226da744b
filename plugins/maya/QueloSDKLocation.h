#pragma once

#include <string>

// Where the running server says QueloSDK is installed.
namespace QueloSDKLocation {

// "<InstallDirectory>/lib/QueloSDK.so" from the server's settings file, or ""
// when the file, its entries or the path are unusable (missing, not a text,
// too long for the loader), so the caller falls back to the loader's search.
std::string libraryFromSettings();

// The server's settings file: the data folder and the settings root "Quelo".
std::string settingsFile();

} // namespace QueloSDKLocation
