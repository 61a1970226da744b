#pragma once

#include "Posix/QueloThreadImplPosix.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QueloLocalPipe;
class QueloLocalPipeGreeting;
class QueloLocalPipeImplPosix;

// What the two plug-in socket servers share: a thread that listens on one
// local pipe, the list of accepted connections (each a worker thread of its
// own) and the search for the active connection, the live one whose client
// announced the front application's process id.
//
// A server derives from it, makes one connection per accepted pipe in
// createConnection(), calls startListening() as the last step of its
// constructor and stop() as the first step of its destructor, and casts what
// activeConnection() returns back to its own connection class.
//
// A client's process-id greeting is read as its bytes come, beside every other
// client's: a slow or silent one holds up nobody, and is closed when its
// greeting is malformed or does not come in time. At most
// kMaxWaitingGreetings clients wait for theirs; past that the one waiting
// longest is closed. The socket file goes when the listener stops.
//
// Locks: objectLock guards the list; it is never held while the routing core
// is called or while a connection's thread is waited for, and callers may
// hold the core's plug-in list lock. listenLock guards the listening pipe's
// creation, accepts and stop, and nothing else is locked under it.
class QueloPipeListener : public QueloThreadImplPosix {
public:
    // Stops every connection, the listening pipe and this thread; the
    // connections are deleted once their threads have returned.
    void stop() override;
    // Whether a listed connection, also a finished one, announced pid.
    bool recognizePID(unsigned pid);

    static constexpr size_t kMaxWaitingGreetings = 16;

protected:
    explicit QueloPipeListener(std::string pipeName);
    ~QueloPipeListener() override;

    void startListening();
    // A new connection for the accepted pipe, which it takes over; its thread
    // runs already.
    virtual QueloThreadImplPosix* createConnection(QueloLocalPipe* pipe) = 0;
    // The live connection of the front application, the last accepted of
    // two; null when none. Finished connections are removed on the way and
    // the context is then rebuilt.
    QueloThreadImplPosix* activeConnection();

    void _threadEntryPoint() override;

private:
    struct Entry {
        QueloThreadImplPosix* connection;   // owned
        unsigned pid;
        uint64_t order;   // of acceptance
    };
    struct Waiting {
        std::unique_ptr<QueloLocalPipeGreeting> greeting;
        uint64_t order;
    };

    QueloLocalPipeImplPosix* openListenPipe();
    void acceptWaiting();
    std::unique_ptr<QueloLocalPipeGreeting> acceptOne();
    void advanceGreetings();
    void waitForClients(QueloLocalPipeImplPosix& listening);
    void admit(QueloLocalPipe* accepted, uint64_t order);
    void stopListenPipe();
    static void deleteAll(std::vector<Entry>& entries);

    const std::string name;
    std::mutex listenLock;
    QueloLocalPipeImplPosix* listenPipe = nullptr;   // guarded by listenLock
    std::vector<Entry> connections;                   // guarded by objectLock
    // The listener thread's own.
    std::vector<Waiting> greetings;
    uint64_t accepted = 0;
};
