#include "QueloPipeServer.h"

#include "QueloPipeServerConnection.h"
#include "QueloServerPluginNamedPipe.h"

QueloPipeServer::QueloPipeServer(QueloServerPluginNamedPipe* owner)
    : QueloPipeListener(kPipeName)
    , plugin(owner)
{
    startListening();
}

QueloPipeServer::~QueloPipeServer()
{
    // Before this part goes: the listener thread makes connections through it.
    stop();
}

QueloThreadImplPosix* QueloPipeServer::createConnection(QueloLocalPipe* pipe)
{
    return new QueloPipeServerConnection(pipe, this);
}

QueloPipeServerConnection* QueloPipeServer::currentActiveConnection()
{
    return static_cast<QueloPipeServerConnection*>(activeConnection());
}

bool QueloPipeServer::willConsumePanCommand()
{
    return currentActiveConnection() != nullptr;
}

bool QueloPipeServer::provideCurrentContext(QueloMessages::ContextMessage& context)
{
    QueloPipeServerConnection* active = currentActiveConnection();
    return active != nullptr && active->provideCurrentContext(context);
}

bool QueloPipeServer::writeDataToActivePipe(char* bytes, int length)
{
    QueloPipeServerConnection* active = currentActiveConnection();
    if (active == nullptr)
        return false;
    active->writeDataToPipe(bytes, length);
    return true;
}

bool QueloPipeServer::pluginScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                              QueloPBStream::QueloPBStreamMessage& raw)
{
    return plugin->pluginScreenshotMessage(message, raw);
}

bool QueloPipeServer::pluginContextMessage(QueloMessages::ContextMessage& message)
{
    return plugin->pluginContextMessage(message);
}

bool QueloPipeServer::pluginActionItemSetPushMessage(QueloMessages::ActionItemSetPushMessage& message)
{
    return plugin->pluginActionItemSetPushMessage(message);
}

bool QueloPipeServer::pluginActionItemPushMessage(QueloMessages::ActionItemPushMessage& message)
{
    return plugin->pluginActionItemPushMessage(message);
}
