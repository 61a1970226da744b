#include "QueloSettingsRegistryImplPlist.h"

#include "Linux/QueloSettingsRegistryImplPlistStore.h"
#include "Linux/QueloSettingsRegistryText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using Store = QueloSettingsRegistryImplPlistStore;

namespace {

const char kValuesKey[] = "__QueloSettingsRegistryImplMac__values";

Store& store() { return Store::sharedStore(); }

bool isDictionary(plist_t node) { return node != nullptr && plist_get_node_type(node) == PLIST_DICT; }

// A name is written as an XML key, so it must already be clean text; cleaning
// it instead would silently make two names one.
bool isUsableName(const std::string& name, const char* what)
{
    if (QueloSettingsRegistryText::isClean(name))
        return true;
    Store::logLater(LOG_TYPE::WARNING, "Settings: refused a %s name that is not valid UTF-8 text", what);
    return false;
}

bool isUsableSubkeyName(const std::string& name)
{
    if (!isUsableName(name, "subkey"))
        return false;
    if (name != kValuesKey)
        return true;
    Store::logLater(LOG_TYPE::WARNING, "Settings: refused the reserved name %s as a subkey", kValuesKey);
    return false;
}

template <typename Visit> void forEachEntry(plist_t dictionary, Visit visit)
{
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dictionary, &iterator);
    if (iterator == nullptr)
        return;
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dictionary, iterator, &key, &item);
        if (item == nullptr) {
            free(key);
            break;
        }
        visit(std::string(key != nullptr ? key : ""), item);
        free(key);
    }
    free(iterator);
}

} // namespace

QueloSettingsRegistryImplPlist::QueloSettingsRegistryImplPlist(std::string rootName, bool)
    : rootName(std::move(rootName))
{
    Store::Guard guard;
    loaded = store().getReferenceToRoot(this->rootName) != nullptr;
}

QueloSettingsRegistryImplPlist::QueloSettingsRegistryImplPlist(
    std::string rootName, std::vector<std::string> subkeyPath)
    : rootName(std::move(rootName))
    , subkeyPath(std::move(subkeyPath))
    , loaded(true)
{
}

QueloSettingsRegistry* QueloSettingsRegistryImplPlist::getSubkey(std::string name, bool)
{
    if (!isUsableSubkeyName(name))
        return nullptr;
    Store::Guard guard;
    plist_t node = node_();
    if (node == nullptr || !isDictionary(plist_dict_get_item(node, name.c_str())))
        return nullptr;
    std::vector<std::string> childPath = subkeyPath;
    childPath.push_back(name);
    return new QueloSettingsRegistryImplPlist(rootName, std::move(childPath));
}

QueloSettingsRegistry* QueloSettingsRegistryImplPlist::createSubkey(std::string name)
{
    if (!isUsableSubkeyName(name))
        return nullptr;
    Store::Guard guard;
    plist_t node = node_();
    if (node == nullptr)
        return nullptr;
    plist_t child = plist_dict_get_item(node, name.c_str());
    if (child != nullptr && !isDictionary(child)) {
        Store::logLater(
            LOG_TYPE::ERROR, "Settings: %s/%s holds something other than a subkey", where_().c_str(), name.c_str());
        return nullptr;
    }
    if (child == nullptr) {
        child = plist_new_dict();
        plist_dict_set_item(child, kValuesKey, plist_new_dict());
        plist_dict_set_item(node, name.c_str(), child);
    }
    std::vector<std::string> childPath = subkeyPath;
    childPath.push_back(name);
    return new QueloSettingsRegistryImplPlist(rootName, std::move(childPath));
}

bool QueloSettingsRegistryImplPlist::deleteSubkey(std::string name)
{
    if (!isUsableSubkeyName(name))
        return false;
    Store::Guard guard;
    plist_t node = node_();
    if (node == nullptr)
        return false;
    if (plist_dict_get_item(node, name.c_str()) != nullptr)
        plist_dict_remove_item(node, name.c_str());
    return writeRoot_();
}

std::vector<std::string> QueloSettingsRegistryImplPlist::enumSubkeys()
{
    std::vector<std::string> names;
    Store::Guard guard;
    plist_t node = node_();
    if (node == nullptr)
        return names;
    forEachEntry(node, [&names](const std::string& key, plist_t item) {
        if (key != kValuesKey && isDictionary(item))
            names.push_back(key);
    });
    return names;
}

std::vector<std::string> QueloSettingsRegistryImplPlist::enumValues()
{
    std::vector<std::string> names;
    Store::Guard guard;
    plist_t values = values_();
    if (values == nullptr)
        return names;
    forEachEntry(values, [&names](const std::string& key, plist_t) { names.push_back(key); });
    return names;
}

bool QueloSettingsRegistryImplPlist::setValue(std::string name, bool value)
{
    return setValue(std::move(name), value ? 1u : 0u);
}

bool QueloSettingsRegistryImplPlist::setValue(std::string name, unsigned int value)
{
    return storeValue_(name, plist_new_uint(value));
}

bool QueloSettingsRegistryImplPlist::setValue(std::string name, const char* bytes, unsigned long length)
{
    if (bytes == nullptr && length > 0) {
        Store::logLater(LOG_TYPE::ERROR, "Settings: no bytes given for %s/%s", where_().c_str(),
            QueloSettingsRegistryText::cleaned(name).c_str());
        return false;
    }
    return storeValue_(name, plist_new_data(bytes != nullptr ? bytes : "", length));
}

bool QueloSettingsRegistryImplPlist::setValue(std::string name, std::string text)
{
    if (!QueloSettingsRegistryText::isClean(text)) {
        text = QueloSettingsRegistryText::cleaned(text);
        Store::logLater(LOG_TYPE::WARNING,
            "Settings: the text for %s was not valid UTF-8 text; invalid parts are stored as U+FFFD",
            QueloSettingsRegistryText::cleaned(name).c_str());
    }
    return storeValue_(name, plist_new_string(text.c_str()));
}

bool QueloSettingsRegistryImplPlist::getValue(std::string name, bool& value)
{
    unsigned int number = 0;
    if (!getValue(std::move(name), number))
        return false;
    value = number != 0;
    return true;
}

bool QueloSettingsRegistryImplPlist::getValue(std::string name, unsigned int& value)
{
    Store::Guard guard;
    plist_t item = findValue_(name, PLIST_UINT);
    if (item == nullptr)
        return false;
    uint64_t number = 0;
    plist_get_uint_val(item, &number);
    value = static_cast<unsigned int>(number);
    return true;
}

bool QueloSettingsRegistryImplPlist::getValue(std::string name, char* buffer, unsigned long& length)
{
    Store::Guard guard;
    plist_t item = findValue_(name, PLIST_DATA);
    if (item == nullptr)
        return false;
    char* data = nullptr;
    uint64_t stored = 0;
    plist_get_data_val(item, &data, &stored);
    if (buffer == nullptr) {
        length = static_cast<unsigned long>(stored);
    } else {
        length = static_cast<unsigned long>(std::min<uint64_t>(stored, length));
        if (length > 0)
            memcpy(buffer, data, length);
    }
    free(data);
    return true;
}

bool QueloSettingsRegistryImplPlist::getValue(std::string name, std::string& text)
{
    Store::Guard guard;
    plist_t item = findValue_(name, PLIST_STRING);
    if (item == nullptr)
        return false;
    // Read with its length: the copying getter aborts on an inner NUL.
    uint64_t length = 0;
    const char* stored = plist_get_string_ptr(item, &length);
    text = stored != nullptr ? std::string(stored, length) : std::string();
    return true;
}

bool QueloSettingsRegistryImplPlist::deleteValue(std::string name)
{
    if (!isUsableName(name, "value"))
        return false;
    Store::Guard guard;
    plist_t values = values_();
    if (values == nullptr || plist_dict_get_item(values, name.c_str()) == nullptr)
        return false;
    plist_dict_remove_item(values, name.c_str());
    // Written at once: a removed key must not come back after a crash.
    return writeRoot_();
}

// This object's dictionary in the loaded tree, or null when its root did not
// load or its subkey no longer exists. Called under the store lock.
plist_t QueloSettingsRegistryImplPlist::node_()
{
    if (!loaded)
        return nullptr;
    plist_t node = store().getReferenceToRoot(rootName);
    for (const std::string& name : subkeyPath) {
        node = node != nullptr ? plist_dict_get_item(node, name.c_str()) : nullptr;
        if (!isDictionary(node)) {
            Store::logLater(LOG_TYPE::DEBUG, "Settings: the subkey %s no longer exists", where_().c_str());
            return nullptr;
        }
    }
    return node;
}

plist_t QueloSettingsRegistryImplPlist::values_()
{
    plist_t node = node_();
    plist_t values = node != nullptr ? plist_dict_get_item(node, kValuesKey) : nullptr;
    return isDictionary(values) ? values : nullptr;
}

plist_t QueloSettingsRegistryImplPlist::findValue_(const std::string& name, plist_type type)
{
    if (!isUsableName(name, "value"))
        return nullptr;
    plist_t values = values_();
    plist_t item = values != nullptr ? plist_dict_get_item(values, name.c_str()) : nullptr;
    return item != nullptr && plist_get_node_type(item) == type ? item : nullptr;
}

// Takes ownership of value.
bool QueloSettingsRegistryImplPlist::storeValue_(const std::string& name, plist_t value)
{
    if (!isUsableName(name, "value")) {
        plist_free(value);
        return false;
    }
    Store::Guard guard;
    plist_t node = node_();
    plist_t values = node != nullptr ? plist_dict_get_item(node, kValuesKey) : nullptr;
    if (node == nullptr || subkeyPath.empty() || (values != nullptr && !isDictionary(values))) {
        Store::logLater(LOG_TYPE::ERROR, "Settings: %s cannot hold the value %s", where_().c_str(), name.c_str());
        plist_free(value);
        return false;
    }
    if (values == nullptr) {
        values = plist_new_dict();
        plist_dict_set_item(node, kValuesKey, values);
    }
    plist_dict_set_item(values, name.c_str(), value);
    return writeRoot_();
}

bool QueloSettingsRegistryImplPlist::writeRoot_() { return store().commit(rootName); }

std::string QueloSettingsRegistryImplPlist::where_() const
{
    std::string path = rootName;
    for (const std::string& name : subkeyPath)
        path += "/" + name;
    return path;
}
