#include "QueloPipeServerSketchup.h"

#include "QueloPipeServerSketchupConnection.h"
#include "QueloServer.h"
#include "QueloServerPluginSketchupPipe.h"

namespace {

const char* const kSocketName = "QueloServerPluginSketchup";

} // namespace

QueloPipeServerSketchup::QueloPipeServerSketchup(QueloServerPluginSketchupPipe* owner)
    : QueloPipeListener(kSocketName)
    , plugin(owner)
{
    startListening();
}

QueloPipeServerSketchup::~QueloPipeServerSketchup() { stop(); }

QueloThreadImplPosix* QueloPipeServerSketchup::createConnection(QueloLocalPipe* pipe)
{
    return new QueloPipeServerSketchupConnection(pipe, this);
}

QueloPipeServerSketchupConnection* QueloPipeServerSketchup::currentActiveConnection()
{
    return static_cast<QueloPipeServerSketchupConnection*>(activeConnection());
}

bool QueloPipeServerSketchup::willConsumePanCommand() { return currentActiveConnection() != nullptr; }

bool QueloPipeServerSketchup::handleQueloMessage(
    QueloMessages::QueloMessage& message, QueloPBStream::QueloPBStreamMessage& raw)
{
    QueloPipeServerSketchupConnection* active = currentActiveConnection();
    return active != nullptr && active->handleQueloMessage(message, raw);
}

bool QueloPipeServerSketchup::handleMenuMessage(
    QueloMessages::MenuMessage& message, QueloPBStream::QueloPBStreamMessage& raw, MenuObject& menu)
{
    QueloPipeServerSketchupConnection* active = currentActiveConnection();
    return active != nullptr && active->handleMenuMessage(message, raw, menu);
}

bool QueloPipeServerSketchup::handleScreenshotMessage(
    QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage& raw)
{
    QueloPipeServerSketchupConnection* active = currentActiveConnection();
    return active != nullptr && active->handleScreenshotMessage(message, raw);
}

bool QueloPipeServerSketchup::handleActionItemActivityMessage(
    QueloMessages::ActionItemActivityMessage& message, QueloPBStream::QueloPBStreamMessage& raw)
{
    QueloPipeServerSketchupConnection* active = currentActiveConnection();
    return active != nullptr && active->handleActionItemActivityMessage(message, raw);
}

bool QueloPipeServerSketchup::pluginScreenshotMessage(
    QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage& raw)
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
