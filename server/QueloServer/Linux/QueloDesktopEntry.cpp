#include "Linux/QueloDesktopEntry.h"

#include <vector>

namespace {

bool isValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0 && lead >= 0xC2)
                extra = 1;
            else if ((lead & 0xF0) == 0xE0)
                extra = 2;
            else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4)
                extra = 3;
            else
                return false;
        }
        if (text.size() - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

bool hasControlCharacter(const std::string& text)
{
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

// Inside a quoted argument these four take a backslash.
bool needsBackslashInQuotes(char c)
{
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

// The string-value escapes of a desktop entry, undone before the quoting.
std::string unescapeStringValue(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char next = value[++i];
        switch (next) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default:
            out += '\\';
            out += next;
        }
    }
    return out;
}

std::string replacePercentEscapes(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

bool readQuotedArgument(const std::string& text, size_t start, std::string& argument)
{
    for (size_t i = start + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"')
            return true;
        if (c == '\\' && i + 1 < text.size() && needsBackslashInQuotes(text[i + 1]))
            c = text[++i];
        argument += c;
    }
    return false;
}

std::string trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Components of an absolute path with "." and ".." resolved by their text;
// false for a relative path.
bool normalisedComponents(const std::string& path, std::vector<std::string>& components)
{
    if (path.empty() || path[0] != '/')
        return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!part.empty() && part != ".") {
            components.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

} // namespace

namespace QueloDesktopEntry {

std::string execValueForProgram(const std::string& programPath)
{
    if (programPath.empty() || programPath[0] != '/' || !isValidUtf8(programPath) || hasControlCharacter(programPath))
        return std::string();
    std::string quoted = "\"";
    for (char c : programPath) {
        if (needsBackslashInQuotes(c))
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    quoted += '"';
    // The string-value rule comes on top: each backslash is written twice.
    std::string value;
    for (char c : quoted) {
        value += c;
        if (c == '\\')
            value += '\\';
    }
    return value;
}

bool programOfExecValue(const std::string& value, std::string& program)
{
    std::string text = unescapeStringValue(value);
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return false;
    std::string argument;
    if (text[start] == '"') {
        if (!readQuotedArgument(text, start, argument))
            return false;
    } else {
        size_t end = text.find_first_of(" \t", start);
        argument = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    if (argument.empty())
        return false;
    program = replacePercentEscapes(argument);
    return true;
}

std::string autostartEntry(const std::string& programPath, const std::string& displayName)
{
    std::string exec = execValueForProgram(programPath);
    if (exec.empty())
        return std::string();
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + displayName + "\n"
           "Exec=" + exec + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool execValueOfEntry(const std::string& entryText, std::string& value)
{
    bool inMainGroup = false;
    size_t start = 0;
    while (start < entryText.size()) {
        size_t end = entryText.find('\n', start);
        if (end == std::string::npos)
            end = entryText.size();
        std::string line = trimmed(entryText.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos || trimmed(line.substr(0, equals)) != "Exec")
            continue;
        value = trimmed(line.substr(equals + 1));
        return true;
    }
    return false;
}

bool pathBelongsTo(const std::string& path, const std::string& folder)
{
    std::vector<std::string> pathParts;
    std::vector<std::string> folderParts;
    if (!normalisedComponents(path, pathParts) || !normalisedComponents(folder, folderParts))
        return false;
    // The root folder would claim every path; no application lives there.
    if (folderParts.empty() || folderParts.size() > pathParts.size())
        return false;
    for (size_t i = 0; i < folderParts.size(); ++i) {
        if (folderParts[i] != pathParts[i])
            return false;
    }
    return true;
}

} // namespace QueloDesktopEntry
