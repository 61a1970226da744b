#include "QueloServerPlugin.h"

#include "QueloServer.h"

QueloServerPlugin::~QueloServerPlugin()
{
    QueloServer::pluginDestroyed(this);
}

void QueloServerPlugin::start() {}

bool QueloServerPlugin::recognizePID(unsigned)
{
    return false;
}

bool QueloServerPlugin::willConsumePanCommand()
{
    return false;
}

bool QueloServerPlugin::handleMenuMessage(QueloMessages::MenuMessage&, QueloPBStream::QueloPBStreamMessage&)
{
    return false;
}

bool QueloServerPlugin::handleKeyboardMessage(QueloMessages::KeyboardMessage&, QueloPBStream::QueloPBStreamMessage&)
{
    return false;
}

bool QueloServerPlugin::handleOpcodeMessage(QueloMessages::OpcodeMessage&, QueloPBStream::QueloPBStreamMessage&)
{
    return false;
}

bool QueloServerPlugin::handleScreenshotMessage(QueloMessages::ScreenshotMessage&,
                                                QueloPBStream::QueloPBStreamMessage&)
{
    return false;
}

bool QueloServerPlugin::handleActionItemActivityMessage(QueloMessages::ActionItemActivityMessage&,
                                                        QueloPBStream::QueloPBStreamMessage&, QueloRingMenu*)
{
    return false;
}

bool QueloServerPlugin::handleActionItemPushMessage(QueloMessages::ActionItemPushMessage&,
                                                    QueloPBStream::QueloPBStreamMessage&)
{
    return false;
}

bool QueloServerPlugin::handleUnknownMessage(int, QueloPBStream::QueloPBStreamMessage&)
{
    return false;
}

bool QueloServerPlugin::pluginScreenshotMessage(QueloMessages::ScreenshotMessage&,
                                                QueloPBStream::QueloPBStreamMessage&)
{
    return false;
}

bool QueloServerPlugin::pluginContextMessage(QueloMessages::ContextMessage&)
{
    return false;
}

bool QueloServerPlugin::pluginActionItemSetPushMessage(QueloMessages::ActionItemSetPushMessage&)
{
    return false;
}

bool QueloServerPlugin::pluginActionItemPushMessage(QueloMessages::ActionItemPushMessage&)
{
    return false;
}

bool QueloServerPlugin::provideCurrentContext(QueloMessages::ContextMessage&)
{
    return false;
}

bool QueloServerPlugin::provideDefaultContext(QueloMessages::ContextMessage&)
{
    return false;
}

void QueloServerPlugin::pluginUnloaded() {}

void QueloServerPlugin::init()
{
    QueloServer::sharedServer().registerPlugin(this, priority());
}
