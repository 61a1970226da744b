#pragma once

#include "QueloMessages.pb.h"

#include <cstdint>
#include <deque>
#include <vector>

// Frames on every link: 1 type byte, the payload length as 4 bytes
// big-endian, then the encoded message. Receiving cuts a byte stream of any
// chunking into frames that are popped as typed messages.
class QueloPBStream {
public:
    struct QueloPBStreamMessage {
        int type = 0;           // the frame's kind; may name no message
        char* data = nullptr;   // the whole frame, header included
        uint32_t length = 0;    // payload length + 5
    };

    static const uint32_t kHeaderSize = 5;
    static const uint64_t kDefaultPayloadCap = 64ull * 1024 * 1024;

    QueloPBStream();
    ~QueloPBStream();
    QueloPBStream(const QueloPBStream&) = delete;
    QueloPBStream& operator=(const QueloPBStream&) = delete;

    // The frame belongs to the caller, who frees it with streamPBMessageFree.
    // A message too large for a frame gives a frame without bytes.
    static QueloPBStreamMessage encodePBMessage(QueloMessages::MessageType type,
                                                const google::protobuf::MessageLite* message);
    static void streamPBMessageFree(QueloPBStreamMessage message);

    // Takes in received bytes; true when the last byte completed a frame.
    bool processBytes(const char* bytes, unsigned long count);
    bool hasMessage() const;
    // The oldest queued frame's kind, 0 when none is queued.
    int messageType() const;

    // A frame that announces a larger payload fails the stream for good: the
    // owner checks failed() and closes its connection.
    void setPayloadCap(uint64_t cap);
    bool failed() const { return failed_; }

    QueloMessages::QueloMessage popQueloMessage();
    QueloMessages::PingMessage popPingMessage();
    QueloMessages::ContextMessage popContextMessage();
    QueloMessages::FileRequestMessage popFileRequestMessage();
    QueloMessages::ScreenshotMessage popScreenshotMessage();
    QueloMessages::MenuMessage popMenuMessage();
    QueloMessages::KeyboardMessage popKeyboardMessage();
    QueloMessages::OpcodeMessage popOpcodeMessage();
    QueloMessages::DeviceHelloMessage popDeviceHelloMessage();
    QueloMessages::AuthRequestMessage popAuthRequestMessage();
    QueloMessages::PluginRegistrationMessage popPluginRegistrationMessage();
    QueloMessages::ActionItemSetPushMessage popActionItemSetPushMessage();
    QueloMessages::ActionItemPushMessage popActionItemPushMessage();
    QueloMessages::ActionItemActivityMessage popActionItemActivityMessage();
    void popUnknownMessage();

    // The frame popped last; its bytes stay owned by the stream and valid
    // until the next pop.
    QueloPBStreamMessage lastRawMessage();

private:
    struct Frame {
        int type = 0;
        std::vector<char> bytes;
    };

    void startFrame();
    bool takeHeader(const char*& bytes, unsigned long& count);
    void takePayload(const char*& bytes, unsigned long& count);
    void completeFrame();
    void retireOldest();
    template <typename Message> Message popInto(Message& instance);

    Frame assembling;
    bool inPayload = false;
    bool frameComplete = false;
    char header[kHeaderSize] = {};
    uint32_t headerCount = 0;
    Frame lastRaw;
    std::deque<Frame> queue;
    uint32_t payloadLength = 0;
    uint32_t receivedCount = 0;
    uint64_t payloadCap = kDefaultPayloadCap;
    bool failed_ = false;

    QueloMessages::QueloMessage queloMessage;
    QueloMessages::PingMessage pingMessage;
    QueloMessages::ContextMessage contextMessage;
    QueloMessages::FileRequestMessage fileRequestMessage;
    QueloMessages::ScreenshotMessage screenshotMessage;
    QueloMessages::MenuMessage menuMessage;
    QueloMessages::KeyboardMessage keyboardMessage;
    QueloMessages::OpcodeMessage opcodeMessage;
    QueloMessages::DeviceHelloMessage deviceHelloMessage;
    QueloMessages::AuthRequestMessage authRequestMessage;
    QueloMessages::PluginRegistrationMessage pluginRegistrationMessage;
    QueloMessages::ActionItemSetPushMessage actionItemSetPushMessage;
    QueloMessages::ActionItemPushMessage actionItemPushMessage;
    QueloMessages::ActionItemActivityMessage actionItemActivityMessage;
};
