#include "MenuObject.h"

#include "QueloLogThread.h"

#include <cstring>
#include <exception>
#include <memory>

namespace {

const char* const missingLabel = "oops";
const char* const missingCommand = "NullCode9482";
constexpr int noDirection = 99;
constexpr int directionCount = 4;

// jsoncpp throws on access of the wrong type, so every step checks first.
const Json::Value* element(const Json::Value* array, int index)
{
    if (array == nullptr || !array->isArray() || index < 0 || index >= static_cast<int>(array->size()))
        return nullptr;
    return &(*array)[static_cast<Json::ArrayIndex>(index)];
}

const Json::Value* member(const Json::Value* object, const char* name)
{
    if (object == nullptr || !object->isObject())
        return nullptr;
    return object->find(name, name + strlen(name));
}

const Json::Value* node(const Json::Value& root, int fingers, int node)
{
    return element(member(element(&root, fingers), "nodes"), node);
}

const Json::Value* leaf(const Json::Value& root, int fingers, int nodeIndex, int leafIndex)
{
    return element(member(node(root, fingers, nodeIndex), "children"), leafIndex);
}

std::string text(const Json::Value* entry, const char* name, const char* otherwise)
{
    const Json::Value* value = member(entry, name);
    if (value == nullptr || !value->isString())
        return otherwise;
    return value->asString();
}

int opcode(const Json::Value* entry)
{
    const Json::Value* value = member(entry, "opcode");
    if (value == nullptr || !value->isInt())
        return -1;
    // 0 would mean "run the command text", which this leaf does not have.
    int number = value->asInt();
    return number > 0 ? number : -1;
}

} // namespace

bool MenuObject::LoadData(const char* text, unsigned long length)
{
    root = Json::Value();
    if (text == nullptr)
        return false;
    try {
        std::unique_ptr<Json::CharReader> reader(features.newCharReader());
        std::string errors;
        if (reader->parse(text, text + length, &root, &errors))
            return true;
        QueloLog(LOG_TYPE::WARNING, "The menu document does not parse: %s", errors.c_str());
    } catch (const std::exception& error) {
        // Too deep a nesting, for one: nothing usable remains.
        root = Json::Value();
        QueloLog(LOG_TYPE::WARNING, "The menu document does not parse: %s", error.what());
    }
    return false;
}

bool MenuObject::GetNodes(int fingers, std::string* labels)
{
    if (labels == nullptr)
        return false;
    try {
        for (int direction = 0; direction < directionCount; ++direction)
            labels[direction] = text(node(root, fingers, direction), "label", missingLabel);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool MenuObject::GetLeafs(int fingers, int nodeIndex, std::string* labels)
{
    if (labels == nullptr)
        return false;
    try {
        for (int direction = 0; direction < directionCount; ++direction)
            labels[direction] = text(leaf(root, fingers, nodeIndex, direction), "label", missingLabel);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool MenuObject::GetLabel(int fingers, int nodeIndex, int leafIndex, std::string& label)
{
    try {
        label = text(leaf(root, fingers, nodeIndex, leafIndex), "label", missingLabel);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int MenuObject::GetCommand(int fingers, int nodeIndex, int leafIndex, std::string& command)
{
    if (fingers == noDirection || nodeIndex == noDirection || leafIndex == noDirection)
        return -1;
    try {
        const Json::Value* entry = leaf(root, fingers, nodeIndex, leafIndex);
        const Json::Value* value = member(entry, "command");
        if (value != nullptr && value->isString()) {
            command = value->asString();
            return 0;
        }
        command = missingCommand;
        return opcode(entry);
    } catch (const std::exception&) {
        return -1;
    }
}
