#pragma once

#include "ChildProcess.h"

#include <string>

namespace QueloTest {

// A system D-Bus of the test's own on /run/dbus/system_bus_socket, allowing
// everything to root. Only inside a private network and mount namespace with
// its own /run (scripts/private-namespace.sh), so the machine's bus is never
// touched. Tests of one namespace take turns through a lock file in /run.
class PrivateSystemBus {
public:
    PrivateSystemBus() = default;
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    // Why private daemons cannot run here (not root, not in a private
    // namespace); empty when they can.
    static std::string unavailableReason();

    // False, with error(), when the bus does not come up.
    bool start();
    void stop();

    const std::string& error() const { return error_; }
    // A private folder for the daemons' configuration and logs.
    const std::string& folder() const { return folder_; }

private:
    bool fail(const std::string& why);

    ChildProcess process_;
    std::string folder_;
    std::string error_;
    int lockFd_ = -1;
    std::string oldAddress_;
    bool hadAddress_ = false;
    bool addressSet_ = false;
};

} // namespace QueloTest
