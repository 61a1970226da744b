#pragma once

#include "QueloDeviceLink.h"
#include "QueloServerPlugin.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class QueloDeviceServerConnection;

// A real connection on a loopback socket, driven by the Python tablet
// (tests/support/tablet_client.py) as a child process, while this thread runs
// the Qt loop that shows the pairing windows.
namespace ConnectionTest {

using Results = QueloTest::Results;

using QueloTest::first;
std::vector<std::string> all(const Results& results, const std::string& name);

// The test's plug-in: counts what reaches it and answers screenshots.
class RecordingPlugin : public QueloServerPlugin {
public:
    int priority() override { return 0; }
    std::string pluginName() override { return "test"; }
    bool handleQueloMessage(QueloMessages::QueloMessage&, QueloPBStream::QueloPBStreamMessage&) override;
    bool handleScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                 QueloPBStream::QueloPBStreamMessage&) override;
    bool handleUnknownMessage(int type, QueloPBStream::QueloPBStreamMessage&) override;
    void shutdown() override {}

    std::atomic<int> gestures { 0 };
    std::atomic<int> unknownTypes { 0 };
    std::mutex lock;
    std::vector<unsigned> screenshotDevices;
};

// Hands the core's sends to the one connection under test.
class ForwardingLink : public QueloDeviceLink {
public:
    void sendPBMessage(int deviceId, QueloMessages::MessageType type,
                       const google::protobuf::Message* message) override;
    void broadcastPBMessage(QueloMessages::MessageType type, const google::protobuf::Message* message) override;
    void stop() override {}
    void attach(QueloDeviceServerConnection* connection);

private:
    std::mutex lock;
    QueloDeviceServerConnection* connection = nullptr;
};

enum class Answer { None, Allow, AllowAlways, Deny };

struct TabletRun {
    Results results;
    int promptsAnswered = 0;
    std::vector<std::string> codesShown;
    bool finished = false;
};

class ConnectionFixture : public testing::Test {
protected:
    static const unsigned kDeviceId = 7;

    void SetUp() override;
    void TearDown() override;

    // Runs the tablet with the steps until it ends, answering every prompt
    // with the answer and passing every screen code shown to the tablet.
    TabletRun runTablet(const std::vector<std::string>& steps, Answer answer = Answer::Allow,
                  const std::vector<std::string>& options = {});
    // Stops the connection under test (also done by TearDown).
    void closeConnection();

    RecordingPlugin plugin;
    QueloDeviceServerConnection* connection = nullptr;
    // Called on every turn of the GUI loop while the tablet runs.
    std::function<void()> onPump;
    std::string folder;

private:
    void pumpOnce(Answer answer, TabletRun& run, const std::string& codePath);
};

// A device id unique to the calling test.
std::string uniqueDeviceId();

} // namespace ConnectionTest
