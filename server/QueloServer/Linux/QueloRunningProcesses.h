#pragma once

#include <string>

// The processes of this machine, as /proc shows them.
namespace QueloRunningProcesses {

// Whether a process runs whose executable's file name is name. Processes
// whose executable cannot be read (other users') are judged by the first
// word of their command line.
bool isRunning(const std::string& name);

} // namespace QueloRunningProcesses
