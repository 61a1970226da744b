#pragma once

#include "QueloStringUtils.h"

// The installer's log lines begin with a tag in square brackets: "info" for
// progress, "***ERROR***" for failures. They are logged as finished texts.
namespace QLPluginManagerLog {

inline const char kInfo[] = "info";
inline const char kError[] = "***ERROR***";

void line(const char* format, ...) QUELO_PRINTF_FORMAT(1, 2);

} // namespace QLPluginManagerLog
