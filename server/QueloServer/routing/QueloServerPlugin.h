#pragma once

#include "QueloMessages.pb.h"
#include "QueloPBStream.h"

#include <string>

class QueloRingMenu;

// An in-process plug-in of the routing core. The core offers each tablet
// message to its plug-ins in ascending priority; true from a handle operation
// means handled, and no later plug-in sees the message. Every operation the
// core calls runs with the core's plug-in list lock held, so a plug-in's
// handlers never run concurrently.
//
// The raw frame passed with a message is that message's whole frame, header
// included, valid only during the call: a plug-in that forwards the message
// unchanged writes exactly these bytes.
class QueloServerPlugin {
public:
    // Removes the plug-in from the core's list. The derived part is already
    // gone here, so shutdown() and pluginUnloaded() are not called; a plug-in
    // that needs them runs through QueloServer::deRegisterPlugin first.
    virtual ~QueloServerPlugin();

    QueloServerPlugin(const QueloServerPlugin&) = delete;
    QueloServerPlugin& operator=(const QueloServerPlugin&) = delete;

    // Called once by QueloServer::startServer, in dispatch order.
    virtual void start();
    // The dispatch rank, lower first.
    virtual int priority() = 0;
    // The group under which the messages this plug-in handles are counted.
    virtual std::string pluginName() = 0;
    virtual bool recognizePID(unsigned pid);
    // True when this plug-in has a live client whose process is in front.
    virtual bool willConsumePanCommand();

    virtual bool handleQueloMessage(QueloMessages::QueloMessage& message, QueloPBStream::QueloPBStreamMessage& raw) = 0;
    virtual bool handleMenuMessage(QueloMessages::MenuMessage& message, QueloPBStream::QueloPBStreamMessage& raw);
    virtual bool handleKeyboardMessage(QueloMessages::KeyboardMessage& message,
                                       QueloPBStream::QueloPBStreamMessage& raw);
    virtual bool handleOpcodeMessage(QueloMessages::OpcodeMessage& message, QueloPBStream::QueloPBStreamMessage& raw);
    virtual bool handleScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                         QueloPBStream::QueloPBStreamMessage& raw);
    virtual bool handleActionItemActivityMessage(QueloMessages::ActionItemActivityMessage& message,
                                                 QueloPBStream::QueloPBStreamMessage& raw, QueloRingMenu* ringMenu);
    virtual bool handleActionItemPushMessage(QueloMessages::ActionItemPushMessage& message,
                                             QueloPBStream::QueloPBStreamMessage& raw);
    // A frame kind the connection does not handle itself; any int, also one
    // outside the schema's MessageType or negative.
    virtual bool handleUnknownMessage(int type, QueloPBStream::QueloPBStreamMessage& raw);

    // Called by the plug-in's own socket server with what its client sent;
    // the routing core does not call these.
    virtual bool pluginScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                         QueloPBStream::QueloPBStreamMessage& raw);
    virtual bool pluginContextMessage(QueloMessages::ContextMessage& message);
    virtual bool pluginActionItemSetPushMessage(QueloMessages::ActionItemSetPushMessage& message);
    virtual bool pluginActionItemPushMessage(QueloMessages::ActionItemPushMessage& message);

    // Fill the context the core broadcasts, in place; true when filled.
    virtual bool provideCurrentContext(QueloMessages::ContextMessage& context);
    virtual bool provideDefaultContext(QueloMessages::ContextMessage& context);

    // Run, in this order, when the core removes the plug-in.
    virtual void shutdown() = 0;
    virtual void pluginUnloaded();

    // Registers the plug-in with the core under its own priority(); a
    // built-in plug-in calls it from its constructor.
    virtual void init();

protected:
    QueloServerPlugin() = default;
};
