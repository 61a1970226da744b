#pragma once

#include "QueloLocalPipe.h"

#include <sys/types.h>

#include <atomic>
#include <string>

class QueloLocalPipeGreeting;

// The local pipe on Unix-domain stream sockets named "<name>.socket" in the
// application-data folder. Only the user who listens may connect: the folder
// is private, the socket file 0600, and every accepted peer's user id is
// checked. Listeners are used through this class; connections, accepted or
// made by connect(), through QueloLocalPipe.
class QueloLocalPipeImplPosix : protected QueloLocalPipe {
    friend class QueloLocalPipe;
    friend class QueloLocalPipeGreeting;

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

    // On the listening side: removes the socket file, but only while it is
    // still the one this object bound; a later listener's file stays.
    void removeSocketFile();

    // Longest socket path taken; a longer one is refused, never shortened.
    static const size_t kMaxSocketPath = 99;

protected:
    bool setNonBlock_(int descriptor);

private:
    static const int kNone = -1;

    // An accepted connection whose greeting has been read elsewhere.
    QueloLocalPipeImplPosix(int acceptedSocket, unsigned long long announcedPID);

    // "|<digits>|" before the zero byte; false when it names no process id.
    static bool parseGreeting(const std::string& text, unsigned long long& processId);
    // A waiting client of this listener's user, or kNone.
    int acceptSameUser();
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
    // The socket file as bound by this listener; 0 and 0 when none was.
    dev_t boundDevice = 0;
    ino_t boundInode = 0;
};
