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
class QWidget;

// A real connection on a loopback socket, driven by the Python tablet
// (tests/support/tablet_client.py) as a child process, while this thread runs
// the Qt loop that shows the pairing windows.
namespace ConnectionTest {

using Results = QueloTest::Results;

using QueloTest::first;
std::vector<std::string> all(const Results& results, const std::string& name);

// Controls of the pairing prompt and the code window.
inline constexpr int kAllowButton = 1021;
inline constexpr int kAllowAlwaysButton = 1022;
inline constexpr int kDenyButton = 1023;
inline constexpr int kNameText = 1025;
inline constexpr int kCodeText = 1026;

// Visible top-level windows that have the control.
std::vector<QWidget*> visibleWindowsWith(int tag);
// The first of them, or null.
QWidget* visibleWindowWith(int tag);
// The text of the label, or empty when the window has no such label.
std::string labelText(QWidget* window, int tag);
// Clicks the button; false when the window has no such button.
bool click(QWidget* window, int tag);
// Writes the screen code where the tablet reads it.
void handOverCode(const std::string& path, const std::string& code);

// The Python tablet's command line: options, then steps, a "code=@" step
// reading the code from codePath.
std::vector<std::string> tabletCommand(const std::string& outPath, int port, const std::vector<std::string>& options,
                                       const std::vector<std::string>& steps, const std::string& codePath);
// What the tablet needs in its environment.
std::vector<std::string> tabletEnvironment();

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
