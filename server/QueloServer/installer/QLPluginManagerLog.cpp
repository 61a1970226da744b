#include "QLPluginManagerLog.h"

#include "QueloLogThread.h"

namespace QLPluginManagerLog {

void line(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = QueloStringUtils::format_arg_list(format, arguments);
    va_end(arguments);
    if (!text.empty())
        QueloLogGeneric(text.c_str());
}

} // namespace QLPluginManagerLog
