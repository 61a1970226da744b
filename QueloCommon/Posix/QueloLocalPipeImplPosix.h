#pragma once

#include "QueloLocalPipe.h"

#include <atomic>
#include <string>

// The local pipe on Unix-domain stream sockets named "<name>.socket" in the
// application-data folder. Only the user who listens may connect: the folder
// is private, the socket file 0600, and every accepted peer's user id is
// checked. Listeners are used through this class; connections, accepted or
// made by connect(), through QueloLocalPipe.
class QueloLocalPipeImplPosix : protected QueloLocalPipe {
    friend class QueloLocalPipe;

public:
    // The listening side (processId 0) or the connecting side, which then
    // announces processId, or its own id when that is 0.
    QueloLocalPipeImplPosix(const char* name, bool listening, unsigned long long processId);
    // An accepted connection; reads the client's greeting before returning.
    explicit QueloLocalPipeImplPosix(int acceptedSocket);
    ~QueloLocalPipeImplPosix() override;

    QueloLocalPipeImplPosix(const QueloLocalPipeImplPosix&) = delete;
    QueloLocalPipeImplPosix& operator=(const QueloLocalPipeImplPosix&) = delete;

    bool isConnected() override;
    QueloLocalPipe* accept() override;
    void sleep() override;
    void wakeup() override;
    void stop() override;
    unsigned long long clientPID() override;
    bool read(void* buffer, unsigned long long size, unsigned long long& bytesRead) override;
    bool write(void* bytes, unsigned long long count, unsigned long long& bytesWritten) override;

    // Longest socket path taken; a longer one is refused, never shortened.
    static const size_t kMaxSocketPath = 99;

protected:
    bool setNonBlock_(int descriptor);

private:
    static const int kNone = -1;

    void createWakePipe();
    bool buildSocketPath(const char* name);
    void listenOnPath();
    void connectToPath();
    bool bindPrivately(int descriptor);
    void sendGreeting();
    void readGreeting();
    bool peerIsSameUser(int descriptor);
    void drainWakePipe();
    void closeSocket();

    std::string socketPath;
    // Atomic so that a stop() from the owner's owner cannot race a sleep().
    std::atomic<int> socketDescriptor{kNone};
    int wakeReadEnd = kNone;
    int wakeWriteEnd = kNone;
    unsigned long long peerPID = 0;
    bool connected = false;
};
