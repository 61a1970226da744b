// Cutting a received byte stream into frames.
#include "HeapInUse.h"
#include "QueloPBStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace QueloMessages;

namespace {

std::string frameOf(MessageType type, const google::protobuf::Message& message)
{
    QueloPBStream::QueloPBStreamMessage frame = QueloPBStream::encodePBMessage(type, &message);
    std::string bytes(frame.data, frame.length);
    QueloPBStream::streamPBMessageFree(frame);
    return bytes;
}

QueloMessage pan(int translationX)
{
    QueloMessage message;
    message.set_gesture(PanGesture);
    message.set_timestamp(1000);
    PanMessage* step = message.mutable_pan();
    step->set_start(true);
    step->set_end(false);
    step->set_numberoftouches(2);
    step->set_translationx(translationX);
    step->set_translationy(12);
    return message;
}

std::string rawFrame(unsigned char type, const std::string& payload)
{
    std::string frame(1, static_cast<char>(type));
    uint32_t length = static_cast<uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        frame += static_cast<char>((length >> shift) & 0xFF);
    return frame + payload;
}

} // namespace

TEST(PBStream, EncodesTheFrameHeader)
{
    std::string frame = frameOf(MessageQueloMessage, pan(-3));
    EXPECT_EQ(QueloTest::toHex(frame.substr(0, 5)), "01 00 00 00 1A");
    EXPECT_EQ(frame.size(), 31u);
}

TEST(PBStream, OneByteAtATimeQueuesOnlyOnTheLastByte)
{
    std::string frame = frameOf(MessageQueloMessage, pan(-3));
    QueloPBStream stream;
    for (size_t i = 0; i + 1 < frame.size(); ++i) {
        EXPECT_FALSE(stream.processBytes(&frame[i], 1)) << "byte " << i;
        EXPECT_FALSE(stream.hasMessage());
    }
    EXPECT_TRUE(stream.processBytes(&frame.back(), 1));
    ASSERT_TRUE(stream.hasMessage());
    EXPECT_EQ(stream.messageType(), MessageQueloMessage);
    QueloMessage popped = stream.popQueloMessage();
    EXPECT_EQ(popped.SerializeAsString(), pan(-3).SerializeAsString());
    EXPECT_FALSE(stream.hasMessage());
    EXPECT_EQ(stream.messageType(), 0);
}

TEST(PBStream, SeveralFramesInOneChunkAndAPartialHeader)
{
    std::string fourth = frameOf(MessageQueloMessage, pan(4));
    std::string input = frameOf(MessageQueloMessage, pan(1)) + rawFrame(2, "") + frameOf(MessageQueloMessage, pan(3)) +
                        fourth.substr(0, 2);
    QueloPBStream stream;
    EXPECT_FALSE(stream.processBytes(input.data(), input.size()));

    EXPECT_EQ(stream.messageType(), MessageQueloMessage);
    EXPECT_EQ(stream.popQueloMessage().pan().translationx(), 1);
    EXPECT_EQ(stream.messageType(), MessagePingMessage);
    stream.popPingMessage();
    EXPECT_EQ(stream.popQueloMessage().pan().translationx(), 3);
    EXPECT_FALSE(stream.hasMessage());

    EXPECT_TRUE(stream.processBytes(fourth.data() + 2, fourth.size() - 2));
    EXPECT_EQ(stream.popQueloMessage().pan().translationx(), 4);
}

TEST(PBStream, EmptyPayloadCompletesWithItsHeader)
{
    std::string frame = rawFrame(2, "");
    QueloPBStream stream;
    EXPECT_TRUE(stream.processBytes(frame.data(), frame.size()));
    ASSERT_TRUE(stream.hasMessage());
    EXPECT_EQ(stream.messageType(), MessagePingMessage);
}

TEST(PBStream, UnknownAndNegativeKindsAreQueuedAndRemovable)
{
    const unsigned char kinds[] = {3, 20, 127, 128, 255};
    const int expected[] = {3, 20, 127, -128, -1};
    for (size_t i = 0; i < sizeof kinds; ++i) {
        SCOPED_TRACE(static_cast<int>(kinds[i]));
        std::string frame = rawFrame(kinds[i], "xyz");
        QueloPBStream stream;
        stream.processBytes(frame.data(), frame.size());
        ASSERT_TRUE(stream.hasMessage());
        EXPECT_EQ(stream.messageType(), expected[i]);
        stream.popUnknownMessage();
        EXPECT_FALSE(stream.hasMessage());
        QueloPBStream::QueloPBStreamMessage raw = stream.lastRawMessage();
        EXPECT_EQ(raw.type, expected[i]);
        EXPECT_EQ(std::string(raw.data, raw.length), frame);
    }
}

TEST(PBStream, LastRawMessageIsTheFramePoppedLast)
{
    std::string first = frameOf(MessageQueloMessage, pan(1));
    std::string second = frameOf(MessageQueloMessage, pan(2));
    std::string input = first + second;
    QueloPBStream stream;
    EXPECT_EQ(stream.lastRawMessage().length, 0u);
    stream.processBytes(input.data(), input.size());
    stream.popQueloMessage();
    stream.popQueloMessage();
    QueloPBStream::QueloPBStreamMessage raw = stream.lastRawMessage();
    EXPECT_EQ(std::string(raw.data, raw.length), second);
}

TEST(PBStream, PopOnAnEmptyQueueGivesThePreviousMessage)
{
    std::string frame = frameOf(MessageQueloMessage, pan(9));
    QueloPBStream stream;
    EXPECT_EQ(stream.popQueloMessage().pan().translationx(), 0);
    stream.processBytes(frame.data(), frame.size());
    stream.popQueloMessage();
    EXPECT_EQ(stream.popQueloMessage().pan().translationx(), 9);
}

TEST(PBStream, TruncatedPayloadGivesTheFieldsReadBeforeTheBreak)
{
    std::string payload = pan(-3).SerializeAsString();
    // Cut inside the pan sub-message: gesture and timestamp survive.
    std::string frame = rawFrame(1, payload.substr(0, 8));
    QueloPBStream stream;
    stream.processBytes(frame.data(), frame.size());
    QueloMessage popped = stream.popQueloMessage();
    EXPECT_EQ(popped.gesture(), PanGesture);
    EXPECT_EQ(popped.timestamp(), 1000u);
}

TEST(PBStream, HugeAnnouncedLengthFailsTheStreamWithoutAllocating)
{
    long long before = QueloTest::heapInUse();
    std::string header = "\x01\xFF\xFF\xFF\xFF";
    QueloPBStream stream;
    EXPECT_FALSE(stream.processBytes(header.data(), header.size()));
    EXPECT_TRUE(stream.failed());
    std::string more = frameOf(MessageQueloMessage, pan(1));
    EXPECT_FALSE(stream.processBytes(more.data(), more.size()));
    EXPECT_FALSE(stream.hasMessage());
    EXPECT_TRUE(stream.failed());
    long long after = QueloTest::heapInUse();
    EXPECT_LT(after, before + 1024 * 1024);
}

TEST(PBStream, CapAppliesToTheAnnouncedPayload)
{
    QueloPBStream stream;
    stream.setPayloadCap(64 * 1024);
    std::string atCap = rawFrame(2, std::string(64 * 1024, '\0'));
    stream.processBytes(atCap.data(), atCap.size());
    EXPECT_TRUE(stream.hasMessage());
    EXPECT_FALSE(stream.failed());
    std::string overCap = rawFrame(2, std::string(64 * 1024 + 1, '\0'));
    stream.processBytes(overCap.data(), 5);
    EXPECT_TRUE(stream.failed());
}

TEST(PBStream, LargeAnnouncedFrameGrowsWithArrivingBytes)
{
    // 60 MiB announced, 10 bytes sent: memory follows the bytes.
    std::string header = std::string("\x02", 1) + std::string("\x03\xC0\x00\x00", 4);
    long long before = QueloTest::heapInUse();
    QueloPBStream stream;
    stream.processBytes(header.data(), header.size());
    stream.processBytes("0123456789", 10);
    long long after = QueloTest::heapInUse();
    EXPECT_FALSE(stream.failed());
    EXPECT_FALSE(stream.hasMessage());
    EXPECT_LT(after, before + 1024 * 1024);
}

TEST(PBStream, DestroyingWithQueuedFramesFreesThem)
{
    // Run under AddressSanitizer: a leak here fails the test binary.
    auto* stream = new QueloPBStream;
    std::string input = frameOf(MessageQueloMessage, pan(1)) + frameOf(MessageQueloMessage, pan(2)) + "\x01\x00";
    stream->processBytes(input.data(), input.size());
    stream->popQueloMessage();
    delete stream;
}
