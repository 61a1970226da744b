#pragma once

// Gestures as the tablet sends them, and the frames that carry them, for
// the SDK's tests and benchmark.
#include "QueloMessages.pb.h"
#include "QueloPBStream.h"

#include <string>

namespace QueloSDKTest {

// The bytes of one frame of the given kind, header and payload.
inline std::string frameBytes(QueloMessages::MessageType type, const google::protobuf::MessageLite& message)
{
    QueloPBStream::QueloPBStreamMessage frame = QueloPBStream::encodePBMessage(type, &message);
    std::string bytes(frame.data, frame.length);
    QueloPBStream::streamPBMessageFree(frame);
    return bytes;
}

inline QueloMessages::QueloMessage pan(unsigned touches, int dx, int dy, unsigned timestamp, bool start = false,
    bool end = false, float vx = 0, float vy = 0)
{
    QueloMessages::QueloMessage message;
    message.set_gesture(QueloMessages::PanGesture);
    message.set_timestamp(timestamp);
    QueloMessages::PanMessage* part = message.mutable_pan();
    part->set_numberoftouches(touches);
    part->set_translationx(dx);
    part->set_translationy(dy);
    part->set_velocityx(vx);
    part->set_velocityy(vy);
    part->set_start(start);
    part->set_end(end);
    return message;
}

inline QueloMessages::QueloMessage pinch(unsigned scale, unsigned timestamp, bool start = false, bool end = false)
{
    QueloMessages::QueloMessage message;
    message.set_gesture(QueloMessages::PinchGesture);
    message.set_timestamp(timestamp);
    QueloMessages::PinchMessage* part = message.mutable_pinch();
    part->set_scale(scale);
    part->set_start(start);
    part->set_end(end);
    return message;
}

} // namespace QueloSDKTest
