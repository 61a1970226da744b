#pragma once

#include "Posix/QueloThreadImplPosix.h"
#include "QueloDeviceLink.h"
#include "QueloDevicePenalties.h"
#include "QueloMDNSService.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

class QueloDeviceServerConnection;

// The device listener: on its own thread it sets the TLS endpoint up, listens
// on all IPv4 interfaces (the port asked for, or one the system assigns when
// that one is refused), advertises the service with Bonjour and waits on the
// socket, accepting every tablet pending at once, each on a
// QueloDeviceServerConnection of its own with a device id counted from 1. It owns the connections and reaps those whose
// thread has ended.
//
// Connections are shared: a caller of getConnections() keeps the ones it got
// alive while it uses them, even when the listener reaps them meanwhile.
// Lock order: the routing core's locks, then the listener's lock (the thread
// base's object lock), then a connection's lock.
class QueloDeviceServer : public QueloThreadImplPosix, public QueloDeviceLink {
public:
    using ConnectionPtr = std::shared_ptr<QueloDeviceServerConnection>;

    // Tablets still pairing at once, in all and per source address. A new
    // connection past either cap closes one still pairing of the address
    // that holds the most (among equals, of the address that behaved worst
    // of late by what it did itself, then one at random), never one whose
    // prompt is on screen or that waits in line for a prompt; when the new
    // connection's own address would hold the most (or as many, having
    // behaved worse), the new one is refused. Being closed or refused for
    // room earns penalty time but ranks an address worse only when it
    // comes back at once, so a tablet closed under strangers' churn does
    // not become their target.
    // Addresses whose connections keep ending before they authenticate are
    // penalized: their new connections are closed at once, before TLS.
    static constexpr unsigned kMaxUnauthenticated = 8;
    static constexpr unsigned kMaxUnauthenticatedPerAddress = 6;
    static constexpr int kBacklog = 16;

    explicit QueloDeviceServer(unsigned port);
    ~QueloDeviceServer() override;

    QueloDeviceServer(const QueloDeviceServer&) = delete;
    QueloDeviceServer& operator=(const QueloDeviceServer&) = delete;

    // Stops listening, withdraws the advertisement, closes every connection
    // and returns once their threads have ended; the TLS endpoint is shut
    // down after the last connection.
    void stop() override;

    // To the one connection with that device id; nothing when there is none.
    void sendPBMessage(int deviceId, QueloMessages::MessageType type,
                       const google::protobuf::Message* message) override;
    // To every connection in accept order; each drops it until its tablet
    // has authenticated.
    void broadcastPBMessage(QueloMessages::MessageType type, const google::protobuf::Message* message) override;

    std::vector<ConnectionPtr> getConnections();
    // The port asked for, or the one the system assigned once bound.
    uint16_t port();
    // True once the socket listens and the advertisement has been tried.
    bool listening();
    // The host's IPv4 addresses a tablet can reach: loopback is left out.
    std::vector<std::string> ips();

    // Tests shorten the penalty rules; they apply to listeners made afterwards.
    static void setPenaltyRules(const QueloDevicePenalties::Rules& rules);

protected:
    void _threadEntryPoint() override;

private:
    bool _initSocket_Posix(uint16_t port);
    bool _bindSocket(int socket, struct addrinfo* address);
    bool _readBoundPort(int socket);
    void _advertise();
    void _acceptLoop();
    void _waitForListenSocket();
    bool _hasConnections();
    bool _acceptOne();
    bool _makeRoomFor(const std::string& address);
    ConnectionPtr _evictionCandidate(const std::string& address, bool& ranksWorse);
    bool _reapOne();
    void _closeListenSocket();
    void _closeAllConnections();

    int listenSocket = -1;   // guarded by objectLock; 0 is a valid descriptor
    std::atomic<uint16_t> boundPort;
    std::atomic<bool> accepting{false};
    uint32_t connectionCounter = 0;
    QueloMDNSService mdnsService;
    std::vector<ConnectionPtr> connections;   // accept order; guarded by objectLock
    std::shared_ptr<QueloDevicePenalties> penalties;
    std::minstd_rand random;   // the listener's thread only

    static std::mutex penaltyRulesLock;
    static QueloDevicePenalties::Rules penaltyRules;
};
