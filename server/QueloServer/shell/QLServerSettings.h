#pragma once

#include "QueloSettingsRegistry.h"

#include <memory>

// The application's settings subkey: root "Quelo", subkey "Server", made when
// missing. Null when the settings cannot be had.
namespace QLServerSettings {

std::unique_ptr<QueloSettingsRegistry> openServer();

// The subkey "AuthenticatedDevices" of the server's settings, not made when
// missing; null when it or its parent is missing.
std::unique_ptr<QueloSettingsRegistry> openAuthenticatedDevices();

} // namespace QLServerSettings
