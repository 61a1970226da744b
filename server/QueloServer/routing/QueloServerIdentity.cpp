// The server's identity texts as the hello exchange and the statistics give them.
#include "QueloServer.h"

#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QueloCommon.h"
#include "QueloLogThread.h"
#include "QueloMDNSService.h"
#include "QueloStringUtils.h"

#include <memory>

// Read once from the settings, made and stored on the first run; concurrent
// first callers wait for one another and get the same value.
std::string QueloServer::getServerUUID()
{
    std::lock_guard<std::mutex> guard(uuidLock);
    if (!staticUUID.empty())
        return staticUUID;
    QueloSettingsRegistryImplPlist root("Quelo", true);
    std::unique_ptr<QueloSettingsRegistry> serverKey(root.createSubkey("Server"));
    std::string stored;
    if (serverKey != nullptr && serverKey->getValue("ServerUUID", stored) && !stored.empty()) {
        staticUUID = stored;
        return staticUUID;
    }
    staticUUID = generateUUID();
    if (staticUUID.empty())
        return staticUUID;
    if (serverKey == nullptr || !serverKey->setValue("ServerUUID", staticUUID))
        QueloLog(LOG_TYPE::WARNING, "The server identifier could not be stored; it holds for this run only");
    return staticUUID;
}

std::string QueloServer::name()
{
    return QueloMDNSService::getMachineHostName();
}

std::string QueloServer::version()
{
    return QueloStringUtils::format("%u.%u.%u.%04u", 1u, 1u, 0u, 1u);
}

uint32_t QueloServer::timestamp()
{
    return QueloCommon::timestamp();
}
