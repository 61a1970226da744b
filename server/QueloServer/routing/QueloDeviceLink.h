#pragma once

#include "QueloMessages.pb.h"

// What the routing core needs from the device listener: sending to one tablet
// or to all of them, and stopping. The listener implements it; tests install
// a recording implementation.
class QueloDeviceLink {
public:
    virtual ~QueloDeviceLink() = default;

    virtual void sendPBMessage(int deviceId, QueloMessages::MessageType type,
                               const google::protobuf::Message* message) = 0;
    virtual void broadcastPBMessage(QueloMessages::MessageType type, const google::protobuf::Message* message) = 0;
    // Closes every tablet connection; returns once they have ended.
    virtual void stop() = 0;
};
