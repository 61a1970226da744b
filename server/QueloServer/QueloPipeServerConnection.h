#pragma once

#include "Posix/QueloThreadImplPosix.h"
#include "QueloMessages.pb.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class QueloLocalPipe;
class QueloPBStream;
class QueloPipeServer;

// One host plug-in's connection: a thread that polls the pipe every
// millisecond, hands what the plug-in sends to the routing core and the
// server, and writes, in order, the frames queued on it. It sends nothing of
// its own. The server deletes it once isStopped() is true.
class QueloPipeServerConnection : public QueloThreadImplPosix {
public:
    // Takes over the pipe and starts the thread.
    QueloPipeServerConnection(QueloLocalPipe* pipe, QueloPipeServer* server);
    ~QueloPipeServerConnection() override;

    unsigned clientPID();
    // The registered plug-in name; "" before a registration.
    std::string pluginName();
    // Domain, menu file and tap areas from the registration; always true.
    bool provideCurrentContext(QueloMessages::ContextMessage& context);
    // Copies the bytes to the end of the queue and wakes the thread.
    void writeDataToPipe(char* bytes, int length);

protected:
    void _threadEntryPoint() override;

private:
    struct queueItem {
        std::unique_ptr<char[]> buffer;
        uint32_t cursor = 0;
        uint32_t length = 0;
    };

    bool readPass(QueloPBStream& stream);
    void handleFrames(QueloPBStream& stream);
    void handleRegistration(QueloPBStream& stream);
    void writeQueued();
    bool endOfPass();

    QueloLocalPipe* pipe;        // owned
    QueloPipeServer* server;     // not owned
    const unsigned pid;
    // Touched only by the connection's thread.
    std::string connectionUUID;
    // Guarded by objectLock.
    uint32_t pluginMenuFileRef = 0;
    QueloMessages::PluginRegistrationMessage registration;
    std::deque<queueItem> writeQueue;
};
