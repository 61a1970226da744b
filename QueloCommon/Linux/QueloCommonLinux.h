#pragma once

#include <cstdint>
#include <string>

// Linux pieces of QueloCommon that tests reach directly.
namespace QueloCommon {

// Creates the folder 0700 when missing; true when it is a real folder (not a
// symbolic link) owned by us, its mode narrowed to 0700 when it was wider.
bool makePrivateDirectory(const std::string& path);

// The wake-up of preventSleepOrWakeUp() for a given time in seconds; true when
// it acted (first call, 31 seconds or more since the last one, or a clock
// that went back).
bool wakeUpIfDue(uint32_t now);

// Closes the X connection that wake-ups keep, while its server still runs;
// the next wake-up opens one anew. For tests, whose X servers come and go
// within one process.
void closeWakeConnection();

} // namespace QueloCommon
