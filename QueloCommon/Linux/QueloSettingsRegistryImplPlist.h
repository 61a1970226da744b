#pragma once

#include "QueloSettingsRegistry.h"

#include <plist/plist.h>

#include <string>
#include <vector>

// Settings over XML property lists, one file per root in the application-data
// folder. A subkey is a dictionary of its child subkeys plus the reserved
// entry "__QueloSettingsRegistryImplMac__values" holding its values.
//
// Every change but a new empty subkey is written to the file at once. When
// that write fails the change returns false; it stays in memory and reaches
// the file with the next write that succeeds.
//
// An object names its place in the tree (root and subkey path) and finds it
// again on every operation, so an object whose subkey was deleted reports
// failure instead of touching freed memory.
class QueloSettingsRegistryImplPlist : public QueloSettingsRegistry {
public:
    // Opens the root of that name; `create` has no effect (roots always are).
    QueloSettingsRegistryImplPlist(std::string rootName, bool create);
    ~QueloSettingsRegistryImplPlist() override = default;

    QueloSettingsRegistry* getSubkey(std::string name, bool create) override;
    QueloSettingsRegistry* createSubkey(std::string name) override;
    bool deleteSubkey(std::string name) override;
    std::vector<std::string> enumSubkeys() override;
    std::vector<std::string> enumValues() override;
    bool setValue(std::string name, bool value) override;
    bool setValue(std::string name, unsigned int value) override;
    bool setValue(std::string name, const char* bytes, unsigned long length) override;
    bool setValue(std::string name, std::string text) override;
    bool getValue(std::string name, bool& value) override;
    bool getValue(std::string name, unsigned int& value) override;
    bool getValue(std::string name, char* buffer, unsigned long& length) override;
    bool getValue(std::string name, std::string& text) override;
    bool deleteValue(std::string name) override;

private:
    QueloSettingsRegistryImplPlist(std::string rootName, std::vector<std::string> subkeyPath);

    plist_t node_();
    plist_t values_();
    plist_t findValue_(const std::string& name, plist_type type);
    bool storeValue_(const std::string& name, plist_t value);
    bool writeRoot_();
    std::string where_() const;

    std::string rootName;
    std::vector<std::string> subkeyPath;
    bool loaded = false;
};
