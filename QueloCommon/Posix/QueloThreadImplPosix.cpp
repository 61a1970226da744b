#include "Posix/QueloThreadImplPosix.h"

#include "QueloLogThread.h"

#include <cstdio>
#include <ctime>

namespace {

// Whole-second deadlines on the monotonic clock, so a change of the wall
// clock cannot stretch or cut a wait.
timespec deadlineIn(unsigned long seconds)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec deadline{};
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(seconds);
    deadline.tv_nsec = 0;
    return deadline;
}

void initMonotonicCondition(pthread_cond_t* condition)
{
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

} // namespace

QueloThreadImplPosix::QueloThreadImplPosix()
{
    initMonotonicCondition(&stateCondition);
    initMonotonicCondition(&wakeCondition);
}

QueloThreadImplPosix::~QueloThreadImplPosix()
{
    stopLoop();
    if (threadCreated && isFinished())
        pthread_join(threadHandle, nullptr);
    pthread_cond_destroy(&stateCondition);
    pthread_mutex_destroy(&stateMutex);
    pthread_cond_destroy(&wakeCondition);
    pthread_mutex_destroy(&wakeMutex);
    QueloLog(LOG_TYPE::DEBUG, "Quelo thread destructor called\n");
}

void QueloThreadImplPosix::_startThread()
{
    int error = pthread_create(&threadHandle, nullptr, &QueloThreadImplPosix::QueloThreadBeginThreadStatic, this);
    threadCreated = (error == 0);
    if (!threadCreated) {
        printf("failed to start thread: %d", error);
        fflush(stdout);
        threadHandle = pthread_t{};
    }
    pthread_mutex_lock(&stateMutex);
    started = true;
    finished = false;
    pthread_cond_broadcast(&stateCondition);
    pthread_mutex_unlock(&stateMutex);
}

void* QueloThreadImplPosix::QueloThreadBeginThreadStatic(void* object)
{
    static_cast<QueloThreadImplPosix*>(object)->QueloThreadBeginThread();
    return nullptr;
}

void QueloThreadImplPosix::QueloThreadBeginThread()
{
    pthread_mutex_lock(&stateMutex);
    while (!started)
        pthread_cond_wait(&stateCondition, &stateMutex);
    pthread_mutex_unlock(&stateMutex);

    _threadEntryPoint();

    pthread_mutex_lock(&stateMutex);
    finished = true;
    pthread_cond_broadcast(&stateCondition);
    pthread_mutex_unlock(&stateMutex);
}

bool QueloThreadImplPosix::waitFinished(long seconds)
{
    timespec deadline = deadlineIn(static_cast<unsigned long>(seconds));
    pthread_mutex_lock(&stateMutex);
    int result = 0;
    while (!finished && result == 0)
        result = pthread_cond_timedwait(&stateCondition, &stateMutex, &deadline);
    bool done = finished;
    pthread_mutex_unlock(&stateMutex);
    return done;
}

void QueloThreadImplPosix::stop()
{
    {
        std::lock_guard<std::recursive_mutex> guard(objectLock);
        stopRequested = true;
    }
    _ResumeThread();
    pthread_mutex_lock(&stateMutex);
    bool neverStarted = !started;
    pthread_mutex_unlock(&stateMutex);
    if (!neverStarted)
        waitFinished(10);
}

void QueloThreadImplPosix::stopLoop()
{
    stop();
    if (!threadCreated || isFinished())
        return;
    QueloLog(LOG_TYPE::ERROR, "Worker loop did not stop within its deadline; waiting for it");
    while (!waitFinished(10)) {
    }
}

bool QueloThreadImplPosix::isStopped()
{
    return stopped;
}

bool QueloThreadImplPosix::isFinished()
{
    pthread_mutex_lock(&stateMutex);
    bool done = finished;
    pthread_mutex_unlock(&stateMutex);
    return done;
}

void QueloThreadImplPosix::_SleepThread()
{
    _SleepThread(9999);
}

void QueloThreadImplPosix::_SleepThread(unsigned long seconds)
{
    timespec deadline = deadlineIn(seconds);
    pthread_mutex_lock(&wakeMutex);
    if (!wakeRequested)
        pthread_cond_timedwait(&wakeCondition, &wakeMutex, &deadline);
    wakeRequested = false;
    pthread_mutex_unlock(&wakeMutex);
}

void QueloThreadImplPosix::_ResumeThread()
{
    pthread_mutex_lock(&wakeMutex);
    wakeRequested = true;
    pthread_mutex_unlock(&wakeMutex);
    pthread_cond_signal(&wakeCondition);
}
