#pragma once

#include "QueloThread.h"

#include <pthread.h>

#include <atomic>
#include <mutex>

// Worker thread on POSIX threads. A subclass supplies _threadEntryPoint, calls
// _startThread() as the last step of its constructor and stopLoop() as the
// first step of its destructor, so its loop never runs on a half-destroyed
// object.
class QueloThreadImplPosix : protected QueloThread {
public:
    QueloThreadImplPosix();
    virtual ~QueloThreadImplPosix();

    QueloThreadImplPosix(const QueloThreadImplPosix&) = delete;
    QueloThreadImplPosix& operator=(const QueloThreadImplPosix&) = delete;

    void _startThread() override;
    void _threadEntryPoint() override = 0;
    void _SleepThread() override;
    void _SleepThread(unsigned long seconds) override;
    void _ResumeThread() override;
    void stop() override;
    bool isStopped() override;

    // True once the entry point has returned.
    bool isFinished();

protected:
    // Stops the loop and, when it outlives stop()'s deadline, logs an error
    // and keeps waiting: the object must not be freed under a running loop.
    void stopLoop();

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> stopped{false};
    std::recursive_mutex objectLock;

private:
    static void* QueloThreadBeginThreadStatic(void* object);
    void QueloThreadBeginThread();
    bool waitFinished(long seconds);

    pthread_t threadHandle{};
    bool threadCreated = false;

    pthread_cond_t stateCondition;
    pthread_mutex_t stateMutex = PTHREAD_MUTEX_INITIALIZER;
    bool started = false;
    bool finished = false;

    pthread_cond_t wakeCondition;
    pthread_mutex_t wakeMutex = PTHREAD_MUTEX_INITIALIZER;
    bool wakeRequested = false;
};
