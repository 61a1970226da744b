#pragma once

#include <cstdarg>
#include <string>

#define QUELO_PRINTF_FORMAT(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))

class QueloStringUtils {
public:
    // printf-style formatting; an empty format or a formatting error gives "".
    static std::string format(const char* format, ...) QUELO_PRINTF_FORMAT(1, 2);
    static std::string format_arg_list(const char* format, va_list args) QUELO_PRINTF_FORMAT(1, 0);

    // UTF-16 to UTF-8; an unpaired surrogate becomes a space.
    static std::string toStdString(const unsigned short* units, unsigned long count);
    // UTF-16 ended by a zero unit, looked for in at most 2^26 units.
    static std::string toStdString(const unsigned short* units);
    // UTF-8 to a new zero-terminated UTF-16 array the caller frees with delete[];
    // invalid UTF-8 gives an array holding only the zero.
    static unsigned short* toWideChar(std::string text);
    // A peer's text for a log line: at most limit bytes, control characters
    // as '?', and "..." when cut.
    static std::string logPrefix(const std::string& text, size_t limit = 64);
    // Lower-case hexadecimal, high half first.
    static std::string bin2hex(const unsigned char* bytes, unsigned long count);
};
