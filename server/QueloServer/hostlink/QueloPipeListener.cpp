#include "QueloPipeListener.h"

#include "Posix/QueloLocalPipeGreeting.h"
#include "Posix/QueloLocalPipeImplPosix.h"
#include "QueloLogThread.h"
#include "QueloServer.h"

namespace {

// Accepts per pass, so that waiting greetings are read between bursts.
const int kAcceptsPerPass = 64;

} // namespace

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
    greetings.clear();
    stopListenPipe();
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
    stopListenPipe();
    for (Entry& entry : closing)
        entry.connection->stop();
    deleteAll(closing);
    QueloThreadImplPosix::stop();
}

// Wakes the listener out of its wait at once; the socket file goes with it.
void QueloPipeListener::stopListenPipe()
{
    std::lock_guard<std::mutex> guard(listenLock);
    if (listenPipe == nullptr)
        return;
    listenPipe->stop();
    listenPipe->removeSocketFile();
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
    uint64_t candidateOrder = 0;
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
            // Greetings end in any order; the one accepted last wins.
            if (entry.pid == front && (candidate == nullptr || entry.order > candidateOrder)) {
                candidate = entry.connection;
                candidateOrder = entry.order;
            }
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
        acceptWaiting();
        advanceGreetings();
        if (stopRequested)
            break;
        // At most 10 s; a client, a greeting's bytes or stop() end it early.
        waitForClients(*listening);
    }
    greetings.clear();
}

QueloLocalPipeImplPosix* QueloPipeListener::openListenPipe()
{
    std::lock_guard<std::mutex> guard(listenLock);
    if (stopRequested)
        return nullptr;
    listenPipe = new QueloLocalPipeImplPosix(name.c_str(), true, 0);
    return listenPipe;
}

void QueloPipeListener::acceptWaiting()
{
    for (int count = 0; count < kAcceptsPerPass && !stopRequested; ++count) {
        std::unique_ptr<QueloLocalPipeGreeting> greeting = acceptOne();
        if (greeting == nullptr)
            return;
        greetings.push_back(Waiting{std::move(greeting), ++accepted});
        if (greetings.size() <= kMaxWaitingGreetings)
            continue;
        // Those whose greeting has come leave first; only the silent wait.
        advanceGreetings();
        if (greetings.size() > kMaxWaitingGreetings) {
            QueloLog(LOG_TYPE::WARNING, "Closing a %s client: too many wait for their greeting", name.c_str());
            greetings.erase(greetings.begin());
        }
    }
}

// Under the lock, so stop() cannot close the socket in the middle of it.
std::unique_ptr<QueloLocalPipeGreeting> QueloPipeListener::acceptOne()
{
    std::lock_guard<std::mutex> guard(listenLock);
    return QueloLocalPipeGreeting::accept(*listenPipe);
}

void QueloPipeListener::advanceGreetings()
{
    std::vector<Waiting> still;
    std::vector<Waiting> done;
    for (Waiting& waiting : greetings) {
        QueloLocalPipeGreeting::State state = waiting.greeting->advance();
        if (state == QueloLocalPipeGreeting::State::Waiting)
            still.push_back(std::move(waiting));
        else
            done.push_back(std::move(waiting));
    }
    greetings.swap(still);
    for (Waiting& waiting : done) {
        QueloLocalPipe* pipe = waiting.greeting->take();
        if (pipe != nullptr)
            admit(pipe, waiting.order);
        else
            QueloLog(LOG_TYPE::WARNING, "Closing a %s client that %s", name.c_str(), waiting.greeting->refusal());
    }
}

void QueloPipeListener::waitForClients(QueloLocalPipeImplPosix& listening)
{
    std::vector<QueloLocalPipeGreeting*> waiting;
    for (Waiting& entry : greetings)
        waiting.push_back(entry.greeting.get());
    QueloLocalPipeGreeting::sleep(listening, waiting);
}

void QueloPipeListener::admit(QueloLocalPipe* pipe, uint64_t order)
{
    unsigned pid = static_cast<unsigned>(pipe->clientPID());
    QueloThreadImplPosix* connection = createConnection(pipe);
    bool listed = false;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        listed = !stopRequested;
        if (listed)
            connections.push_back(Entry{connection, pid, order});
    }
    if (!listed) {
        delete connection;
        return;
    }
    QueloServer::sharedServer().updateContext();
}
