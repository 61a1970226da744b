#pragma once

#include <cstdint>
#include <string>

namespace QueloCommon {

// Seconds since 1 January 1970.
uint32_t timestamp();

// "$XDG_DATA_HOME/Quelo/" when XDG_DATA_HOME is set and absolute, otherwise
// "$HOME/.local/share/Quelo/"; empty when neither can be found. It does not
// create the folder.
std::string GetAppDataDirectory();

// Creates the application-data folder (mode 0700) when it is missing; true
// when it exists as a folder afterwards.
bool CreateAppDataDirectory();

} // namespace QueloCommon
