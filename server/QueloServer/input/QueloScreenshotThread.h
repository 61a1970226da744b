#pragma once

#include "Posix/QueloThreadImplPosix.h"
#include "QueloMessages.pb.h"

#include <deque>

// The routing core's screenshot queue: tablets' screenshot requests reach the
// plug-ins one at a time, oldest first, on this thread. Every queued request
// is served before the thread sleeps. A tablet has at most one request
// waiting: a newer one takes the place of the one it replaces, so a flood of
// requests costs one capture, not one each.
class QueloScreenshotThread : public QueloThreadImplPosix {
public:
    QueloScreenshotThread();
    ~QueloScreenshotThread() override;

    // Any thread: queues a copy of the request and wakes the thread.
    void handleScreenshotMessage(QueloMessages::ScreenshotMessage& message);
    // Any thread: forgets the waiting request of a tablet that has gone.
    void dropRequestsOf(unsigned deviceId);

protected:
    void _threadEntryPoint() override;

private:
    bool serveOldest();

    // Oldest first; guarded by objectLock, which is never held while a
    // request is dispatched.
    std::deque<QueloMessages::ScreenshotMessage> requests;
};
