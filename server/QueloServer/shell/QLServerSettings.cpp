#include "QLServerSettings.h"

#include "Linux/QueloSettingsRegistryImplPlist.h"

namespace QLServerSettings {

std::unique_ptr<QueloSettingsRegistry> openServer()
{
    QueloSettingsRegistryImplPlist root("Quelo", true);
    return std::unique_ptr<QueloSettingsRegistry>(root.createSubkey("Server"));
}

std::unique_ptr<QueloSettingsRegistry> openAuthenticatedDevices()
{
    std::unique_ptr<QueloSettingsRegistry> server = openServer();
    if (!server)
        return nullptr;
    return std::unique_ptr<QueloSettingsRegistry>(server->getSubkey("AuthenticatedDevices", false));
}

} // namespace QLServerSettings
