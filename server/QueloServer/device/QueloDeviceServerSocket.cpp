// The listening socket and the host's addresses.
#include "QueloDeviceServer.h"

#include "QueloCommon.h"
#include "QueloLogThread.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

struct AddressList {
    addrinfo* first = nullptr;
    ~AddressList()
    {
        if (first != nullptr)
            freeaddrinfo(first);
    }
};

bool isLoopback(const ifaddrs& entry)
{
    if ((entry.ifa_flags & IFF_LOOPBACK) != 0)
        return true;
    auto* address = reinterpret_cast<const sockaddr_in*>(entry.ifa_addr);
    return (ntohl(address->sin_addr.s_addr) >> 24) == 127;
}

} // namespace

bool QueloDeviceServer::_initSocket_Posix(uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE;
    AddressList resolved;
    int error = getaddrinfo(nullptr, std::to_string(port).c_str(), &hints, &resolved.first);
    if (error != 0 || resolved.first == nullptr) {
        QueloLog(LOG_TYPE::ERROR, "getaddrinfo failed: %d\n", error);
        return false;
    }
    addrinfo* address = resolved.first;
    int socket = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (socket < 0) {
        QueloLog(LOG_TYPE::ERROR, "Could not initialize socket");
        return false;
    }
    int reuse = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (!QueloCommon::SetNonBlocking(socket) || !_bindSocket(socket, address)) {
        close(socket);
        return false;
    }
    if (listen(socket, kBacklog) != 0) {
        int listenError = errno;
        QueloLog(LOG_TYPE::ERROR, "Failed to listen on port %d", port);
        QueloLog(LOG_TYPE::ERROR, "listen failed: %d\n", listenError);
        close(socket);
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    listenSocket = socket;
    return true;
}

// Binds the port asked for; when it is taken or forbidden, one the system
// assigns, which then becomes boundPort.
bool QueloDeviceServer::_bindSocket(int socket, addrinfo* address)
{
    if (bind(socket, address->ai_addr, address->ai_addrlen) == 0)
        return _readBoundPort(socket);
    int error = errno;
    if (error != EACCES && error != EADDRINUSE) {
        QueloLog(LOG_TYPE::ERROR, "Failed to bind socket to port %d", static_cast<int>(boundPort));
        QueloLog(LOG_TYPE::ERROR, "bind failed: %d\n", error);
        return false;
    }
    unsigned short requested = boundPort;
    QueloLog(LOG_TYPE::ERROR, "Port %hu is taken, trying to auto assign a different port", requested);
    reinterpret_cast<sockaddr_in*>(address->ai_addr)->sin_port = 0;
    if (bind(socket, address->ai_addr, address->ai_addrlen) != 0 || !_readBoundPort(socket))
        return false;
    unsigned short assigned = boundPort;
    QueloLog(LOG_TYPE::INFO, "Assigned connection to port %hu", assigned);
    return true;
}

// What the socket is bound to becomes boundPort, so port() never answers a
// port nothing listens on (port 0 asks the system for one).
bool QueloDeviceServer::_readBoundPort(int socket)
{
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return false;
    boundPort = ntohs(bound.sin_port);
    return true;
}

// The interfaces' own addresses: the host name may resolve to a loopback
// address only, which no tablet can reach.
std::vector<std::string> QueloDeviceServer::ips()
{
    std::vector<std::string> result;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return result;
    for (ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || isLoopback(*entry))
            continue;
        char text[INET_ADDRSTRLEN] = {0};
        auto* address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            result.push_back(text);
    }
    freeifaddrs(interfaces);
    return result;
}
