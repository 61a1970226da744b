#pragma once

#include "MMessage.h"

#include <functional>

// The stand-in host's main-thread run loop: posts from any thread and the
// plug-ins' repeating timers, all run on the thread that calls run().
class HostLoop {
public:
    HostLoop();
    ~HostLoop();
    HostLoop(const HostLoop&) = delete;
    HostLoop& operator=(const HostLoop&) = delete;

    void post(std::function<void()> work);
    MCallbackId addTimer(float period, MMessage::MElapsedTimeFunction callback, void* clientData);
    bool removeTimer(MCallbackId id);
    // Runs until quit().
    void run();
    void quit();

private:
    struct Private;
    Private* d;
};
