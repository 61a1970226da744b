#pragma once

// Header only: the support library does not link Qt, the binaries that use
// this do.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace QueloTest {

// Runs the GUI loop, deferred deletions included, until done() or time-out.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void pumpFor(int milliseconds)
{
    pumpUntil([] { return false; }, milliseconds);
}

// Runs work on a new thread while this thread runs the GUI loop; true when
// it finished within the time-out (the thread is joined either way).
inline bool runOnWorker(const std::function<void()>& work, int timeoutMilliseconds = 5000)
{
    std::atomic<bool> finished { false };
    std::thread worker([&] {
        work();
        finished = true;
    });
    bool inTime = pumpUntil([&] { return finished.load(); }, timeoutMilliseconds);
    // A worker that is stuck would hang here; its test has failed already.
    pumpUntil([&] { return finished.load(); }, 60000);
    worker.join();
    return inTime;
}

} // namespace QueloTest
