#pragma once

#include "QueloMessages.pb.h"
#include "QueloPBStream.h"
#include "QueloPipeListener.h"

class MenuObject;
class QueloPipeServerSketchupConnection;
class QueloServerPluginSketchupPipe;

// The SketchUp bridge's socket server: listens on "QueloServerPluginSketchup"
// and keeps one connection per relay. The active connection is the live one
// whose announced process id is the front application's; tablet messages go
// to it. Every caller of the search and the handlers holds the routing
// core's plug-in list lock, which keeps the connection it got alive.
class QueloPipeServerSketchup : public QueloPipeListener {
public:
    // Starts the listener thread, which opens the socket.
    explicit QueloPipeServerSketchup(QueloServerPluginSketchupPipe* owner);
    ~QueloPipeServerSketchup() override;

    // Removes and deletes finished connections on the way, and then rebuilds
    // the context.
    QueloPipeServerSketchupConnection* currentActiveConnection();
    bool willConsumePanCommand();

    // False without an active connection; else that connection's answer.
    bool handleQueloMessage(QueloMessages::QueloMessage& message, QueloPBStream::QueloPBStreamMessage& raw);
    bool handleMenuMessage(
        QueloMessages::MenuMessage& message, QueloPBStream::QueloPBStreamMessage& raw, MenuObject& menu);
    bool handleScreenshotMessage(QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage& raw);
    bool handleActionItemActivityMessage(
        QueloMessages::ActionItemActivityMessage& message, QueloPBStream::QueloPBStreamMessage& raw);

    // What SketchUp reported, handed to the owning plug-in.
    bool pluginScreenshotMessage(QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage& raw);
    bool pluginContextMessage(QueloMessages::ContextMessage& message);
    bool pluginActionItemPushMessage(QueloMessages::ActionItemPushMessage& message);

protected:
    QueloThreadImplPosix* createConnection(QueloLocalPipe* pipe) override;

private:
    QueloServerPluginSketchupPipe* plugin;
};
