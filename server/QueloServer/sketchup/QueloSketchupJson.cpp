#include "QueloSketchupJson.h"

#include <json/json.h>

#include <cstring>
#include <exception>
#include <memory>

namespace {

bool readText(const Json::Value& root, const char* key, std::string& out)
{
    const Json::Value* value = root.find(key, key + strlen(key));
    if (value == nullptr)
        return true;
    if (!value->isString())
        return false;
    out = value->asString();
    return true;
}

bool readInteger(const Json::Value& root, const char* key, int& out)
{
    const Json::Value* value = root.find(key, key + strlen(key));
    if (value == nullptr)
        return true;
    if (!value->isInt())
        return false;
    out = value->asInt();
    return true;
}

std::unique_ptr<Json::CharReader> newReader()
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    // The cutter's nesting limit, which keeps jsoncpp's recursion short;
    // jsoncpp counts the values inside the deepest level as one more.
    builder["stackLimit"] = QueloSketchupJsonCutter::kMaxNesting + 1;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

} // namespace

bool parseSketchupReport(const std::string& text, QueloSketchupReport& report)
{
    try {
        std::unique_ptr<Json::CharReader> reader = newReader();
        Json::Value root;
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject())
            return false;
        QueloSketchupReport read;
        if (!readInteger(root, "message", read.message) || !readText(root, "title", read.title)
            || !readText(root, "action", read.action))
            return false;
        report = read;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
