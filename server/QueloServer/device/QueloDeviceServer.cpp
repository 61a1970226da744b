// The listener's thread, the accept loop, the connection list and the stop.
#include "QueloDeviceServer.h"

#include "QueloDeviceServerConnection.h"
#include "QueloLogThread.h"
#include "QueloSSL.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// A new tablet wakes the wait at once, and stop() shuts the socket down,
// which wakes it too; the time-out only paces reaping ended connections.
// Without connections there is nothing to reap, so the wait is longer.
const int kReapWaitMs = 50;
const int kIdleWaitMs = 200;

bool hasEnded(QueloDeviceServerConnection& connection)
{
    return connection.isStopped() || connection.isFinished();
}

bool stillPairing(QueloDeviceServerConnection& connection)
{
    return !hasEnded(connection) && !connection.closeRequested() && !connection.isAuthenticated();
}

unsigned pairingFrom(const std::vector<QueloDeviceServer::ConnectionPtr>& connections, const std::string& address)
{
    unsigned count = 0;
    for (auto& connection : connections)
        count += stillPairing(*connection) && connection->peerAddress() == address ? 1 : 0;
    return count;
}

std::string addressText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = { 0 };
    if (address.sin_family != AF_INET || inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) == nullptr)
        return std::string();
    return text;
}

} // namespace

std::mutex QueloDeviceServer::penaltyRulesLock;
QueloDevicePenalties::Rules QueloDeviceServer::penaltyRules;

void QueloDeviceServer::setPenaltyRules(const QueloDevicePenalties::Rules& rules)
{
    std::lock_guard<std::mutex> guard(penaltyRulesLock);
    penaltyRules = rules;
}

QueloDeviceServer::QueloDeviceServer(unsigned port)
    : boundPort(static_cast<uint16_t>(port))
    , random(std::random_device {}())
{
    {
        std::lock_guard<std::mutex> guard(penaltyRulesLock);
        penalties = std::make_shared<QueloDevicePenalties>(penaltyRules);
    }
    _startThread();
}

QueloDeviceServer::~QueloDeviceServer()
{
    stopLoop();
    _closeListenSocket();
    _closeAllConnections();
}

void QueloDeviceServer::_threadEntryPoint()
{
    if (!QueloSSL::sharedSSL().ssl_init()) {
        QueloLog(LOG_TYPE::DEBUG, "QueloSSL::sharedSSL().ssl_init() failed\n");
        return;
    }
    if (!_initSocket_Posix(boundPort)) {
        printf("_initSocket_Mac failed\n");
        fflush(stdout);
        return;
    }
    _advertise();
    QueloLog(LOG_TYPE::DEBUG, "Socket initialized, waiting for connection\n");
    accepting = true;
    _acceptLoop();
    accepting = false;
    mdnsService.stop();
    _closeListenSocket();
    _closeAllConnections();
    // Only now: no connection holds a TLS object any more.
    QueloSSL::sharedSSL().shutdown();
}

void QueloDeviceServer::_advertise()
{
    mdnsService.setServiceType("_quelocp._tcp");
    mdnsService.setName("Quelo");
    mdnsService.setPort(boundPort);
    if (mdnsService.broadcast())
        QueloLog(LOG_TYPE::DEBUG, "Started broadcasting the Quelo service");
    else
        QueloLog(LOG_TYPE::DEBUG, "Failed to broadcast the Quelo service");
}

void QueloDeviceServer::_acceptLoop()
{
    while (!stopRequested) {
        while (_reapOne()) {
        }
        while (!stopRequested && _acceptOne()) {
        }
        if (stopRequested)
            break;
        _waitForListenSocket();
    }
}

void QueloDeviceServer::_waitForListenSocket()
{
    pollfd wait{};
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        if (listenSocket < 0)
            return;
        wait.fd = listenSocket;
        wait.events = POLLIN;
    }
    // The descriptor stays open while this thread runs: only the thread's
    // own end, or stop() after it, closes it.
    poll(&wait, 1, _hasConnections() ? kReapWaitMs : kIdleWaitMs);
}

bool QueloDeviceServer::_hasConnections()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    return !connections.empty();
}

// True when a socket was taken from the backlog, so the caller tries again.
bool QueloDeviceServer::_acceptOne()
{
    int socket = -1;
    sockaddr_in peer {};
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        if (listenSocket < 0)
            return false;
        socklen_t length = sizeof peer;
        socket = accept(listenSocket, reinterpret_cast<sockaddr*>(&peer), &length);
    }
    if (socket < 0) {
        // Out of descriptors or memory the socket stays readable: pause
        // rather than spin on it.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
            poll(nullptr, 0, kReapWaitMs);
        return false;
    }
    std::string address = addressText(peer);
    // Before TLS: a penalized address costs an accept and a close, takes no
    // place and closes nobody's connection.
    if (penalties->penalized(address)) {
        close(socket);
        return true;
    }
    if (!_makeRoomFor(address)) {
        QueloLog(LOG_TYPE::WARNING, "Closed a new connection: %u connections are still authenticating",
                 kMaxUnauthenticated);
        close(socket);
        return true;
    }
    // Small frames (gestures, acknowledgements) go out at once rather than
    // waiting for the peer's delayed acknowledgement.
    int noDelay = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    ++connectionCounter;
    auto connection = std::make_shared<QueloDeviceServerConnection>(socket, connectionCounter, penalties);
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    connections.push_back(std::move(connection));
    return true;
}

// Called with the new connection's address before it takes a place; false
// when it is the one to go.
bool QueloDeviceServer::_makeRoomFor(const std::string& address)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    unsigned waiting = 0;
    for (auto& connection : connections)
        waiting += stillPairing(*connection) ? 1 : 0;
    bool addressFull = pairingFrom(connections, address) >= kMaxUnauthenticatedPerAddress;
    if (!addressFull && waiting < kMaxUnauthenticated)
        return true;
    // A refusal for its own address, or because it ranks worst, counts as
    // being refused for room; when every place is a prompt or waits for one
    // it is turned away, as from a full line. Either way a peer that comes
    // back at once is soon refused before TLS.
    bool ownFault = addressFull;
    ConnectionPtr evicted = addressFull ? nullptr : _evictionCandidate(address, ownFault);
    if (evicted == nullptr) {
        penalties->record(address, ownFault ? QueloDevicePenalties::Offence::Evicted
                                            : QueloDevicePenalties::Offence::TurnedAway);
        return false;
    }
    QueloLog(LOG_TYPE::WARNING, "Closing a connection still authenticating to make room for a new one");
    penalties->record(evicted->peerAddress(), QueloDevicePenalties::Offence::Evicted);
    evicted->disconnect();
    return true;
}

// A connection of the address that holds the most still pairing, among
// those that may be closed; among equals, of the address that behaved worst
// of late, then one at random. Null when the new connection ranks worse by
// the same measure (its address would hold the most, or as many and behaved
// worse), or none may be closed. Under the listener's lock.
QueloDeviceServer::ConnectionPtr QueloDeviceServer::_evictionCandidate(const std::string& address, bool& ranksWorse)
{
    using Rank = std::pair<unsigned, QueloDevicePenalties::Standing>;
    std::vector<ConnectionPtr> candidates;
    Rank worst {};
    for (auto& connection : connections) {
        if (!stillPairing(*connection) || connection->promptShown() || connection->waitingForPrompt())
            continue;
        const std::string& from = connection->peerAddress();
        Rank rank { pairingFrom(connections, from), penalties->standing(from) };
        if (!candidates.empty() && rank < worst)
            continue;
        if (candidates.empty() || worst < rank)
            candidates.clear();
        worst = rank;
        candidates.push_back(connection);
    }
    Rank incoming { pairingFrom(connections, address) + 1, penalties->standing(address) };
    ranksWorse = !candidates.empty() && worst < incoming;
    if (candidates.empty() || ranksWorse)
        return nullptr;
    std::uniform_int_distribution<size_t> pick(0, candidates.size() - 1);
    return candidates[pick(random)];
}

// True when one was reaped, so the caller looks for another.
bool QueloDeviceServer::_reapOne()
{
    ConnectionPtr finished;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            if (hasEnded(**it)) {
                finished = std::move(*it);
                connections.erase(it);
                break;
            }
        }
    }
    // Released without the lock: the connection's thread may be waiting for
    // it (a broadcast) while it ends.
    bool reaped = finished != nullptr;
    finished.reset();
    return reaped;
}

void QueloDeviceServer::stop()
{
    {
        // Ends pending and further accepts; the descriptor itself is closed
        // once the thread no longer uses it.
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        if (listenSocket >= 0)
            shutdown(listenSocket, SHUT_RDWR);
    }
    QueloThreadImplPosix::stop();
    if (isFinished())
        _closeListenSocket();
    // Whatever the thread did not close itself (it ended early, or late).
    _closeAllConnections();
}

void QueloDeviceServer::_closeListenSocket()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    if (listenSocket >= 0)
        close(listenSocket);
    listenSocket = -1;
}

void QueloDeviceServer::_closeAllConnections()
{
    std::vector<ConnectionPtr> closing;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        closing.swap(connections);
    }
    // Every connection is told first, so their threads end side by side;
    // then each is waited for, also one that a caller still holds.
    for (auto& connection : closing)
        connection->disconnect();
    for (auto& connection : closing)
        connection->stop();
}

void QueloDeviceServer::sendPBMessage(int deviceId, QueloMessages::MessageType type,
                                      const google::protobuf::Message* message)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    for (auto& connection : connections)
        if (static_cast<int>(connection->deviceId()) == deviceId)
            connection->sendPBMessage(type, message);
}

void QueloDeviceServer::broadcastPBMessage(QueloMessages::MessageType type, const google::protobuf::Message* message)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    for (auto& connection : connections)
        connection->sendPBMessage(type, message);
}

std::vector<QueloDeviceServer::ConnectionPtr> QueloDeviceServer::getConnections()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    return connections;
}

uint16_t QueloDeviceServer::port()
{
    return boundPort;
}

bool QueloDeviceServer::listening()
{
    return accepting;
}
