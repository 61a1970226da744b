#pragma once

#include <string>

// The text of an XDG desktop entry as the autostart folder needs it: the
// program of an Exec line, written and read back under the desktop-entry
// quoting rules, so a path with spaces, quotes, "$" or "%" stays one argument
// and is never read as a field code or by a shell.
namespace QueloDesktopEntry {

// The Exec value that runs the program with no arguments; empty when the
// path cannot be written (not absolute, not UTF-8, or holding a control
// character other than tab or newline).
std::string execValueForProgram(const std::string& programPath);

// The program (first argument) of an Exec value as it stands in the file;
// false when the value is empty or malformed.
bool programOfExecValue(const std::string& value, std::string& program);

// A whole autostart entry for the program; empty when the path cannot be
// written.
std::string autostartEntry(const std::string& programPath, const std::string& displayName);

// The Exec value of an entry's text ("[Desktop Entry]" group only); false
// when there is none.
bool execValueOfEntry(const std::string& entryText, std::string& value);

// Whether the path lies in the folder or is the folder, comparing whole path
// components: "/opt/quelo/bin/x" belongs to "/opt/quelo", "/opt/quelo-other"
// does not. Both must be absolute; trailing and repeated slashes are ignored.
bool pathBelongsTo(const std::string& path, const std::string& folder);

} // namespace QueloDesktopEntry
