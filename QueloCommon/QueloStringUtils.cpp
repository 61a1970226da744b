#include "QueloStringUtils.h"

#include <cstdio>
#include <vector>

std::string QueloStringUtils::format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = format_arg_list(format, args);
    va_end(args);
    return text;
}

std::string QueloStringUtils::format_arg_list(const char* format, va_list args)
{
    if (format == nullptr)
        return std::string();
    std::vector<char> buffer(256, '\0');
    for (;;) {
        va_list copy;
        va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        int needed = vsnprintf(buffer.data(), buffer.size(), format, copy);
#pragma GCC diagnostic pop
        va_end(copy);
        // An invalid conversion reports an error, not a length: give up.
        if (needed < 0)
            return std::string();
        if (static_cast<size_t>(needed) < buffer.size())
            return std::string(buffer.data());
        size_t size = buffer.size();
        while (size <= static_cast<size_t>(needed))
            size *= 2;
        buffer.assign(size, '\0');
    }
}

std::string QueloStringUtils::logPrefix(const std::string& text, size_t limit)
{
    std::string prefix = text.substr(0, limit);
    for (char& c : prefix) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    if (text.size() > limit)
        prefix += "...";
    return prefix;
}
