#pragma once

#include "QueloMessages.pb.h"

#include <memory>

// One decoded message waiting for its execution thread.
struct QueloSDKPluginThreadPayload {
    // The execution thread when it was queued; only that thread delivers it.
    void* thread = nullptr;
    QueloMessages::MessageType type = QueloMessages::MessageUnknownMessage;
    std::unique_ptr<google::protobuf::MessageLite> messageCopy;
};
