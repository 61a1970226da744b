#include "QueloSDKPluginThread.h"

#include "QueloLocalPipe.h"
#include "QueloPBStream.h"
#include "QueloSDKPlugin.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace {

const char* const kServerPipeName = "QueloServerPlugin";
const size_t kReadSize = 512;
const unsigned long kRetrySeconds = 1;
const auto kPause = std::chrono::milliseconds(1);

} // namespace

QueloSDKPluginThread::QueloSDKPluginThread(QueloSDKPlugin* plugin)
    : plugin(plugin)
{
    _startThread();
}

QueloSDKPluginThread::~QueloSDKPluginThread()
{
    stopLoop();
    dropConnection();
}

void QueloSDKPluginThread::_ResumeThread()
{
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        if (pipe != nullptr)
            pipe->wakeup();
    }
    QueloThreadImplPosix::_ResumeThread();
}

void QueloSDKPluginThread::resumeReading() { _ResumeThread(); }

void QueloSDKPluginThread::writeDataToPipe(const char* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        if (pipe == nullptr || !introduced)
            return;
        enqueue(bytes, static_cast<size_t>(length));
    }
    _ResumeThread();
}

void QueloSDKPluginThread::introduce(const std::string& registration, const std::string& replay)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    if (pipe == nullptr)
        return;
    enqueue(registration.data(), registration.size());
    enqueue(replay.data(), replay.size());
    introduced = true;
}

// Called with objectLock held.
void QueloSDKPluginThread::enqueue(const char* bytes, size_t length)
{
    if (length == 0)
        return;
    queueItem item;
    item.buffer.reset(new (std::nothrow) char[length]);
    if (item.buffer == nullptr)
        return;
    memcpy(item.buffer.get(), bytes, length);
    item.length = length;
    sendQueue.push_back(std::move(item));
}

// A new connection starts with an empty send queue: nothing of the last one
// may go out ahead of the registration.
bool QueloSDKPluginThread::connect()
{
    QueloLocalPipe* connection = QueloLocalPipe::connect(kServerPipeName, 0);
    if (connection == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    pipe = connection;
    sendQueue.clear();
    introduced = false;
    return true;
}

void QueloSDKPluginThread::dropConnection()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    delete pipe;
    pipe = nullptr;
    sendQueue.clear();
    introduced = false;
}

bool QueloSDKPluginThread::connectionLost() { return pipe == nullptr || !pipe->isConnected(); }

void QueloSDKPluginThread::_threadEntryPoint()
{
    while (!stopRequested) {
        if (!connect()) {
            // Ends at once on a stop request.
            _SleepThread(kRetrySeconds);
            continue;
        }
        plugin->_connectedToServer();
        serveConnection();
        dropConnection();
    }
    stopped = true;
}

// One connection, with a frame stream of its own, so half a frame of the
// last connection never precedes what the next one brings.
void QueloSDKPluginThread::serveConnection()
{
    QueloPBStream stream;
    while (!stopRequested && !connectionLost()) {
        bool readSomething = false;
        // While the host is behind, what the server sends waits in the
        // socket rather than in memory; deliveries still go out.
        bool paused = plugin->_hostFallenBehind();
        if (!paused && !readFrames(stream, readSomething))
            break;
        WriteOutcome outcome = writePass();
        // A socket that takes nothing now is waited for, not spun on.
        if (outcome == WriteOutcome::Blocked)
            std::this_thread::sleep_for(kPause);
        else if (paused)
            _SleepThread(kRetrySeconds);
        else if (!readSomething)
            pipe->sleep();
    }
}

// False when the stream is broken for good.
bool QueloSDKPluginThread::readFrames(QueloPBStream& stream, bool& readSomething)
{
    char buffer[kReadSize];
    unsigned long long count = 0;
    if (!pipe->read(buffer, sizeof(buffer), count)) {
        std::this_thread::sleep_for(kPause);
        return true;
    }
    readSomething = count > 0;
    if (count == 0)
        return true;
    stream.processBytes(buffer, static_cast<unsigned long>(count));
    while (stream.hasMessage() && !stopRequested)
        plugin->_processPBMessage(&stream);
    return !stream.failed();
}

QueloSDKPluginThread::WriteOutcome QueloSDKPluginThread::writePass()
{
    while (!stopRequested) {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        if (sendQueue.empty())
            return WriteOutcome::Drained;
        queueItem& item = sendQueue.front();
        unsigned long long written = 0;
        bool wrote = pipe->write(item.buffer.get() + item.cursor, item.length - item.cursor, written);
        if (!wrote || written == 0)
            return WriteOutcome::Blocked;
        item.cursor += static_cast<size_t>(written);
        if (item.cursor < item.length) {
            // Held so a sender waits at most this long behind a partial write.
            std::this_thread::sleep_for(kPause);
            continue;
        }
        sendQueue.pop_front();
    }
    return WriteOutcome::Drained;
}
