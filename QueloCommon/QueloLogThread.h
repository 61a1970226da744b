#pragma once

#include "Posix/QueloThreadImplPosix.h"
#include "QueloStringUtils.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class LOG_TYPE : uint32_t {
    INFO = 0,
    TRACE = 1,
    DEBUG = 2,
    WARNING = 3,
    ERROR = 4,
};

struct LogMessage {
    LOG_TYPE type;
    std::string text;
};

// The process-wide logger: every line goes to standard output at once and to
// the file "log" in the application-data folder in batches of ten. A line is
// cut at kMaxLineBytes; the file is moved to "log.1" (replacing the one
// before) once it would pass its size limit. Protocol Buffers' own messages
// come here too, at most a few per second.
class QueloLogThread : public QueloThreadImplPosix {
public:
    QueloLogThread();
    ~QueloLogThread() override;

    static constexpr size_t kMaxLineBytes = 4096;
    static constexpr long kDefaultFileLimit = 10L * 1024 * 1024;

    void log(LogMessage message);
    // Writes every line so far to the file now, for a process about to end
    // without its destructors.
    void flushNow();
    // Tests lower the limit; it applies from the next write on.
    static void setFileLimit(long bytes);
    bool isEnabled(LOG_TYPE type) const { return (enabledTypes & (1u << static_cast<uint32_t>(type))) != 0; }

    static std::atomic<QueloLogThread*> currentLogThread_;

protected:
    void _threadEntryPoint() override;

private:
    void flushToFile();
    void openFile();
    void rotateFileFor(size_t bytes);

    uint32_t enabledTypes = 0;
    FILE* logFile = nullptr;
    std::string filePath;
    long fileBytes = 0;
    std::vector<std::string> pendingLines;
    bool batchReady = false;
    std::vector<std::string> batchLines;
    bool closing = false;
};

// The logging call: does nothing, and formats nothing, while no logger exists
// or the type is disabled.
void QueloLog(LOG_TYPE type, const char* format, ...) QUELO_PRINTF_FORMAT(2, 3);

// Logs the text at INFO as it stands; it is never taken as a format.
void QueloLogGeneric(const char* text);
