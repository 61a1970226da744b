#pragma once

#include <memory>
#include <string>
#include <vector>

// What the application shell asks of the device listener: its tablet
// connections, disconnecting one, and where it listens. The default reads the
// routing core's listener, which is absent until the server has started;
// tests put their own in its place.
class QLDeviceDirectory {
public:
    struct Connection {
        unsigned deviceId;
        std::string description;
    };

    virtual ~QLDeviceDirectory() = default;

    virtual bool hasListener() = 0;
    // The listener's connections in its own order; empty without a listener.
    virtual std::vector<Connection> connections() = 0;
    // Disconnects the first connection with the id; false when there is none.
    virtual bool disconnect(unsigned deviceId) = 0;
    // The addresses a tablet can reach, and the port actually bound.
    virtual std::vector<std::string> ips() = 0;
    virtual unsigned port() = 0;

    // The directory over QueloServer::sharedServer().deviceServer().
    static std::unique_ptr<QLDeviceDirectory> serverDirectory();
};
