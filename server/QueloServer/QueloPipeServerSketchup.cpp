#include "QueloPipeServerSketchup.h"

#include "Posix/QueloLocalPipeImplPosix.h"
#include "QueloPipeServerSketchupConnection.h"
#include "QueloServer.h"
#include "QueloServerPluginSketchupPipe.h"

namespace {

const char* const kSocketName = "QueloServerPluginSketchup";

} // namespace

QueloPipeServerSketchup::QueloPipeServerSketchup(QueloServerPluginSketchupPipe* owner) : plugin(owner)
{
    _startThread();
}

QueloPipeServerSketchup::~QueloPipeServerSketchup()
{
    stopLoop();
    std::vector<QueloPipeServerSketchupConnection*> gone;
    QueloLocalPipeImplPosix* listener = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        gone.swap(connections);
        listener = listenPipe;
        listenPipe = nullptr;
    }
    for (QueloPipeServerSketchupConnection* connection : gone)
        delete connection;
    delete listener;
}

void QueloPipeServerSketchup::_threadEntryPoint()
{
    QueloLocalPipeImplPosix* listener = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        if (!stopRequested)
            listenPipe = new QueloLocalPipeImplPosix(kSocketName, true, 0);
        listener = listenPipe;
    }
    // Only this thread sets the pointer and only the destructor, after this
    // thread, deletes it, so it is used here without the lock.
    while (listener != nullptr && !stopRequested) {
        if (QueloLocalPipe* client = listener->accept()) {
            auto* connection = new QueloPipeServerSketchupConnection(client, this);
            {
                std::lock_guard<std::recursive_mutex> guard(objectLock);
                connections.push_back(connection);
            }
            QueloServer::sharedServer().updateContext();
        }
        listener->sleep();
    }
    stopped = true;
}

void QueloPipeServerSketchup::stop()
{
    std::vector<QueloPipeServerSketchupConnection*> listed;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        listed = connections;
    }
    // Waited for without the lock: a connection's thread may search meanwhile.
    for (QueloPipeServerSketchupConnection* connection : listed)
        connection->stop();
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        stopRequested = true;
        if (listenPipe != nullptr)
            listenPipe->stop();
    }
    QueloThreadImplPosix::stop();
}

QueloPipeServerSketchupConnection* QueloPipeServerSketchup::currentActiveConnection()
{
    unsigned int front = QueloServer::foregroundPID();
    QueloPipeServerSketchupConnection* candidate = nullptr;
    std::vector<QueloPipeServerSketchupConnection*> finished;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        std::erase_if(connections, [&](QueloPipeServerSketchupConnection* connection) {
            if (connection->isStopped()) {
                finished.push_back(connection);
                return true;
            }
            if (connection->clientPID() == front)
                candidate = connection;
            return false;
        });
    }
    for (QueloPipeServerSketchupConnection* connection : finished)
        delete connection;
    if (!finished.empty())
        QueloServer::sharedServer().updateContext();
    return candidate;
}

bool QueloPipeServerSketchup::willConsumePanCommand()
{
    return currentActiveConnection() != nullptr;
}

bool QueloPipeServerSketchup::recognizePID(unsigned int pid)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    for (QueloPipeServerSketchupConnection* connection : connections) {
        if (connection->clientPID() == pid)
            return true;
    }
    return false;
}

bool QueloPipeServerSketchup::handleQueloMessage(QueloMessages::QueloMessage& message,
                                                 QueloPBStream::QueloPBStreamMessage& raw)
{
    QueloPipeServerSketchupConnection* active = currentActiveConnection();
    return active != nullptr && active->handleQueloMessage(message, raw);
}

bool QueloPipeServerSketchup::handleMenuMessage(QueloMessages::MenuMessage& message,
                                                QueloPBStream::QueloPBStreamMessage& raw, MenuObject& menu)
{
    QueloPipeServerSketchupConnection* active = currentActiveConnection();
    return active != nullptr && active->handleMenuMessage(message, raw, menu);
}

bool QueloPipeServerSketchup::handleScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                                      QueloPBStream::QueloPBStreamMessage& raw)
{
    QueloPipeServerSketchupConnection* active = currentActiveConnection();
    return active != nullptr && active->handleScreenshotMessage(message, raw);
}

bool QueloPipeServerSketchup::handleActionItemActivityMessage(QueloMessages::ActionItemActivityMessage& message,
                                                              QueloPBStream::QueloPBStreamMessage& raw)
{
    QueloPipeServerSketchupConnection* active = currentActiveConnection();
    return active != nullptr && active->handleActionItemActivityMessage(message, raw);
}

bool QueloPipeServerSketchup::pluginScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                                      QueloPBStream::QueloPBStreamMessage& raw)
{
    return plugin->pluginScreenshotMessage(message, raw);
}

bool QueloPipeServerSketchup::pluginContextMessage(QueloMessages::ContextMessage& message)
{
    return plugin->pluginContextMessage(message);
}

bool QueloPipeServerSketchup::pluginActionItemPushMessage(QueloMessages::ActionItemPushMessage& message)
{
    return plugin->pluginActionItemPushMessage(message);
}
