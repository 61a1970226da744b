#include "QueloLogThread.h"

#include "QueloCommon.h"

#include <google/protobuf/stubs/logging.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>

std::atomic<QueloLogThread*> QueloLogThread::currentLogThread_{nullptr};

namespace {

const size_t kBatchSize = 10;
const char kCutMark[] = " [cut]";
std::atomic<long> fileLimit { QueloLogThread::kDefaultFileLimit };

// Protocol Buffers' messages (a peer's malformed frames make one each): at
// most this many a second, the rest counted and reported once.
const unsigned kProtobufLinesPerSecond = 5;
const size_t kProtobufTextBytes = 200;
std::mutex protobufLock;
std::chrono::steady_clock::time_point protobufWindow;
unsigned protobufLines = 0;
unsigned protobufDropped = 0;
google::protobuf::LogHandler* previousProtobufHandler = nullptr;

void logFromProtobuf(google::protobuf::LogLevel, const char*, int, const std::string& message)
{
    unsigned dropped = 0;
    {
        std::lock_guard<std::mutex> guard(protobufLock);
        auto now = std::chrono::steady_clock::now();
        if (now - protobufWindow >= std::chrono::seconds(1)) {
            protobufWindow = now;
            protobufLines = 0;
            dropped = protobufDropped;
            protobufDropped = 0;
        }
        if (protobufLines >= kProtobufLinesPerSecond) {
            ++protobufDropped;
            return;
        }
        ++protobufLines;
    }
    if (dropped > 0)
        QueloLog(LOG_TYPE::WARNING, "Protocol Buffers: %u further messages dropped", dropped);
    QueloLog(LOG_TYPE::WARNING, "Protocol Buffers: %s", QueloStringUtils::logPrefix(message, kProtobufTextBytes).c_str());
}

} // namespace

void QueloLogThread::setFileLimit(long bytes)
{
    fileLimit = bytes;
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
    if (QueloCommon::CreateAppDataDirectory()) {
        filePath = QueloCommon::GetAppDataDirectory() + "log";
        openFile();
    }
    previousProtobufHandler = google::protobuf::SetLogHandler(&logFromProtobuf);
    printf("Done initializing the logging mechanism\n");
    _startThread();
}

QueloLogThread::~QueloLogThread()
{
    currentLogThread_ = nullptr;
    google::protobuf::SetLogHandler(previousProtobufHandler);
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        closing = true;
    }
    stopLoop();
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        flushNow();
        if (logFile != nullptr)
            fclose(logFile);
        logFile = nullptr;
        batchLines.clear();
    }
}

void QueloLogThread::log(LogMessage message)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    if (message.text.size() > kMaxLineBytes) {
        message.text.resize(kMaxLineBytes);
        message.text += kCutMark;
    }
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

void QueloLogThread::flushNow()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    batchLines.insert(batchLines.end(), pendingLines.begin(), pendingLines.end());
    pendingLines.clear();
    flushToFile();
}

void QueloLogThread::flushToFile()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    std::string block;
    for (const std::string& line : batchLines)
        block += line;
    batchLines.clear();
    rotateFileFor(block.size());
    if (logFile == nullptr)
        return;
    fwrite(block.data(), 1, block.size(), logFile);
    fflush(logFile);
    fileBytes += static_cast<long>(block.size());
}

void QueloLogThread::openFile()
{
    logFile = fopen(filePath.c_str(), "a");
    fileBytes = 0;
    if (logFile != nullptr && fseek(logFile, 0, SEEK_END) == 0)
        fileBytes = ftell(logFile);
}

// Keeps the file under its limit: the current one becomes "log.1".
void QueloLogThread::rotateFileFor(size_t bytes)
{
    if (logFile == nullptr || fileBytes == 0 || fileBytes + static_cast<long>(bytes) <= fileLimit)
        return;
    fclose(logFile);
    logFile = nullptr;
    rename(filePath.c_str(), (filePath + ".1").c_str());
    openFile();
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
