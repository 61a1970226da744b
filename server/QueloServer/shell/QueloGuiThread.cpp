#include "QueloGuiThread.h"

#include "QueloLogThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// How often a waiting caller looks at the quit and stop flags.
const auto kGiveUpPoll = std::chrono::milliseconds(10);

std::atomic<bool> eventLoopEnded { false };

struct PendingCall {
    std::mutex mutex;
    std::condition_variable finishedCondition;
    bool finished = false;
    bool cancelled = false;
    std::function<void()> work;
};

void runGuarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        QueloLog(LOG_TYPE::ERROR, "GUI thread work failed: %s", error.what());
    } catch (...) {
        QueloLog(LOG_TYPE::ERROR, "GUI thread work failed");
    }
}

// Runs under the call's lock, so a caller that gives up either finds the work
// done or knows it will never start.
void runPending(PendingCall& call)
{
    std::lock_guard<std::mutex> guard(call.mutex);
    if (call.cancelled)
        return;
    runGuarded(call.work);
    call.finished = true;
    call.finishedCondition.notify_all();
}

} // namespace

void QueloGuiThread::attach()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    eventLoopEnded = false;
    QObject::connect(application, &QCoreApplication::aboutToQuit, [] { eventLoopEnded = true; });
}

bool QueloGuiThread::isGuiThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

bool QueloGuiThread::isQuitting()
{
    return QCoreApplication::instance() == nullptr || QCoreApplication::closingDown() || eventLoopEnded;
}

bool QueloGuiThread::shouldGiveUp(const std::atomic<bool>* stopFlag)
{
    return isQuitting() || (stopFlag != nullptr && *stopFlag);
}

bool QueloGuiThread::runAndWait(std::function<void()> work, const std::atomic<bool>* stopFlag)
{
    if (isGuiThread()) {
        runGuarded(work);
        return true;
    }
    if (shouldGiveUp(stopFlag))
        return false;
    auto call = std::make_shared<PendingCall>();
    call->work = std::move(work);
    if (!post([call] { runPending(*call); }))
        return false;
    std::unique_lock<std::mutex> lock(call->mutex);
    while (!call->finished) {
        if (shouldGiveUp(stopFlag)) {
            call->cancelled = true;
            QueloLog(LOG_TYPE::DEBUG, "Gave up waiting for the GUI thread");
            return false;
        }
        call->finishedCondition.wait_for(lock, kGiveUpPoll);
    }
    return true;
}

bool QueloGuiThread::post(std::function<void()> work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return false;
    return QMetaObject::invokeMethod(
        application, [work = std::move(work)] { runGuarded(work); }, Qt::QueuedConnection);
}
