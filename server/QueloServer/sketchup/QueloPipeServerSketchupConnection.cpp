#include "QueloPipeServerSketchupConnection.h"

#include "MenuObject.h"
#include "QueloAnalyticsThread.h"
#include "QueloCommon.h"
#include "QueloLocalPipe.h"
#include "QueloLogThread.h"
#include "QueloPipeServerSketchup.h"
#include "QueloServer.h"
#include "QueloServerPluginSystemInput.h"
#include "QueloSketchupCommands.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

const char* const kPluginName = "sketchup";
const char* const kImageName = "sketchup_img.png";
const size_t kReadBytes = 128;
const int kDeleteOpcode = 101;
const unsigned short kDeleteKey = 51;
const auto kFullSocketPause = std::chrono::milliseconds(1);

enum Report { kScreenshotWritten = 1, kMenuContext = 3, kActionItemOffered = 4 };
} // namespace

std::atomic<size_t> QueloPipeServerSketchupConnection::writeQueueLimit { kDefaultWriteQueueLimit };

void QueloPipeServerSketchupConnection::setWriteQueueLimit(size_t bytes) { writeQueueLimit = bytes; }

QueloPipeServerSketchupConnection::QueloPipeServerSketchupConnection(
    QueloLocalPipe* acceptedPipe, QueloPipeServerSketchup* owner)
    : pipe(acceptedPipe)
    , server(owner)
    , pid(static_cast<unsigned int>(acceptedPipe->clientPID()))
{
    _startThread();
}

QueloPipeServerSketchupConnection::~QueloPipeServerSketchupConnection()
{
    stopLoop();
    pipe->stop();
    delete pipe;
}

unsigned int QueloPipeServerSketchupConnection::clientPID() { return pid; }

void QueloPipeServerSketchupConnection::_ResumeThread()
{
    pipe->wakeup();
    QueloThreadImplPosix::_ResumeThread();
}

std::string QueloPipeServerSketchupConnection::screenshotPath()
{
    std::string folder = QueloCommon::GetTempDirectory();
    if (folder.empty())
        return "";
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder + kImageName;
}

// --- tablet messages to command texts ---

bool QueloPipeServerSketchupConnection::handleQueloMessage(
    QueloMessages::QueloMessage& message, QueloPBStream::QueloPBStreamMessage&)
{
    // Gestures come many a second: they are not logged.
    queueCommand(QueloSketchupCommands::gestureCommand(message), false);
    return true;
}

bool QueloPipeServerSketchupConnection::handleMenuMessage(
    QueloMessages::MenuMessage& message, QueloPBStream::QueloPBStreamMessage&, MenuObject& menu)
{
    if (QueloSketchupCommands::isMenuOpening(message)) {
        queueCommand(QueloSketchupCommands::enterMenuContextCommand());
        return true;
    }
    if (message.state() != QueloMessages::MenuMessage::MenuStateExecute)
        return true;
    std::string command;
    int result = menu.GetCommand(message.numfingers(), message.nodedirection(), message.leafdirection(), command);
    if (result == 0)
        queueCommand(QueloSketchupCommands::executeCommand(command));
    else if (result == kDeleteOpcode)
        QueloServerPluginSystemInput_keyPress(kDeleteKey);
    return true;
}

bool QueloPipeServerSketchupConnection::handleScreenshotMessage(
    QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage&)
{
    std::string path = screenshotPath();
    std::string text = QueloSketchupCommands::screenshotCommand(path, message);
    if (text.empty())
        return true;
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        pendingScreenshot.CopyFrom(message);
        QueloMessages::ScreenshotMessage::Response* response = pendingScreenshot.mutable_response();
        response->set_filename(kImageName);
        response->set_filepath(path);
        response->set_compressable(false);
    }
    queueCommand(text);
    return true;
}

bool QueloPipeServerSketchupConnection::handleActionItemActivityMessage(
    QueloMessages::ActionItemActivityMessage& message, QueloPBStream::QueloPBStreamMessage&)
{
    queueCommand(QueloSketchupCommands::executeActionCommand(message.actionitem().actioncode()));
    return true;
}

void QueloPipeServerSketchupConnection::queueCommand(const std::string& text, bool logged)
{
    if (text.empty())
        return;
    std::string command = text + QueloSketchupCommands::kTerminator;
    if (logged)
        QueloLog(LOG_TYPE::DEBUG, "Sending '%s' to ruby\n", command.c_str());
    _writeDataToPipe(command.data(), static_cast<int>(command.size()));
}

void QueloPipeServerSketchupConnection::_writeDataToPipe(const char* bytes, int length)
{
    if (bytes == nullptr || length <= 0)
        return;
    queueWithinLimit(bytes, static_cast<size_t>(length));
    _ResumeThread();
}

// A SketchUp side that does not read would otherwise grow the server
// without bound.
void QueloPipeServerSketchupConnection::queueWithinLimit(const char* bytes, size_t length)
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    if (stopRequested)
        return;
    if (!queue.empty() && queuedBytes + length > writeQueueLimit) {
        QueloLog(LOG_TYPE::WARNING, "Closing a SketchUp connection that does not read: %zu bytes queued",
                 queuedBytes);
        queue.clear();
        queuedBytes = 0;
        stopRequested = true;
        return;
    }
    queuedBytes += length;
    queue.push_back(queueItem { std::string(bytes, length), 0 });
}

// --- the connection's thread ---

void QueloPipeServerSketchupConnection::_threadEntryPoint()
{
    QueloLog(LOG_TYPE::DEBUG, "Started sketchup pipe connection thread: %p (PID: %u)\n", static_cast<void*>(pipe), pid);
    connectionUUID = QueloServer::generateUUID();
    QueloAnalyticsThread::TrackPluginStart(connectionUUID, kPluginName);
    while (!stopRequested) {
        bool readable = readReports();
        writeQueue();
        if (!readable || !keepRunning())
            break;
        pipe->sleep();
    }
    closePipe();
    QueloAnalyticsThread::TrackPluginStop(connectionUUID, kPluginName);
    QueloLog(LOG_TYPE::DEBUG, "Ended sketchup pipe connection thread: %p (PID: %u)\n", static_cast<void*>(pipe), pid);
    stopped = true;
}

// False once the socket has failed or the peer has closed.
bool QueloPipeServerSketchupConnection::readReports()
{
    char bytes[kReadBytes];
    unsigned long long count = 0;
    if (!pipe->read(bytes, sizeof(bytes), count))
        return false;
    reports.append(bytes, static_cast<size_t>(count));
    std::string text;
    while (reports.next(text)) {
        QueloSketchupReport report;
        if (parseSketchupReport(text, report))
            handleReport(report);
    }
    return true;
}

void QueloPipeServerSketchupConnection::handleReport(const QueloSketchupReport& report)
{
    QueloPBStream::QueloPBStreamMessage noFrame;
    if (report.message == kActionItemOffered) {
        pushActionItem(report);
    } else if (report.message == kMenuContext) {
        QueloMessages::ContextMessage context;
        context.set_timestamp(0);
        server->pluginContextMessage(context);
    } else if (report.message == kScreenshotWritten) {
        QueloMessages::ScreenshotMessage screenshot;
        {
            std::lock_guard<std::recursive_mutex> guard(objectLock);
            screenshot.CopyFrom(pendingScreenshot);
        }
        server->pluginScreenshotMessage(screenshot, noFrame);
    }
}

void QueloPipeServerSketchupConnection::pushActionItem(const QueloSketchupReport& report)
{
    if (report.title.empty() || report.action.empty())
        return;
    QueloMessages::ActionItemPushMessage push;
    push.set_timestamp(0);
    push.set_defaultitem(false);
    QueloMessages::ActionItem* item = push.add_actionitems();
    item->set_version(1);
    item->set_domain(kPluginName);
    item->set_title(report.title);
    item->set_description("");
    item->set_actioncode(report.action);
    QueloServer::sharedServer().pluginActionItemPushMessage(push);
    server->pluginActionItemPushMessage(push);
}

// A full socket is retried every millisecond until it takes the bytes; a
// failed write drops its text.
void QueloPipeServerSketchupConnection::writeQueue()
{
    while (!stopRequested) {
        WriteStep step = writeFront();
        if (step == WriteStep::QueueEmpty)
            return;
        // Paused without the lock, so tablets can queue meanwhile.
        if (step == WriteStep::Partly)
            std::this_thread::sleep_for(kFullSocketPause);
    }
}

QueloPipeServerSketchupConnection::WriteStep QueloPipeServerSketchupConnection::writeFront()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    if (queue.empty())
        return WriteStep::QueueEmpty;
    queueItem& front = queue.front();
    unsigned long long written = 0;
    size_t left = front.buffer.size() - front.cursor;
    bool ok = pipe->write(front.buffer.data() + front.cursor, left, written);
    if (ok && written < left) {
        front.cursor += static_cast<size_t>(written);
        return WriteStep::Partly;
    }
    queuedBytes -= front.buffer.size();
    queue.pop_front();
    return WriteStep::Gone;
}

bool QueloPipeServerSketchupConnection::keepRunning()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    if (!pipe->isConnected())
        return false;
    if (stopRequested) {
        pipe->stop();
        return false;
    }
    return true;
}

// A stop requested during the wait ends the loop before keepRunning(); the
// relay must see the close now, not when the connection is deleted.
void QueloPipeServerSketchupConnection::closePipe()
{
    std::lock_guard<std::recursive_mutex> guard(objectLock);
    pipe->stop();
}
