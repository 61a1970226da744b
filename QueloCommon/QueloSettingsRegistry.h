#pragma once

#include <string>
#include <vector>

// Registry-shaped settings: named roots, nested subkeys and typed values
// (unsigned number, boolean, bytes, UTF-8 text) in each subkey.
// Subkey objects returned by getSubkey and createSubkey belong to the caller,
// who deletes them through this interface.
class QueloSettingsRegistry {
public:
    // The existing child subkey, or null.
    virtual QueloSettingsRegistry* getSubkey(std::string name, bool create) = 0;
    // The child subkey, made when missing; null on failure.
    virtual QueloSettingsRegistry* createSubkey(std::string name) = 0;
    virtual bool deleteSubkey(std::string name) = 0;
    virtual std::vector<std::string> enumSubkeys() = 0;
    virtual std::vector<std::string> enumValues() = 0;
    virtual bool setValue(std::string name, bool value) = 0;
    virtual bool setValue(std::string name, unsigned int value) = 0;
    virtual bool setValue(std::string name, const char* bytes, unsigned long length) = 0;
    virtual bool setValue(std::string name, std::string text) = 0;
    virtual bool getValue(std::string name, bool& value) = 0;
    virtual bool getValue(std::string name, unsigned int& value) = 0;
    // With a buffer: copies at most `length` bytes and sets `length` to the
    // number copied. Without one (null): sets `length` to the stored length.
    virtual bool getValue(std::string name, char* buffer, unsigned long& length) = 0;
    virtual bool getValue(std::string name, std::string& text) = 0;
    virtual bool deleteValue(std::string name) = 0;
    virtual ~QueloSettingsRegistry() = default;
};
