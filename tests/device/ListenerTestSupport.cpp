#include "ListenerTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace QueloTest {

RawClient::~RawClient()
{
    close();
}

bool RawClient::connectTo(uint16_t port, const char* source)
{
    close();
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (source != nullptr && (inet_pton(AF_INET, source, &local.sin_addr) != 1 ||
                              bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)) {
        close();
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return true;
    close();
    return false;
}

void RawClient::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool RawClient::closedByPeer(std::chrono::milliseconds within)
{
    // Looks at least once, so no time at all asks whether it is closed now.
    auto deadline = std::chrono::steady_clock::now() + within;
    const int pollMs = within.count() == 0 ? 0 : 20;
    do {
        if (fd_ < 0)
            return false;
        pollfd entry{fd_, POLLIN, 0};
        if (poll(&entry, 1, pollMs) <= 0)
            continue;
        char buffer[512];
        ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
        if (count <= 0)
            return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::unique_ptr<QueloDeviceServer> startListener(uint16_t port)
{
    auto listener = std::make_unique<QueloDeviceServer>(port);
    if (!waitFor([&] { return listener->listening(); }, std::chrono::milliseconds(30000)))
        return nullptr;
    return listener;
}

bool portAccepts(uint16_t port)
{
    RawClient probe;
    return probe.connectTo(port);
}

} // namespace QueloTest
