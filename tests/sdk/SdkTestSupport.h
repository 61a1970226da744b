#pragma once

#include "Posix/QueloLocalPipeImplPosix.h"
#include "QueloPBStream.h"
#include "QueloRunLoop.h"
#include "QueloSDK.h"
#include "SdkGestures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QueloSDKTest {

// QueloSDK.so loaded with dlopen into this process, which links the
// server's full message classes, and bound by name as hosts bind it.
struct Sdk {
    Sdk();
    ~Sdk();
    void* library = nullptr;
#define QUELO_SDK_TEST_FUNCTION(name) decltype(&::name) name = nullptr;
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_Construct)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_Release)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_setExecutionThread)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_setPluginName)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_setWillHandleScreenshots)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_registerMenuJSON)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_startPlugin)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_deliverScreenshot)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_deliverScreenshot2)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_deliverDefaultActionItemSet)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_deliverActionItem)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_setCBHandle)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_registerCB_handlePan)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_registerCB_handlePan2)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_registerCB_handleZoom)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_registerCB_handleZoom2)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_registerCB_handleOrbit)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_registerCB_handleOrbit2)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_registerCB_handleScreenshot)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_registerCB_provideViewportDimentions)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_registerCB_handleMenuOperation)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_registerCB_handleViewportSwitch)
    QUELO_SDK_TEST_FUNCTION(QueloSDK3DImpl_registerCB_handleActionItem)
#undef QUELO_SDK_TEST_FUNCTION
};

// The loaded library, shared by every test of the binary.
Sdk& sdk();

// One frame as the server received it or is to send it.
struct Frame {
    int type = 0;
    std::string payload;
};

// One client of the fake server: the frames it sent and a way to answer.
class ServerLink {
public:
    ServerLink() = default;
    explicit ServerLink(std::unique_ptr<QueloLocalPipe> client);

    bool connected();
    // Reads until count frames have come in all (earlier ones included) or
    // seconds pass; returns every frame of this client so far.
    std::vector<Frame> frames(size_t count, int seconds);
    void send(QueloMessages::MessageType type, const google::protobuf::MessageLite& message);
    void sendBytes(const std::string& bytes);
    // Writes what the socket takes now of bytes from offset on; the bytes taken.
    size_t sendSome(const std::string& bytes, size_t offset);
    // Drops the client (the server goes away for it).
    void dropClient();

private:
    void pump();

    std::unique_ptr<QueloLocalPipe> client;
    std::unique_ptr<QueloPBStream> stream;
    std::vector<Frame> received;
};

// The server's side of "QueloServerPlugin", written with the server's own
// pipe and frame classes. As a link it speaks to the client accepted last.
class FakeServer : public ServerLink {
public:
    FakeServer();
    ~FakeServer();

    // Waits for a client; false after seconds without one.
    bool accept(int seconds);
    // A client of its own, for tests with several; null after seconds.
    std::unique_ptr<ServerLink> acceptLink(int seconds);

private:
    std::unique_ptr<QueloLocalPipeImplPosix> listener;
};

// What the host's callbacks saw, in order; a line per call.
class RecordingHost {
public:
    // Registers every callback (except those named in skip) on handle.
    void attach(QueloSDKHandle handle, const std::vector<std::string>& skip = {});
    std::vector<std::string> calls();
    void record(std::string line);
    // Drains the calling thread's run loop until count calls were made or
    // seconds pass.
    std::vector<std::string> drainUntil(size_t count, double seconds);

    // Answers of the callbacks that have one the test may choose.
    bool panAnswer = false;
    bool screenshotAnswer = false;
    void* keptRequest = nullptr;
    unsigned viewport[4] = { 0, 0, 0, 0 };
    std::function<void()> onActionItem;

private:
    std::mutex lock;
    std::vector<std::string> lines;
};

// A started plug-in instance with a recording host; released on destruction.
struct Plugin {
    explicit Plugin(const std::string& name = "maya", const std::vector<std::string>& skip = {}, bool start = true);
    ~Plugin();
    void release();
    QueloSDKHandle handle = nullptr;
    RecordingHost host;
};

// Waits until condition holds or seconds pass; its last answer.
bool waitFor(const std::function<bool()>& condition, double seconds);

QueloMessages::ActionItemActivityMessage executeItem(const std::string& domain, const std::string& code);

// Every SDK test runs in its own HOME, where the sockets live.
class SdkTest : public testing::Test {
protected:
    QueloTest::TempHome home;
};

} // namespace QueloSDKTest
