#include "PipePump.h"

#include <chrono>
#include <thread>

namespace QueloPipeTest {

void PipeEnd::queueFrame(QueloMessages::MessageType type, const google::protobuf::Message& message)
{
    QueloPBStream::QueloPBStreamMessage frame = QueloPBStream::encodePBMessage(type, &message);
    outgoing.append(frame.data, frame.length);
    QueloPBStream::streamPBMessageFree(frame);
}

bool PipeEnd::pumpOnce()
{
    if (sending()) {
        unsigned long long written = 0;
        if (!pipe->write(&outgoing[cursor], outgoing.size() - cursor, written))
            return false;
        cursor += written;
    }
    char buffer[4096];
    unsigned long long count = 0;
    if (!pipe->read(buffer, sizeof(buffer), count))
        return false;
    if (count > 0)
        stream.processBytes(buffer, count);
    return true;
}

void PipeEnd::pause()
{
    if (sending())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else
        pipe->sleep();
}

} // namespace QueloPipeTest
