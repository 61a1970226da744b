#pragma once

#include "QueloDeviceLink.h"
#include "QueloServer.h"
#include "QueloServerPluginSystemInput.h"
#include "QueloServerPluginSystemInputRecorder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace InputTest {

// What the core handed to the device link, kept as encoded bytes.
struct SentMessage {
    int deviceId = 0;
    QueloMessages::MessageType type = QueloMessages::MessageUnknownMessage;
    std::string bytes;
};

// Outlives the link, which the core owns.
struct LinkRecord {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<SentMessage> messages;

    // Waits until at least count messages came; false after the time-out.
    bool waitFor(size_t count, int seconds = 10)
    {
        std::unique_lock<std::mutex> guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(seconds), [&] { return messages.size() >= count; });
    }
    std::vector<SentMessage> snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return messages;
    }
};

class RecordingLink : public QueloDeviceLink {
public:
    explicit RecordingLink(std::shared_ptr<LinkRecord> record) : record(std::move(record)) {}

    void sendPBMessage(int deviceId, QueloMessages::MessageType type, const google::protobuf::Message* message) override
    {
        SentMessage sent{deviceId, type, std::string()};
        message->SerializePartialToString(&sent.bytes);
        std::lock_guard<std::mutex> guard(record->lock);
        record->messages.push_back(std::move(sent));
        record->arrived.notify_all();
    }
    void broadcastPBMessage(QueloMessages::MessageType type, const google::protobuf::Message* message) override
    {
        sendPBMessage(-1, type, message);
    }
    void stop() override {}

private:
    std::shared_ptr<LinkRecord> record;
};

// Hands every event to a recorder the test owns, so the recording survives
// the plug-in.
class ForwardingEvents : public QueloServerPluginSystemInputEvents {
public:
    explicit ForwardingEvents(QueloServerPluginSystemInputEvents& target) : target(target) {}

    QueloInputPoint pointerLocation() override { return target.pointerLocation(); }
    std::vector<QueloDisplayBounds> displayBounds() override { return target.displayBounds(); }
    void moveMouse(QueloInputPoint point, bool dragged) override { target.moveMouse(point, dragged); }
    void mouseButton(QueloMouseButton button, bool down, int clickState) override
    {
        target.mouseButton(button, down, clickState);
    }
    void scrollWheel(int clicks) override { target.scrollWheel(clicks); }
    void key(QueloSystemKey key, bool down) override { target.key(key, down); }
    void character(char16_t unit, bool down) override { target.character(unit, down); }
    void flush() override { target.flush(); }

private:
    QueloServerPluginSystemInputEvents& target;
};

// A plug-in after the system-input one whose client may be in front; it
// handles what reaches it and counts it.
class FrontClientPlugin : public QueloServerPlugin {
public:
    FrontClientPlugin() { init(); }

    bool inFront = false;
    int received = 0;

    int priority() override { return 100; }
    std::string pluginName() override { return "front"; }
    bool willConsumePanCommand() override { return inFront; }
    bool handleQueloMessage(QueloMessages::QueloMessage&, QueloPBStream::QueloPBStreamMessage&) override
    {
        return take();
    }
    bool handleOpcodeMessage(QueloMessages::OpcodeMessage&, QueloPBStream::QueloPBStreamMessage&) override
    {
        return take();
    }
    bool handleScreenshotMessage(QueloMessages::ScreenshotMessage&, QueloPBStream::QueloPBStreamMessage&) override
    {
        return take();
    }
    void shutdown() override {}

private:
    bool take()
    {
        ++received;
        return true;
    }
};

inline QueloMessages::QueloMessage gesture(QueloMessages::GestureType type)
{
    QueloMessages::QueloMessage message;
    message.set_gesture(type);
    message.set_timestamp(1234);
    return message;
}

inline QueloMessages::QueloMessage tap(unsigned touches, bool start = false, bool end = true)
{
    QueloMessages::QueloMessage message = gesture(QueloMessages::TapGesture);
    message.mutable_tap()->set_numberoftouches(touches);
    message.mutable_tap()->set_start(start);
    message.mutable_tap()->set_end(end);
    return message;
}

inline QueloMessages::QueloMessage tapStart()
{
    return tap(1, true, false);
}

inline QueloMessages::QueloMessage doubleTap(unsigned touches)
{
    QueloMessages::QueloMessage message = gesture(QueloMessages::DoubleTapGesture);
    message.mutable_doubletap()->set_numberoftouches(touches);
    return message;
}

inline QueloMessages::QueloMessage pan(unsigned touches, float velocityX, float velocityY, int32_t translationY = 0)
{
    QueloMessages::QueloMessage message = gesture(QueloMessages::PanGesture);
    QueloMessages::PanMessage* panMessage = message.mutable_pan();
    panMessage->set_start(false);
    panMessage->set_end(false);
    panMessage->set_numberoftouches(touches);
    panMessage->set_velocityx(velocityX);
    panMessage->set_velocityy(velocityY);
    panMessage->set_translationy(translationY);
    return message;
}

inline QueloMessages::QueloMessage scrollPan(int32_t translationY)
{
    return pan(2, 0, 0, translationY);
}

inline QueloMessages::KeyboardMessage keys(uint32_t asciiKey, bool keyDown = false, bool keyUp = false)
{
    QueloMessages::KeyboardMessage message;
    message.set_asciikey(asciiKey);
    message.set_asciikeydown(keyDown);
    message.set_asciikeyup(keyUp);
    return message;
}

inline QueloMessages::KeyboardMessage withModifiers(QueloMessages::KeyboardMessage message, bool shift, bool ctrl,
                                                     bool alt)
{
    message.set_shiftmodifier(shift);
    message.set_ctrlmodifier(ctrl);
    message.set_altmodifier(alt);
    return message;
}

inline QueloMessages::ScreenshotMessage screenshotRequest(uint64_t requestId, unsigned deviceId)
{
    QueloMessages::ScreenshotMessage request;
    request.set_timestamp(777);
    request.set_requestid(requestId);
    request.set_deviceid(deviceId);
    request.mutable_request()->set_imagewidth(640);
    return request;
}

// One test's routing core: its own HOME and a recording device link.
class CoreFixture : public ::testing::Test {
protected:
    void SetUp() override { core().installDeviceLink(std::make_unique<RecordingLink>(link)); }
    void TearDown() override { core().installDeviceLink(nullptr); }

    static QueloServer& core() { return QueloServer::sharedServer(); }

    QueloTest::TempHome home;
    std::shared_ptr<LinkRecord> link = std::make_shared<LinkRecord>();
    QueloPBStream::QueloPBStreamMessage raw;
};

} // namespace InputTest
