#pragma once

#include "Posix/QueloThreadImplPosix.h"
#include "QueloMessages.pb.h"

#include <deque>

// The routing core's screenshot queue: tablets' screenshot requests reach the
// plug-ins one at a time, oldest first, on this thread. Every queued request
// is served before the thread sleeps.
class QueloScreenshotThread : public QueloThreadImplPosix {
public:
    QueloScreenshotThread();
    ~QueloScreenshotThread() override;

    // Any thread: queues a copy of the request and wakes the thread.
    void handleScreenshotMessage(QueloMessages::ScreenshotMessage& message);

protected:
    void _threadEntryPoint() override;

private:
    bool serveOldest();

    // Oldest first; guarded by objectLock, which is held while a request is
    // dispatched, so it comes before the routing core's locks.
    std::deque<QueloMessages::ScreenshotMessage> requests;
};
