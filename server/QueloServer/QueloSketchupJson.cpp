#include "QueloSketchupJson.h"

#include <json/json.h>

#include <cctype>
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

std::unique_ptr<Json::CharReader> newReader(bool wholeText)
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["stackLimit"] = kMaxNesting;
    builder["failIfExtra"] = wholeText;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

bool isOneObject(const std::string& text)
{
    try {
        Json::Value root;
        std::string errors;
        return newReader(true)->parse(text.data(), text.data() + text.size(), &root, &errors) && root.isObject();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Whole objects and nothing between them but space and comments: a read
// that the tail of a split report could hardly be.
bool QueloSketchupJsonCutter::isWholeObjects(const char* bytes, size_t count)
{
    QueloSketchupJsonCutter alone;
    for (size_t i = 0; i < count; ++i)
        alone.take(bytes[i]);
    if (alone.midText() || alone.strayBytes)
        return false;
    std::string object;
    bool any = false;
    while (alone.next(object)) {
        if (!isOneObject(object))
            return false;
        any = true;
    }
    return any;
}

void QueloSketchupJsonCutter::append(const char* bytes, size_t count, Clock::time_point now)
{
    if (midText()) {
        bool quiet = readBefore && now - lastRead >= kQuietGap;
        if (quiet || isWholeObjects(bytes, count))
            restart();
    }
    readBefore = true;
    lastRead = now;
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
    if (depth == 0) {
        takeBetweenObjects(byte);
        return;
    }
    current += byte;
    if (current.size() > kMaxObjectBytes || byte == '\0') {
        restart();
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
    if (takeComment(byte))
        return;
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

// Between objects only comments and an opening brace matter.
void QueloSketchupJsonCutter::takeBetweenObjects(char byte)
{
    if (takeComment(byte))
        return;
    if (byte == '{') {
        current.assign(1, byte);
        depth = 1;
    } else if (!isspace(static_cast<unsigned char>(byte))) {
        strayBytes = true;
    }
}

// Comments as the report reader takes them: "//" to the line end, "/*" to
// "*/". True when the byte belongs to one.
bool QueloSketchupJsonCutter::takeComment(char byte)
{
    switch (comment) {
    case Comment::Line:
        if (byte == '\n' || byte == '\r')
            comment = Comment::None;
        return true;
    case Comment::Block:
        if (byte == '*')
            comment = Comment::BlockStar;
        return true;
    case Comment::BlockStar:
        comment = byte == '/' ? Comment::None : byte == '*' ? Comment::BlockStar : Comment::Block;
        return true;
    case Comment::Slash:
        comment = byte == '/' ? Comment::Line : byte == '*' ? Comment::Block : Comment::None;
        if (comment != Comment::None)
            return true;
        break;
    case Comment::None:
        break;
    }
    if (byte != '/')
        return false;
    comment = Comment::Slash;
    return true;
}

// The open object goes, and reading starts again at the next opening brace.
void QueloSketchupJsonCutter::restart()
{
    current.clear();
    depth = 0;
    inString = false;
    escaped = false;
    comment = Comment::None;
}

bool parseSketchupReport(const std::string& text, QueloSketchupReport& report)
{
    try {
        std::unique_ptr<Json::CharReader> reader = newReader(false);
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
