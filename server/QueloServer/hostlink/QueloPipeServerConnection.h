#pragma once

#include "Posix/QueloThreadImplPosix.h"
#include "QueloMessages.pb.h"

#include <atomic>
#include <cstddef>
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
    // Copies the bytes to the end of the queue and wakes the thread. Past
    // the queue limit the connection closes instead.
    void writeDataToPipe(char* bytes, int length);

    // Bytes queued for a host plug-in that does not read; one frame always
    // fits. Tests lower it.
    static constexpr size_t kDefaultWriteQueueLimit = 32u * 1024 * 1024;
    static void setWriteQueueLimit(size_t bytes);

protected:
    void _threadEntryPoint() override;

private:
    struct queueItem {
        std::unique_ptr<char[]> buffer;
        uint32_t cursor = 0;
        uint32_t length = 0;
    };

    // Past the limit the connection closes instead.
    void queueWithinLimit(queueItem& item);
    bool readPass(QueloPBStream& stream);
    void handleFrames(QueloPBStream& stream);
    void handleRegistration(QueloPBStream& stream);
    void writeQueued();
    bool endOfPass();
    void closePipe();

    QueloLocalPipe* pipe;        // owned
    QueloPipeServer* server;     // not owned
    const unsigned pid;
    // Touched only by the connection's thread.
    std::string connectionUUID;
    // Guarded by objectLock.
    uint32_t pluginMenuFileRef = 0;
    QueloMessages::PluginRegistrationMessage registration;
    std::deque<queueItem> writeQueue;
    size_t writeQueueBytes = 0;

    static std::atomic<size_t> writeQueueLimit;
};
