#include "QueloSketchupJson.h"

#include <json/json.h>

#include <cstring>
#include <exception>
#include <memory>

namespace {

// Nesting deeper than this is no report of ours; it also keeps jsoncpp's
// recursion short.
const unsigned kMaxNesting = 32;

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

} // namespace

void QueloSketchupJsonCutter::append(const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        take(bytes[i]);
}

bool QueloSketchupJsonCutter::next(std::string& object)
{
    if (completeStart >= complete.size()) {
        complete.clear();
        completeStart = 0;
        return false;
    }
    // Objects are stored back to back, each ended by a zero byte, which
    // JSON text never holds unescaped.
    size_t end = complete.find('\0', completeStart);
    object.assign(complete, completeStart, end - completeStart);
    completeStart = end + 1;
    return true;
}

void QueloSketchupJsonCutter::take(char byte)
{
    // Between objects only an opening brace matters.
    if (depth == 0 && byte != '{')
        return;
    current += byte;
    if (current.size() > kMaxObjectBytes || byte == '\0') {
        drop();
        return;
    }
    if (inString) {
        if (escaped)
            escaped = false;
        else if (byte == '\\')
            escaped = true;
        else if (byte == '"')
            inString = false;
        return;
    }
    if (byte == '"') {
        inString = true;
    } else if (byte == '{' || byte == '[') {
        ++depth;
    } else if ((byte == '}' || byte == ']') && --depth == 0) {
        complete += current;
        complete += '\0';
        current.clear();
    }
}

// Too long, or holding a zero byte: the object goes, and reading starts
// again at the next opening brace.
void QueloSketchupJsonCutter::drop()
{
    current.clear();
    depth = 0;
    inString = false;
    escaped = false;
}

bool parseSketchupReport(const std::string& text, QueloSketchupReport& report)
{
    try {
        Json::CharReaderBuilder builder;
        builder["allowComments"] = true;
        builder["stackLimit"] = kMaxNesting;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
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
