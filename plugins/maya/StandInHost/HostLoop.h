#pragma once

#include "MMessage.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

struct QueloRunLoop;

// The stand-in host's main thread: its QueloRunLoop, which QueloSDK posts
// its callbacks to as well, with the plug-ins' repeating timers on it.
// Made on the thread that then calls run().
class HostLoop {
public:
    HostLoop();
    ~HostLoop();
    HostLoop(const HostLoop&) = delete;
    HostLoop& operator=(const HostLoop&) = delete;

    // From any thread; runs on the loop's thread, in order.
    void post(std::function<void()> work);
    MCallbackId addTimer(float period, MMessage::MElapsedTimeFunction callback, void* clientData);
    bool removeTimer(MCallbackId id);
    // Runs until quit().
    void run();
    void quit();

private:
    struct Timer {
        MMessage::MElapsedTimeFunction callback;
        void* clientData;
        std::chrono::steady_clock::time_point last;
        float lastElapsed;
    };

    static void fire(void* context);

    QueloRunLoop* loop_;
    std::mutex lock_;
    std::map<MCallbackId, Timer*> timers_;
};
