#include "QueloLogThread.h"

#include "QueloCommon.h"

#include <cstdarg>

std::atomic<QueloLogThread*> QueloLogThread::currentLogThread_{nullptr};

namespace {
const size_t kBatchSize = 10;
}

QueloLogThread::QueloLogThread()
{
    currentLogThread_ = this;
    closing = false;
    // Line-buffered, so a reader on a pipe sees each line at once.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    printf("Initializing the logging mechanism.\n");
    enabledTypes = 0xFFFFFFFFu;
    // Created first, so the first run's lines are not lost.
    if (QueloCommon::CreateAppDataDirectory())
        logFile = fopen((QueloCommon::GetAppDataDirectory() + "log").c_str(), "a+");
    printf("Done initializing the logging mechanism\n");
    _startThread();
}

QueloLogThread::~QueloLogThread()
{
    currentLogThread_ = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        closing = true;
    }
    stopLoop();
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        batchLines.insert(batchLines.end(), pendingLines.begin(), pendingLines.end());
        pendingLines.clear();
        flushToFile();
        if (logFile != nullptr)
            fclose(logFile);
        logFile = nullptr;
        batchLines.clear();
    }
}

void QueloLogThread::log(LogMessage message)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    message.text += "\n";
    fwrite(message.text.data(), 1, message.text.size(), stdout);
    pendingLines.push_back(std::move(message.text));
    if (pendingLines.size() < kBatchSize)
        return;
    if (currentLogThread_ != nullptr && !closing) {
        batchLines.insert(batchLines.end(), pendingLines.begin(), pendingLines.end());
        batchReady = true;
        _ResumeThread();
    }
    pendingLines.clear();
}

void QueloLogThread::flushToFile()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    std::string block;
    for (const std::string& line : batchLines)
        block += line;
    batchLines.clear();
    if (logFile == nullptr)
        return;
    fwrite(block.data(), 1, block.size(), logFile);
    fflush(logFile);
}

void QueloLogThread::_threadEntryPoint()
{
    while (!stopRequested) {
        {
            std::lock_guard<std::recursive_mutex> guard(objectLock);
            if (batchReady) {
                batchReady = false;
                if (!batchLines.empty())
                    flushToFile();
            }
        }
        _SleepThread();
    }
    printf("Log Thread is going down under.\n");
    stopped = true;
}

void QueloLog(LOG_TYPE type, const char* format, ...)
{
    QueloLogThread* logger = QueloLogThread::currentLogThread_;
    if (logger == nullptr || !logger->isEnabled(type))
        return;
    va_list args;
    va_start(args, format);
    std::string text = QueloStringUtils::format_arg_list(format, args);
    va_end(args);
    logger->log(LogMessage{type, std::move(text)});
}

void QueloLogGeneric(const char* text)
{
    QueloLog(LOG_TYPE::INFO, "%s", text);
}
