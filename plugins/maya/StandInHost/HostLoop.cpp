#include "HostLoop.h"

#include "QueloRunLoop.h"

namespace {

void runPosted(void* context)
{
    auto* work = static_cast<std::function<void()>*>(context);
    (*work)();
    delete work;
}

} // namespace

HostLoop::HostLoop()
    : loop_(QueloRunLoopGetCurrent())
{
}

HostLoop::~HostLoop()
{
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [id, timer] : timers_) {
        QueloRunLoopRemoveTimer(loop_, id);
        delete timer;
    }
}

void HostLoop::post(std::function<void()> work)
{
    auto* queued = new std::function<void()>(std::move(work));
    if (!QueloRunLoopPost(loop_, runPosted, queued))
        delete queued;
}

MCallbackId HostLoop::addTimer(float period, MMessage::MElapsedTimeFunction callback, void* clientData)
{
    auto* timer = new Timer { callback, clientData, std::chrono::steady_clock::now(), 0.0f };
    std::lock_guard<std::mutex> hold(lock_);
    MCallbackId id = QueloRunLoopAddTimer(loop_, period, 1, fire, timer);
    if (id == 0)
        delete timer;
    else
        timers_[id] = timer;
    return id;
}

bool HostLoop::removeTimer(MCallbackId id)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto found = timers_.find(id);
    if (found == timers_.end())
        return false;
    // Removed on the loop's own thread, so the timer never fires again.
    QueloRunLoopRemoveTimer(loop_, id);
    delete found->second;
    timers_.erase(found);
    return true;
}

// Maya passes the time since the last call and the time of the call before.
void HostLoop::fire(void* context)
{
    Timer* timer = static_cast<Timer*>(context);
    auto now = std::chrono::steady_clock::now();
    float elapsed = std::chrono::duration<float>(now - timer->last).count();
    float lastElapsed = timer->lastElapsed;
    timer->last = now;
    timer->lastElapsed = elapsed;
    timer->callback(elapsed, lastElapsed, timer->clientData);
}

void HostLoop::run() { QueloRunLoopRun(); }

void HostLoop::quit() { QueloRunLoopStop(loop_); }
