#pragma once

#include "Posix/QueloThreadImplPosix.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

class QueloLocalPipe;
class QueloPBStream;
class QueloSDKPlugin;

// The network thread of one connection object: connects to the server's
// "QueloServerPlugin" socket (again every second while that fails, at once
// after a lost connection), reads frames and writes the send queue without
// ever blocking on the socket.
class QueloSDKPluginThread : public QueloThreadImplPosix {
public:
    explicit QueloSDKPluginThread(QueloSDKPlugin* plugin);
    ~QueloSDKPluginThread() override;

    // Queues a copy of the bytes on an introduced connection; without one
    // they are dropped. Safe from any thread.
    void writeDataToPipe(const char* bytes, int length);
    // Network thread: queues the registration, then the replay, and opens the
    // connection to other deliveries.
    void introduce(const std::string& registration, const std::string& replay);
    // Ends a pause in reading; safe from any thread.
    void resumeReading();

protected:
    void _threadEntryPoint() override;
    void _ResumeThread() override;

private:
    struct queueItem {
        std::unique_ptr<char[]> buffer;
        size_t cursor = 0;
        size_t length = 0;
    };

    enum class WriteOutcome { Drained, Blocked };

    bool connect();
    void dropConnection();
    bool connectionLost();
    void serveConnection();
    bool readFrames(QueloPBStream& stream, bool& readSomething);
    WriteOutcome writePass();
    void enqueue(const char* bytes, size_t length);

    // Replaced and deleted only by the network thread, under objectLock.
    QueloLocalPipe* pipe = nullptr;
    QueloSDKPlugin* plugin;
    // Guarded by objectLock.
    std::deque<queueItem> sendQueue;
    bool introduced = false;
};
