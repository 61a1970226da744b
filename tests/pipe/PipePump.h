#pragma once

#include "QueloLocalPipe.h"
#include "QueloPBStream.h"

#include <string>

namespace QueloPipeTest {

// One side of a frame conversation over a local pipe: frames queued for
// sending, frames received so far.
struct PipeEnd {
    explicit PipeEnd(QueloLocalPipe* connection) : pipe(connection) {}

    void queueFrame(QueloMessages::MessageType type, const google::protobuf::Message& message);
    // Writes what the socket takes now and reads what has arrived; false once
    // the pipe has failed or the peer has closed.
    bool pumpOnce();
    // Waits for the socket: 1 ms while bytes wait for room, else the pipe's sleep().
    void pause();
    bool sending() const { return cursor < outgoing.size(); }

    QueloLocalPipe* pipe;
    std::string outgoing;
    size_t cursor = 0;
    QueloPBStream stream;
};

} // namespace QueloPipeTest
