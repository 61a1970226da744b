#include "QueloPipeServerConnection.h"

#include "QueloAnalyticsThread.h"
#include "QueloLocalPipe.h"
#include "QueloLogThread.h"
#include "QueloPBFile.h"
#include "QueloPBStream.h"
#include "QueloPipeServer.h"
#include "QueloServer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
const unsigned long long kReadBytes = 512;
const auto kPassPause = std::chrono::milliseconds(1);
} // namespace

std::atomic<size_t> QueloPipeServerConnection::writeQueueLimit { kDefaultWriteQueueLimit };

void QueloPipeServerConnection::setWriteQueueLimit(size_t bytes)
{
    writeQueueLimit = bytes;
}

QueloPipeServerConnection::QueloPipeServerConnection(QueloLocalPipe* acceptedPipe, QueloPipeServer* owner)
    : pipe(acceptedPipe)
    , server(owner)
    , pid(static_cast<unsigned>(acceptedPipe->clientPID()))
{
    _startThread();
}

QueloPipeServerConnection::~QueloPipeServerConnection()
{
    stopLoop();
    pipe->stop();
    delete pipe;
}

unsigned QueloPipeServerConnection::clientPID()
{
    return pid;
}

std::string QueloPipeServerConnection::pluginName()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    return registration.has_pluginname() ? registration.pluginname() : std::string();
}

void QueloPipeServerConnection::writeDataToPipe(char* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        return;
    queueItem item;
    item.buffer.reset(new char[static_cast<size_t>(length)]);
    memcpy(item.buffer.get(), bytes, static_cast<size_t>(length));
    item.length = static_cast<uint32_t>(length);
    queueWithinLimit(item);
    _ResumeThread();
}

// A host that does not read would otherwise grow the server without bound.
void QueloPipeServerConnection::queueWithinLimit(queueItem& item)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    if (stopRequested)
        return;
    if (!writeQueue.empty() && writeQueueBytes + item.length > writeQueueLimit) {
        QueloLog(LOG_TYPE::WARNING, "Closing a host plug-in connection that does not read: %zu bytes queued",
                 writeQueueBytes);
        writeQueue.clear();
        writeQueueBytes = 0;
        stopRequested = true;
        return;
    }
    writeQueueBytes += item.length;
    writeQueue.push_back(std::move(item));
}

// The registration is read, and the menu's reference stored, under the lock;
// the file is registered with the core without it.
bool QueloPipeServerConnection::provideCurrentContext(QueloMessages::ContextMessage& context)
{
    QueloMessages::PluginRegistrationMessage registered;
    uint32_t menuRef = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        registered.CopyFrom(registration);
        menuRef = pluginMenuFileRef;
    }
    if (registered.has_pluginname())
        context.set_activedomain(registered.pluginname());
    if (menuRef == 0 && registered.has_menuinlinedata()) {
        menuRef = QueloServer::sharedServer().registerFileAndTakeOwnership(
            new QueloPBFile(registered.menuinlinedata()));
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        pluginMenuFileRef = menuRef;
    }
    context.set_menufileref(menuRef);
    context.set_supportstapareas(registered.capabilities().supportstapareas());
    return true;
}

void QueloPipeServerConnection::_threadEntryPoint()
{
    printf("Started pipe connection thread: %p (PID: %u)\n", static_cast<void*>(pipe), pid);
    fflush(stdout);
    QueloPBStream stream;
    stream.setPayloadCap(QueloPBStream::kDefaultPayloadCap);
    while (!stopRequested) {
        if (!readPass(stream))
            break;
        writeQueued();
        if (endOfPass())
            break;
        std::this_thread::sleep_for(kPassPause);
    }
    closePipe();
    std::string name = pluginName();
    QueloAnalyticsThread::TrackPluginStop(connectionUUID, name);
    printf("Ended pipe connection thread: %p (PID: %u)\n", static_cast<void*>(pipe), pid);
    fflush(stdout);
    stopped = true;
}

// False when the connection is over: the pipe failed, or the plug-in sent a
// frame over the cap.
bool QueloPipeServerConnection::readPass(QueloPBStream& stream)
{
    char buffer[kReadBytes];
    unsigned long long count = 0;
    if (!pipe->read(buffer, sizeof(buffer), count))
        return false;
    if (count > 0)
        stream.processBytes(buffer, static_cast<unsigned long>(count));
    if (stream.failed()) {
        QueloLog(LOG_TYPE::ERROR, "Closing a host plug-in connection whose frame stream failed");
        pipe->stop();
        return false;
    }
    handleFrames(stream);
    return true;
}

void QueloPipeServerConnection::handleFrames(QueloPBStream& stream)
{
    QueloServer& core = QueloServer::sharedServer();
    while (stream.hasMessage() && !stopRequested) {
        switch (stream.messageType()) {
        case QueloMessages::MessageContextMessage: {
            QueloMessages::ContextMessage context = stream.popContextMessage();
            server->pluginContextMessage(context);
            break;
        }
        case QueloMessages::MessageScreenshotMessage: {
            QueloMessages::ScreenshotMessage answer = stream.popScreenshotMessage();
            QueloPBStream::QueloPBStreamMessage raw = stream.lastRawMessage();
            server->pluginScreenshotMessage(answer, raw);
            break;
        }
        case QueloMessages::MessagePluginRegistrationMessage:
            handleRegistration(stream);
            break;
        case QueloMessages::MessageActionItemSetPushMessage: {
            QueloMessages::ActionItemSetPushMessage push = stream.popActionItemSetPushMessage();
            core.pluginActionItemSetPushMessage(push);
            server->pluginActionItemSetPushMessage(push);
            break;
        }
        case QueloMessages::MessageActionItemPushMessage: {
            QueloMessages::ActionItemPushMessage push = stream.popActionItemPushMessage();
            core.pluginActionItemPushMessage(push);
            server->pluginActionItemPushMessage(push);
            break;
        }
        default:
            stream.popUnknownMessage();
            break;
        }
    }
}

// A later registration replaces the earlier one but keeps its menu file.
void QueloPipeServerConnection::handleRegistration(QueloPBStream& stream)
{
    QueloMessages::PluginRegistrationMessage received = stream.popPluginRegistrationMessage();
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        registration.CopyFrom(received);
    }
    connectionUUID = QueloServer::generateUUID();
    QueloAnalyticsThread::TrackPluginStart(connectionUUID, received.pluginname());
    QueloServer::sharedServer().updateContext();
}

// Writes until the queue is empty or the socket takes no more; what is left
// goes on the next pass.
void QueloPipeServerConnection::writeQueued()
{
    while (!stopRequested) {
        std::unique_lock<std::recursive_mutex> guard(objectLock);
        if (writeQueue.empty())
            return;
        queueItem& item = writeQueue.front();
        unsigned long long written = 0;
        bool ok = pipe->write(item.buffer.get() + item.cursor, item.length - item.cursor, written);
        if (!ok || written == 0)
            return;
        item.cursor += static_cast<uint32_t>(written);
        if (item.cursor < item.length) {
            guard.unlock();
            std::this_thread::sleep_for(kPassPause);
            continue;
        }
        writeQueueBytes -= item.length;
        writeQueue.pop_front();
    }
}

// A stop requested during a pause ends the loop before endOfPass(); the
// host must see the close now, not when the connection is deleted.
void QueloPipeServerConnection::closePipe()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    pipe->stop();
}

bool QueloPipeServerConnection::endOfPass()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    if (!pipe->isConnected())
        return true;
    if (stopRequested) {
        pipe->stop();
        return true;
    }
    return false;
}
