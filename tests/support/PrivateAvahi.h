#pragma once

#include "ChildProcess.h"
#include "PrivateSystemBus.h"

#include <string>
#include <vector>

namespace QueloTest {

// One service as avahi-browse resolved it; texts unescaped.
struct BrowsedService {
    std::string interface;
    std::string protocol;
    std::string name;
    std::string type;
    std::string domain;
    std::string host;
    std::string address;
    int port = 0;
    std::string txt;
};

// The resolved service of that name, or null.
const BrowsedService* findService(const std::vector<BrowsedService>& services, const std::string& name);

// avahi-daemon on a private system bus, restricted to loopback and IPv4,
// publishing nothing of the machine. Same preconditions as PrivateSystemBus.
class PrivateAvahi {
public:
    PrivateAvahi() = default;
    ~PrivateAvahi();
    PrivateAvahi(const PrivateAvahi&) = delete;
    PrivateAvahi& operator=(const PrivateAvahi&) = delete;

    static std::string unavailableReason() { return PrivateSystemBus::unavailableReason(); }

    // False, with error(), when the bus or the daemon does not come up.
    bool start();
    void stop();
    const std::string& error() const { return error_; }
    pid_t daemonPid() const { return daemon_.pid(); }

    // The services of a type that the daemon knows now (avahi-browse -rpt).
    std::vector<BrowsedService> resolve(const std::string& type);

private:
    bool fail(const std::string& why);
    bool waitUntilRunning();

    PrivateSystemBus bus_;
    ChildProcess daemon_;
    std::string error_;
};

} // namespace QueloTest
