#pragma once

#include <string>

// Remembered tablets: "name" under Quelo/Server/AuthenticatedDevices/<sha1 of
// the device id> in the settings file, both keys as one credential-store item
// of the same name. Keys that an earlier installation left in the settings
// file ("mini_key", "full_key") are still read, and moved to the credential
// store by the next save.
class QueloDevicePairingStore {
public:
    // True, with both keys, when the tablet is remembered and both are set.
    static bool load(const std::string& deviceUUID, std::string& screenCode, std::string& fullKey);
    // Remembers the tablet; false when it could not be stored.
    static bool save(const std::string& name, const std::string& deviceUUID, const std::string& screenCode,
                     const std::string& fullKey);
    // Forgets the tablet: its subkey and its credential item.
    static bool forget(const std::string& deviceUUID);

    // The subkey's name: QueloSSL::sha1 of the device id.
    static std::string entryName(const std::string& deviceUUID);
    // The credential item's name for a subkey name.
    static std::string credentialName(const std::string& entry);
};
