#pragma once

#include "Posix/QueloThreadImplPosix.h"
#include "QueloMessages.pb.h"
#include "QueloServerPluginSystemInputCapture.h"

#include <deque>
#include <memory>

// The system-input plug-in's capture worker: answers queued screenshot
// requests, oldest first, with a PNG of the whole desktop, and serves every
// queued request before it sleeps. A request is taken from the queue under
// the worker's lock and captured and sent without it, so queueing never waits
// for a capture. Like the screenshot queue that feeds it, it keeps at most one
// waiting request per tablet, and forgets a tablet's when the tablet leaves.
class QueloServerPluginSystemInputWorker : public QueloThreadImplPosix {
public:
    // Starts the thread; a null capture answers every request unchanged.
    explicit QueloServerPluginSystemInputWorker(std::unique_ptr<QueloServerPluginSystemInputCapture> capture);
    ~QueloServerPluginSystemInputWorker() override;

    // Queues a copy of the request and wakes the thread; a request of the
    // same tablet still waiting is replaced, in its place.
    void handleScreenshotMessage(const QueloMessages::ScreenshotMessage& request);
    // Any thread: forgets the waiting request of a tablet that has gone; a
    // capture already running is finished.
    void dropRequestsOf(unsigned deviceId);
    // Any thread: every live worker forgets the tablet's waiting request.
    static void dropRequestsOfEveryWorker(unsigned deviceId);
    // Captures the desktop and fills the request in place with the inline
    // "screenshot.png"; a failed capture leaves the request unchanged.
    bool process_(QueloMessages::ScreenshotMessage& request);

protected:
    void _threadEntryPoint() override;

private:
    bool takeOldest(QueloMessages::ScreenshotMessage& request);

    std::unique_ptr<QueloServerPluginSystemInputCapture> capture;
    std::deque<QueloMessages::ScreenshotMessage> queue;   // guarded by objectLock
};
