#pragma once

#include "Posix/QueloThreadImplPosix.h"
#include "QueloMessages.pb.h"
#include "QueloPBStream.h"
#include "QueloSketchupJson.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <string>

class MenuObject;
class QueloLocalPipe;
class QueloPipeServerSketchup;

// One SketchUp (through its relay) on the socket "QueloServerPluginSketchup".
// Tablet messages become Ruby command texts ended by "%", queued and written
// in order by the connection's thread; the JSON reports SketchUp sends back
// go to the server's plug-in. The thread sleeps on the socket between
// passes and a queued text wakes it.
class QueloPipeServerSketchupConnection : public QueloThreadImplPosix {
public:
    // Takes the accepted pipe and starts the thread.
    QueloPipeServerSketchupConnection(QueloLocalPipe* acceptedPipe, QueloPipeServerSketchup* owner);
    ~QueloPipeServerSketchupConnection() override;

    unsigned int clientPID();

    // Each queues at most one command text and answers true.
    bool handleQueloMessage(QueloMessages::QueloMessage& message, QueloPBStream::QueloPBStreamMessage& raw);
    bool handleMenuMessage(
        QueloMessages::MenuMessage& message, QueloPBStream::QueloPBStreamMessage& raw, MenuObject& menu);
    bool handleScreenshotMessage(QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage& raw);
    bool handleActionItemActivityMessage(
        QueloMessages::ActionItemActivityMessage& message, QueloPBStream::QueloPBStreamMessage& raw);

    // Wakes the socket wait first, then the base wake-up.
    void _ResumeThread() override;

    // Where SketchUp writes the screenshot: the private temporary folder,
    // backslashes as slashes, then "sketchup_img.png"; "" without a folder.
    static std::string screenshotPath();

    // Bytes of text queued for a SketchUp side that does not read; one text
    // always fits. Tests lower it.
    static constexpr size_t kDefaultWriteQueueLimit = 1024 * 1024;
    static void setWriteQueueLimit(size_t bytes);

protected:
    void _threadEntryPoint() override;

private:
    // What one write attempt did with the front text: written whole or
    // dropped after a failure (Gone), or taken in part (Partly).
    enum class WriteStep { QueueEmpty, Gone, Partly };

    struct queueItem {
        std::string buffer;
        size_t cursor = 0;
    };

    // Adds the terminator, logs when asked and queues; an empty text sends
    // nothing.
    void queueCommand(const std::string& text, bool logged = true);
    void _writeDataToPipe(const char* bytes, int length);
    // Past the limit the connection closes instead.
    void queueWithinLimit(const char* bytes, size_t length);
    bool readReports();
    void handleReport(const QueloSketchupReport& report);
    void pushActionItem(const QueloSketchupReport& report);
    void writeQueue();
    WriteStep writeFront();
    bool keepRunning();
    void closePipe();

    QueloLocalPipe* pipe;
    QueloPipeServerSketchup* server;
    unsigned int pid;
    std::string connectionUUID;
    QueloMessages::ScreenshotMessage pendingScreenshot;
    std::deque<queueItem> queue;
    size_t queuedBytes = 0;
    QueloSketchupJsonCutter reports;

    static std::atomic<size_t> writeQueueLimit;
};
