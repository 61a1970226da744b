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
// for a capture.
class QueloServerPluginSystemInputWorker : public QueloThreadImplPosix {
public:
    // Starts the thread; a null capture answers every request unchanged.
    explicit QueloServerPluginSystemInputWorker(std::unique_ptr<QueloServerPluginSystemInputCapture> capture);
    ~QueloServerPluginSystemInputWorker() override;

    // Queues a copy of the request and wakes the thread.
    void handleScreenshotMessage(const QueloMessages::ScreenshotMessage& request);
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
