// Remembered tablets. Nothing here logs a key.
#include "QueloDevicePairingStore.h"

#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QueloCredentialStore.h"
#include "QueloLogThread.h"
#include "QueloSSL.h"

#include <memory>

namespace {

const char kRootName[] = "Quelo";
const char kServerKey[] = "Server";
const char kDevicesKey[] = "AuthenticatedDevices";
const char kNameValue[] = "name";
const char kLegacyScreenCode[] = "mini_key";
const char kLegacyFullKey[] = "full_key";
// The two keys in one secret: screen code, a line end, full key.
const char kKeySeparator = '\n';

std::unique_ptr<QueloSettingsRegistry> devicesKey()
{
    QueloSettingsRegistryImplPlist root(kRootName, true);
    std::unique_ptr<QueloSettingsRegistry> server(root.createSubkey(kServerKey));
    if (!server)
        return nullptr;
    return std::unique_ptr<QueloSettingsRegistry>(server->createSubkey(kDevicesKey));
}

bool splitKeys(const std::string& secret, std::string& screenCode, std::string& fullKey)
{
    size_t separator = secret.find(kKeySeparator);
    if (separator == std::string::npos)
        return false;
    screenCode = secret.substr(0, separator);
    fullKey = secret.substr(separator + 1);
    return true;
}

bool readLegacyKeys(QueloSettingsRegistry& entry, std::string& screenCode, std::string& fullKey)
{
    return entry.getValue(kLegacyScreenCode, screenCode) && entry.getValue(kLegacyFullKey, fullKey);
}

} // namespace

std::string QueloDevicePairingStore::entryName(const std::string& deviceUUID)
{
    return QueloSSL::sha1(deviceUUID);
}

std::string QueloDevicePairingStore::credentialName(const std::string& entry)
{
    return std::string(kDevicesKey) + "/" + entry;
}

bool QueloDevicePairingStore::load(const std::string& deviceUUID, std::string& screenCode, std::string& fullKey)
{
    std::unique_ptr<QueloSettingsRegistry> devices = devicesKey();
    std::string name = entryName(deviceUUID);
    if (!devices || name.empty())
        return false;
    std::unique_ptr<QueloSettingsRegistry> entry(devices->getSubkey(name, false));
    if (!entry)
        return false;
    std::string code;
    std::string key;
    std::string secret;
    bool found = QueloCredentialStore::shared().get(credentialName(name), secret) && splitKeys(secret, code, key);
    if (!found && !readLegacyKeys(*entry, code, key))
        return false;
    if (code.empty() || key.empty())
        return false;
    screenCode = code;
    fullKey = key;
    return true;
}

bool QueloDevicePairingStore::save(const std::string& name, const std::string& deviceUUID,
                                   const std::string& screenCode, const std::string& fullKey)
{
    std::unique_ptr<QueloSettingsRegistry> devices = devicesKey();
    std::string entryKey = entryName(deviceUUID);
    if (!devices || entryKey.empty())
        return false;
    std::unique_ptr<QueloSettingsRegistry> entry(devices->createSubkey(entryKey));
    if (!entry || !entry->setValue(kNameValue, name)) {
        QueloLog(LOG_TYPE::ERROR, "The tablet could not be remembered in the settings");
        return false;
    }
    if (!QueloCredentialStore::shared().put(credentialName(entryKey), screenCode + kKeySeparator + fullKey)) {
        QueloLog(LOG_TYPE::ERROR, "The tablet's keys could not be stored in the credential store");
        return false;
    }
    // The keys are safe in the credential store: none stay in the settings file.
    std::string ignored;
    if (entry->getValue(kLegacyScreenCode, ignored))
        entry->deleteValue(kLegacyScreenCode);
    if (entry->getValue(kLegacyFullKey, ignored))
        entry->deleteValue(kLegacyFullKey);
    return true;
}

bool QueloDevicePairingStore::forget(const std::string& deviceUUID)
{
    std::unique_ptr<QueloSettingsRegistry> devices = devicesKey();
    std::string entryKey = entryName(deviceUUID);
    if (!devices || entryKey.empty())
        return false;
    bool removed = QueloCredentialStore::shared().remove(credentialName(entryKey));
    std::unique_ptr<QueloSettingsRegistry> entry(devices->getSubkey(entryKey, false));
    if (entry)
        removed = devices->deleteSubkey(entryKey) && removed;
    return removed;
}
