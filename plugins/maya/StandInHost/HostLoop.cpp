#include "HostLoop.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    std::chrono::microseconds period;
    Clock::time_point due;
    Clock::time_point last;
    float lastElapsed = 0.0f;
    MMessage::MElapsedTimeFunction callback;
    void* clientData;
};

} // namespace

struct HostLoop::Private {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> posts;
    std::map<MCallbackId, Timer> timers;
    MCallbackId nextId = 1;
    bool quit = false;
};

HostLoop::HostLoop()
    : d(new Private)
{
}

HostLoop::~HostLoop()
{
    delete d;
}

void HostLoop::post(std::function<void()> work)
{
    std::lock_guard<std::mutex> hold(d->lock);
    d->posts.push_back(std::move(work));
    d->wake.notify_one();
}

MCallbackId HostLoop::addTimer(float period, MMessage::MElapsedTimeFunction callback, void* clientData)
{
    std::lock_guard<std::mutex> hold(d->lock);
    auto step = std::chrono::microseconds(static_cast<long long>(period * 1e6f));
    if (step.count() <= 0)
        step = std::chrono::microseconds(1000);
    Clock::time_point now = Clock::now();
    d->timers[d->nextId] = Timer { step, now + step, now, 0.0f, callback, clientData };
    d->wake.notify_one();
    return d->nextId++;
}

bool HostLoop::removeTimer(MCallbackId id)
{
    std::lock_guard<std::mutex> hold(d->lock);
    return d->timers.erase(id) == 1;
}

void HostLoop::quit()
{
    std::lock_guard<std::mutex> hold(d->lock);
    d->quit = true;
    d->wake.notify_one();
}

void HostLoop::run()
{
    std::unique_lock<std::mutex> hold(d->lock);
    while (!d->quit) {
        if (!d->posts.empty()) {
            std::function<void()> work = std::move(d->posts.front());
            d->posts.pop_front();
            hold.unlock();
            work();
            hold.lock();
            continue;
        }
        Clock::time_point now = Clock::now();
        Clock::time_point next = now + std::chrono::seconds(1);
        for (auto& entry : d->timers) {
            Timer& timer = entry.second;
            if (timer.due > now) {
                next = std::min(next, timer.due);
                continue;
            }
            float elapsed = std::chrono::duration<float>(now - timer.last).count();
            float lastElapsed = timer.lastElapsed;
            timer.last = now;
            timer.lastElapsed = elapsed;
            timer.due = now + timer.period;
            MMessage::MElapsedTimeFunction callback = timer.callback;
            void* clientData = timer.clientData;
            hold.unlock();
            callback(elapsed, lastElapsed, clientData);
            hold.lock();
            next = now;
            break;
        }
        if (next > now)
            d->wake.wait_until(hold, next);
    }
}
