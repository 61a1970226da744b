#include "QueloPBStream.h"

#include "QueloLogThread.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// Memory for a frame grows with the bytes that arrive, in steps of at most
// this much, never from the announced length alone.
const size_t kGrowthStep = 64 * 1024;
}

QueloPBStream::QueloPBStream() = default;
QueloPBStream::~QueloPBStream() = default;

QueloPBStream::QueloPBStreamMessage QueloPBStream::encodePBMessage(QueloMessages::MessageType type,
                                                                   const google::protobuf::MessageLite* message)
{
    QueloPBStreamMessage frame;
    frame.type = type;
    size_t size = message->ByteSizeLong();
    if (size > std::numeric_limits<uint32_t>::max() - kHeaderSize) {
        QueloLog(LOG_TYPE::ERROR, "Message of %zu bytes is too large for a frame", size);
        return frame;
    }
    frame.length = static_cast<uint32_t>(size) + kHeaderSize;
    frame.data = new char[frame.length];
    frame.data[0] = static_cast<char>(type & 0xFF);
    for (int i = 0; i < 4; ++i)
        frame.data[1 + i] = static_cast<char>((size >> (24 - 8 * i)) & 0xFF);
    message->SerializePartialToArray(frame.data + kHeaderSize, static_cast<int>(size));
    return frame;
}

void QueloPBStream::streamPBMessageFree(QueloPBStreamMessage message)
{
    delete[] message.data;
}

void QueloPBStream::setPayloadCap(uint64_t cap)
{
    payloadCap = std::min<uint64_t>(cap, std::numeric_limits<uint32_t>::max() - kHeaderSize);
}

void QueloPBStream::startFrame()
{
    assembling = Frame();
    inPayload = false;
    frameComplete = false;
    headerCount = 0;
    payloadLength = 0;
    receivedCount = 0;
}

bool QueloPBStream::takeHeader(const char*& bytes, unsigned long& count)
{
    unsigned long take = std::min<unsigned long>(kHeaderSize - headerCount, count);
    memcpy(header + headerCount, bytes, take);
    headerCount += static_cast<uint32_t>(take);
    bytes += take;
    count -= take;
    if (headerCount < kHeaderSize)
        return false;
    assembling.type = static_cast<int8_t>(header[0]);
    payloadLength = 0;
    for (uint32_t i = 1; i < kHeaderSize; ++i)
        payloadLength = (payloadLength << 8) | static_cast<unsigned char>(header[i]);
    if (payloadLength > payloadCap) {
        QueloLog(LOG_TYPE::ERROR, "Frame of %u bytes is over the limit of %llu bytes", payloadLength,
                 static_cast<unsigned long long>(payloadCap));
        failed_ = true;
        return false;
    }
    assembling.bytes.reserve(std::min<uint64_t>(uint64_t{payloadLength} + kHeaderSize, kGrowthStep));
    assembling.bytes.assign(header, header + kHeaderSize);
    inPayload = true;
    return true;
}

void QueloPBStream::takePayload(const char*& bytes, unsigned long& count)
{
    unsigned long take = std::min<unsigned long>(payloadLength - receivedCount, count);
    assembling.bytes.insert(assembling.bytes.end(), bytes, bytes + take);
    receivedCount += static_cast<uint32_t>(take);
    bytes += take;
    count -= take;
}

void QueloPBStream::completeFrame()
{
    queue.push_back(std::move(assembling));
    frameComplete = true;
}

bool QueloPBStream::processBytes(const char* bytes, unsigned long count)
{
    if (failed_)
        return false;
    do {
        if (frameComplete)
            startFrame();
        if (!inPayload && !takeHeader(bytes, count))
            return false;
        takePayload(bytes, count);
        if (receivedCount == payloadLength)
            completeFrame();
    } while (count > 0);
    return frameComplete;
}

bool QueloPBStream::hasMessage() const
{
    return !queue.empty();
}

int QueloPBStream::messageType() const
{
    return queue.empty() ? 0 : queue.front().type;
}

void QueloPBStream::retireOldest()
{
    lastRaw = std::move(queue.front());
    queue.pop_front();
}

void QueloPBStream::popUnknownMessage()
{
    if (!queue.empty())
        retireOldest();
}

QueloPBStream::QueloPBStreamMessage QueloPBStream::lastRawMessage()
{
    QueloPBStreamMessage message;
    message.type = lastRaw.type;
    message.data = lastRaw.bytes.empty() ? nullptr : lastRaw.bytes.data();
    message.length = static_cast<uint32_t>(lastRaw.bytes.size());
    return message;
}

template <typename Message> Message QueloPBStream::popInto(Message& instance)
{
    if (queue.empty())
        return instance;
    const std::vector<char>& bytes = queue.front().bytes;
    // Parsing clears the instance first. The outcome is not checked: a short
    // or incomplete payload gives the fields read until then.
    instance.ParseFromArray(bytes.data() + kHeaderSize, static_cast<int>(bytes.size() - kHeaderSize));
    retireOldest();
    return instance;
}

QueloMessages::QueloMessage QueloPBStream::popQueloMessage() { return popInto(queloMessage); }
QueloMessages::PingMessage QueloPBStream::popPingMessage() { return popInto(pingMessage); }
QueloMessages::ContextMessage QueloPBStream::popContextMessage() { return popInto(contextMessage); }
QueloMessages::FileRequestMessage QueloPBStream::popFileRequestMessage() { return popInto(fileRequestMessage); }
QueloMessages::ScreenshotMessage QueloPBStream::popScreenshotMessage() { return popInto(screenshotMessage); }
QueloMessages::MenuMessage QueloPBStream::popMenuMessage() { return popInto(menuMessage); }
QueloMessages::KeyboardMessage QueloPBStream::popKeyboardMessage() { return popInto(keyboardMessage); }
QueloMessages::OpcodeMessage QueloPBStream::popOpcodeMessage() { return popInto(opcodeMessage); }
QueloMessages::DeviceHelloMessage QueloPBStream::popDeviceHelloMessage() { return popInto(deviceHelloMessage); }
QueloMessages::AuthRequestMessage QueloPBStream::popAuthRequestMessage() { return popInto(authRequestMessage); }
QueloMessages::PluginRegistrationMessage QueloPBStream::popPluginRegistrationMessage()
{
    return popInto(pluginRegistrationMessage);
}
QueloMessages::ActionItemSetPushMessage QueloPBStream::popActionItemSetPushMessage()
{
    return popInto(actionItemSetPushMessage);
}
QueloMessages::ActionItemPushMessage QueloPBStream::popActionItemPushMessage()
{
    return popInto(actionItemPushMessage);
}
QueloMessages::ActionItemActivityMessage QueloPBStream::popActionItemActivityMessage()
{
    return popInto(actionItemActivityMessage);
}
