#include "ConnectionTestSupport.h"

#include "ChildProcess.h"
#include "QueloDeviceServerConnection.h"
#include "QueloGuiThread.h"
#include "QueloSSL.h"
#include "QueloServer.h"
#include "QueloWindowFactoryQt.h"
#include "QueloWindowImplQt.h"
#include "QueloWindowImplQtController.h"
#include "QtEventLoop.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace ConnectionTest {

namespace {

const char kPython[] = "/usr/bin/python3";
const std::string kClient = std::string(QUELO_TEST_SOURCE_DIR) + "/../support/tablet_client.py";
const int kRunLimitMs = 45000;

ForwardingLink* installedLink = nullptr;

int listenOnLoopback(int& port)
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

int acceptOne(int listener)
{
    pollfd wait { listener, POLLIN, 0 };
    if (poll(&wait, 1, 10000) != 1)
        return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

int buttonFor(Answer answer)
{
    switch (answer) {
    case Answer::Allow:
        return kAllowButton;
    case Answer::AllowAlways:
        return kAllowAlwaysButton;
    case Answer::Deny:
        return kDenyButton;
    default:
        return 0;
    }
}

} // namespace

std::vector<std::string> all(const Results& results, const std::string& name)
{
    std::vector<std::string> values;
    auto range = results.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        values.push_back(it->second);
    return values;
}

std::vector<QWidget*> visibleWindowsWith(int tag)
{
    std::vector<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && QueloWindowImplQtController::findViewWithId(tag, widget) != nullptr)
            found.push_back(widget);
    }
    return found;
}

QWidget* visibleWindowWith(int tag)
{
    std::vector<QWidget*> found = visibleWindowsWith(tag);
    return found.empty() ? nullptr : found.front();
}

std::string labelText(QWidget* window, int tag)
{
    auto* label = qobject_cast<QLabel*>(QueloWindowImplQtController::findViewWithId(tag, window));
    return label != nullptr ? label->text().toStdString() : "";
}

bool click(QWidget* window, int tag)
{
    auto* button = qobject_cast<QAbstractButton*>(QueloWindowImplQtController::findViewWithId(tag, window));
    if (button == nullptr)
        return false;
    button->click();
    return true;
}

void handOverCode(const std::string& path, const std::string& code)
{
    // Written whole under another name first: the tablet reads it once it exists.
    std::string partial = path + ".part";
    QueloTest::writeFile(partial, code);
    std::filesystem::rename(partial, path);
}

std::vector<std::string> tabletCommand(const std::string& outPath, int port, const std::vector<std::string>& options,
                                       const std::vector<std::string>& steps, const std::string& codePath)
{
    std::vector<std::string> command = { kPython, kClient, outPath, std::to_string(port) };
    command.insert(command.end(), options.begin(), options.end());
    for (const std::string& step : steps)
        command.push_back(step == "code=@" ? step + codePath : step);
    return command;
}

std::vector<std::string> tabletEnvironment()
{
    return { std::string("QUELO_TEST_PYTHON_DIR=") + QUELO_TEST_PYTHON_DIR };
}

std::string uniqueDeviceId()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("tablet-") + info->name();
}

bool RecordingPlugin::handleQueloMessage(QueloMessages::QueloMessage&, QueloPBStream::QueloPBStreamMessage&)
{
    ++gestures;
    return true;
}

bool RecordingPlugin::handleScreenshotMessage(QueloMessages::ScreenshotMessage& message,
                                              QueloPBStream::QueloPBStreamMessage&)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        screenshotDevices.push_back(message.deviceid());
    }
    // Answers the tablet named in the request, as a real plug-in does.
    QueloServer::sharedServer().sendPBMessage(static_cast<int>(message.deviceid()),
                                              QueloMessages::MessageScreenshotMessage, &message);
    return true;
}

bool RecordingPlugin::handleUnknownMessage(int, QueloPBStream::QueloPBStreamMessage&)
{
    ++unknownTypes;
    return false;
}

void ForwardingLink::sendPBMessage(int deviceId, QueloMessages::MessageType type,
                                   const google::protobuf::Message* message)
{
    std::lock_guard<std::mutex> guard(lock);
    if (connection != nullptr && connection->deviceId() == static_cast<unsigned>(deviceId))
        connection->sendPBMessage(type, message);
}

void ForwardingLink::broadcastPBMessage(QueloMessages::MessageType type, const google::protobuf::Message* message)
{
    std::lock_guard<std::mutex> guard(lock);
    if (connection != nullptr)
        connection->sendPBMessage(type, message);
}

void ForwardingLink::attach(QueloDeviceServerConnection* attached)
{
    std::lock_guard<std::mutex> guard(lock);
    connection = attached;
}

void ConnectionFixture::SetUp()
{
    QueloGuiThread::attach();
    QueloWindowImplQt::setWindowFactory(&QueloWindowFactoryQt::createWindowWithResourceId);
    ASSERT_TRUE(QueloSSL::sharedSSL().ssl_init());
    QueloServer& server = QueloServer::sharedServer();
    if (installedLink == nullptr) {
        auto link = std::make_unique<ForwardingLink>();
        installedLink = link.get();
        server.installDeviceLink(std::move(link));
    }
    server.registerPlugin(&plugin, plugin.priority());
    folder = QueloTest::makeTempFolder("qconn");
    ASSERT_FALSE(folder.empty());
}

void ConnectionFixture::TearDown()
{
    closeConnection();
    QueloServer::sharedServer().deRegisterPlugin(&plugin);
    QueloWindowImplQt::setWindowFactory(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void ConnectionFixture::closeConnection()
{
    if (connection == nullptr)
        return;
    installedLink->attach(nullptr);
    QueloDeviceServerConnection* closing = connection;
    connection = nullptr;
    // The destructor may wait for windows on this (the GUI) thread.
    QueloTest::runOnWorker([closing] { delete closing; });
}

void ConnectionFixture::pumpOnce(Answer answer, TabletRun& run, const std::string& codePath)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int button = buttonFor(answer);
    if (QWidget* prompt = visibleWindowWith(kAllowButton); prompt != nullptr && button != 0) {
        if (click(prompt, button))
            ++run.promptsAnswered;
    }
    if (QWidget* codeWindow = visibleWindowWith(kCodeText)) {
        std::string code = labelText(codeWindow, kCodeText);
        if (!code.empty() && (run.codesShown.empty() || run.codesShown.back() != code)) {
            run.codesShown.push_back(code);
            handOverCode(codePath, code);
        }
    }
    if (onPump)
        onPump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TabletRun ConnectionFixture::runTablet(const std::vector<std::string>& steps, Answer answer,
                                 const std::vector<std::string>& options)
{
    TabletRun run;
    int port = 0;
    int listener = listenOnLoopback(port);
    EXPECT_GE(listener, 0);
    if (listener < 0)
        return run;
    std::string outPath = folder + "/out";
    std::string codePath = folder + "/code";
    std::filesystem::remove(codePath);
    std::vector<std::string> tabletOptions = { "--uuid", uniqueDeviceId() };
    tabletOptions.insert(tabletOptions.end(), options.begin(), options.end());
    QueloTest::ChildProcess tablet;
    EXPECT_TRUE(tablet.start(tabletCommand(outPath, port, tabletOptions, steps, codePath), tabletEnvironment()));
    int socket = acceptOne(listener);
    close(listener);
    EXPECT_GE(socket, 0);
    if (socket >= 0) {
        connection = new QueloDeviceServerConnection(socket, kDeviceId);
        installedLink->attach(connection);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunLimitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pumpOnce(answer, run, codePath);
        tablet.wait(0);
        if (tablet.pid() <= 0)
            break;
    }
    run.finished = tablet.pid() <= 0;
    tablet.stop();
    run.results = QueloTest::readResults(outPath);
    return run;
}

} // namespace ConnectionTest
