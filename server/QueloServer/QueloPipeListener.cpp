#include "QueloPipeListener.h"

#include "Posix/QueloLocalPipeImplPosix.h"
#include "QueloServer.h"

QueloPipeListener::QueloPipeListener(std::string pipeName) : name(std::move(pipeName)) {}

QueloPipeListener::~QueloPipeListener()
{
    stopLoop();
    std::vector<Entry> leftover;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        leftover.swap(connections);
    }
    deleteAll(leftover);
    std::lock_guard<std::mutex> guard(listenLock);
    delete listenPipe;
    listenPipe = nullptr;
}

void QueloPipeListener::startListening()
{
    _startThread();
}

// The list is swapped out under the lock and the connections are stopped
// outside it: a connection may be rebuilding the context, which needs the
// core's plug-in lock, and the core may be waiting on this lock under it.
void QueloPipeListener::stop()
{
    std::vector<Entry> closing;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        stopRequested = true;
        closing.swap(connections);
    }
    {
        // Wakes the listener out of its wait at once.
        std::lock_guard<std::mutex> guard(listenLock);
        if (listenPipe != nullptr)
            listenPipe->stop();
    }
    for (Entry& entry : closing)
        entry.connection->stop();
    deleteAll(closing);
    QueloThreadImplPosix::stop();
}

// Deleting waits for each connection's thread to return.
void QueloPipeListener::deleteAll(std::vector<Entry>& entries)
{
    for (Entry& entry : entries)
        delete entry.connection;
    entries.clear();
}

bool QueloPipeListener::recognizePID(unsigned pid)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    for (const Entry& entry : connections) {
        if (entry.pid == pid)
            return true;
    }
    return false;
}

QueloThreadImplPosix* QueloPipeListener::activeConnection()
{
    unsigned front = QueloServer::foregroundPID();
    QueloThreadImplPosix* candidate = nullptr;
    std::vector<Entry> finished;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        std::vector<Entry> live;
        for (const Entry& entry : connections) {
            if (entry.connection->isStopped()) {
                finished.push_back(entry);
                continue;
            }
            live.push_back(entry);
            if (entry.pid == front)
                candidate = entry.connection;
        }
        connections.swap(live);
    }
    if (finished.empty())
        return candidate;
    deleteAll(finished);
    // The rebuild searches again; it finds nothing more to remove.
    QueloServer::sharedServer().updateContext();
    return candidate;
}

void QueloPipeListener::_threadEntryPoint()
{
    QueloLocalPipeImplPosix* listening = openListenPipe();
    while (listening != nullptr && !stopRequested) {
        if (QueloLocalPipe* accepted = acceptOne())
            admit(accepted);
        if (stopRequested)
            break;
        // At most 10 s; a client or stop() ends it early.
        listening->sleep();
    }
}

QueloLocalPipeImplPosix* QueloPipeListener::openListenPipe()
{
    std::lock_guard<std::mutex> guard(listenLock);
    if (stopRequested)
        return nullptr;
    listenPipe = new QueloLocalPipeImplPosix(name.c_str(), true, 0);
    return listenPipe;
}

// Under the lock, so stop() cannot close the socket in the middle of it.
QueloLocalPipe* QueloPipeListener::acceptOne()
{
    std::lock_guard<std::mutex> guard(listenLock);
    return listenPipe->accept();
}

void QueloPipeListener::admit(QueloLocalPipe* accepted)
{
    unsigned pid = static_cast<unsigned>(accepted->clientPID());
    QueloThreadImplPosix* connection = createConnection(accepted);
    bool listed = false;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        listed = !stopRequested;
        if (listed)
            connections.push_back(Entry{connection, pid});
    }
    if (!listed) {
        delete connection;
        return;
    }
    QueloServer::sharedServer().updateContext();
}
