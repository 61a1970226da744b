// The worker-thread base: start handshake, sleep and wake-up, bounded stop.
#include "Posix/QueloThreadImplPosix.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

// While set, creating a thread returns only after a pause, and the new
// thread may already run meanwhile: a loop that does not wait for its start
// to complete shows here.
std::atomic<bool> slowCreate { false };
std::atomic<bool> createReturned { false };

} // namespace

// Stands in for the system's pthread_create in this test program.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*entry)(void*), void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    int result = next(thread, attributes, entry, argument);
    if (slowCreate) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        createReturned = true;
    }
    return result;
}

namespace {

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A loop that sleeps until woken and counts its passes.
class SleepyWorker : public QueloThreadImplPosix {
public:
    explicit SleepyWorker(bool start = true)
    {
        constructed = true;
        if (start)
            _startThread();
    }
    ~SleepyWorker() override { stopLoop(); }

    std::atomic<bool> constructed{false};
    std::atomic<bool> sawConstructed{false};
    std::atomic<int> passes{0};

protected:
    void _threadEntryPoint() override
    {
        sawConstructed = constructed.load();
        while (!stopRequested) {
            ++passes;
            _SleepThread();
        }
        stopped = true;
    }
};

// Exposes the sleep operations to the test thread, with no loop of its own.
class IdleThread : public QueloThreadImplPosix {
public:
    using QueloThreadImplPosix::_SleepThread;
    ~IdleThread() override { stopLoop(); }

protected:
    void _threadEntryPoint() override { stopped = true; }
};

// A loop that ignores the stop request for a while.
class StubbornWorker : public QueloThreadImplPosix {
public:
    explicit StubbornWorker(double seconds) : busySeconds(seconds) { _startThread(); }
    ~StubbornWorker() override { stopLoop(); }

protected:
    void _threadEntryPoint() override
    {
        auto start = Clock::now();
        while (secondsSince(start) < busySeconds) {
        }
        stopped = true;
    }

private:
    double busySeconds;
};

// Notes whether the thread's creation had returned when its loop began.
class StartWatcher : public QueloThreadImplPosix {
public:
    StartWatcher() { _startThread(); }
    ~StartWatcher() override { stopLoop(); }

    std::atomic<int> sawCreateReturned { -1 };

protected:
    void _threadEntryPoint() override
    {
        sawCreateReturned = createReturned ? 1 : 0;
        stopped = true;
    }
};

} // namespace

TEST(Thread, TheLoopBeginsOnlyOnceItsStartIsComplete)
{
    createReturned = false;
    slowCreate = true;
    StartWatcher watcher;
    slowCreate = false;
    auto start = Clock::now();
    while (!watcher.isFinished() && secondsSince(start) < 3.0) {
    }
    EXPECT_TRUE(watcher.isFinished());
    EXPECT_EQ(watcher.sawCreateReturned, 1);
}

TEST(Thread, EntryPointRunsAfterConstructionAndStopEndsIt)
{
    SleepyWorker worker;
    while (worker.passes == 0) {
    }
    EXPECT_TRUE(worker.sawConstructed);
    auto start = Clock::now();
    worker.stop();
    EXPECT_LT(secondsSince(start), 2.0);
    EXPECT_TRUE(worker.isStopped());
    EXPECT_TRUE(worker.isFinished());

    // A second stop on a finished thread returns at once.
    start = Clock::now();
    worker.stop();
    EXPECT_LT(secondsSince(start), 0.5);
}

TEST(Thread, ResumeWakesTheLoop)
{
    SleepyWorker worker;
    while (worker.passes == 0) {
    }
    worker._ResumeThread();
    auto start = Clock::now();
    while (worker.passes < 2 && secondsSince(start) < 5.0) {
    }
    EXPECT_GE(worker.passes, 2);
}

TEST(Thread, ResumeWakesALoopAlreadyAsleep)
{
    SleepyWorker worker;
    while (worker.passes == 0) {
    }
    // Long enough for the loop to be inside its wait, so only the signal
    // (not the pending flag) can end it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto start = Clock::now();
    worker._ResumeThread();
    while (worker.passes < 2 && secondsSince(start) < 3.0) {
    }
    EXPECT_EQ(worker.passes, 2);
    EXPECT_LT(secondsSince(start), 1.0);
}

TEST(Thread, PendingWakeUpEndsOnlyTheNextSleep)
{
    IdleThread thread;
    thread._ResumeThread();
    thread._ResumeThread();
    auto start = Clock::now();
    thread._SleepThread(5);
    EXPECT_LT(secondsSince(start), 0.5);

    // The request is a flag, not a count: the next sleep waits.
    start = Clock::now();
    // Deadlines are whole seconds, so two seconds sleep at least one.
    thread._SleepThread(2);
    EXPECT_GE(secondsSince(start), 0.99);
    EXPECT_LE(secondsSince(start), 2.5);

    // Sleeping zero seconds returns at once and clears a pending wake-up.
    thread._ResumeThread();
    start = Clock::now();
    thread._SleepThread(0);
    EXPECT_LT(secondsSince(start), 0.5);
}

TEST(Thread, StopOfALoopThatIgnoresItReturnsWithinTheDeadline)
{
    StubbornWorker worker(12.0);
    auto start = Clock::now();
    worker.stop();
    double waited = secondsSince(start);
    EXPECT_GE(waited, 8.9);
    EXPECT_LE(waited, 10.5);
    EXPECT_FALSE(worker.isFinished());
    // The destructor waits for the loop instead of freeing the object under it.
}

TEST(Thread, StopOfANeverStartedWorkerReturnsAtOnce)
{
    SleepyWorker worker(false);
    auto start = Clock::now();
    worker.stop();
    EXPECT_LT(secondsSince(start), 0.5);
}
