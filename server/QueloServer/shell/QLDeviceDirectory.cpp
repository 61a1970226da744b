#include "QLDeviceDirectory.h"

#include "QueloDeviceServer.h"
#include "QueloDeviceServerConnection.h"
#include "QueloServer.h"

namespace {

class ServerDeviceDirectory : public QLDeviceDirectory {
public:
    bool hasListener() override { return listener() != nullptr; }

    std::vector<Connection> connections() override
    {
        std::vector<Connection> found;
        if (QueloDeviceServer* server = listener()) {
            for (const QueloDeviceServer::ConnectionPtr& connection : server->getConnections())
                found.push_back({ connection->deviceId(), connection->description() });
        }
        return found;
    }

    bool disconnect(unsigned deviceId) override
    {
        QueloDeviceServer* server = listener();
        if (server == nullptr)
            return false;
        for (const QueloDeviceServer::ConnectionPtr& connection : server->getConnections()) {
            if (connection->deviceId() == deviceId) {
                connection->disconnect();
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> ips() override
    {
        QueloDeviceServer* server = listener();
        return server != nullptr ? server->ips() : std::vector<std::string>();
    }

    unsigned port() override
    {
        QueloDeviceServer* server = listener();
        return server != nullptr ? server->port() : 0;
    }

private:
    // The core installs the listener once and keeps it until it ends.
    static QueloDeviceServer* listener()
    {
        return dynamic_cast<QueloDeviceServer*>(QueloServer::sharedServer().deviceServer());
    }
};

} // namespace

std::unique_ptr<QLDeviceDirectory> QLDeviceDirectory::serverDirectory()
{
    return std::make_unique<ServerDeviceDirectory>();
}
