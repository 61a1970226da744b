#pragma once

#include "QueloDeviceServer.h"

#include <chrono>
#include <memory>
#include <thread>

namespace QueloTest {

// A plain TCP client of the listener, closed on destruction.
class RawClient {
public:
    RawClient() = default;
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // From the source address when one is given (any of 127.0.0.0/8).
    bool connectTo(uint16_t port, const char* source = nullptr);
    void close();
    // True when the peer closed or reset the connection within the time.
    bool closedByPeer(std::chrono::milliseconds within);

private:
    int fd_ = -1;
};

// Polls until the condition holds or the time is up; the last result.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds within = std::chrono::milliseconds(10000))
{
    auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A listener on the port, once it accepts; null when it never does.
std::unique_ptr<QueloDeviceServer> startListener(uint16_t port);

// True when something on this host accepts TCP connections on the port.
bool portAccepts(uint16_t port);

} // namespace QueloTest
