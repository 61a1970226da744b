#pragma once

#include "QueloMessages.pb.h"
#include "QueloPBStream.h"
#include "QueloPipeListener.h"

class QueloPipeServerConnection;
class QueloServerPluginNamedPipe;

// The server side of the host plug-in link: listens on the local pipe
// "QueloServerPlugin" and runs one QueloPipeServerConnection per host
// plug-in. The named-pipe plug-in owns it and is its only caller; what the
// connections receive goes back to that plug-in.
class QueloPipeServer : public QueloPipeListener {
public:
    static constexpr const char* kPipeName = "QueloServerPlugin";

    // Starts listening at once.
    explicit QueloPipeServer(QueloServerPluginNamedPipe* plugin);
    ~QueloPipeServer() override;

    QueloPipeServerConnection* currentActiveConnection();
    bool willConsumePanCommand();
    // False when no host plug-in is in front.
    bool provideCurrentContext(QueloMessages::ContextMessage& context);
    // Queues the bytes on the active connection; false when there is none.
    bool writeDataToActivePipe(char* bytes, int length);

    // What a connection received, handed to the owning plug-in.
    bool pluginScreenshotMessage(QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage& raw);
    bool pluginContextMessage(QueloMessages::ContextMessage& message);
    bool pluginActionItemSetPushMessage(QueloMessages::ActionItemSetPushMessage& message);
    bool pluginActionItemPushMessage(QueloMessages::ActionItemPushMessage& message);

protected:
    QueloThreadImplPosix* createConnection(QueloLocalPipe* pipe) override;

private:
    QueloServerPluginNamedPipe* plugin;   // not owned
};
