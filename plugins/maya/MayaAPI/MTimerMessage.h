#pragma once

#include "MMessage.h"

// Repeating timers on the host's main thread.
class MTimerMessage : public MMessage {
public:
    static MCallbackId addTimerCallback(
        float period, MMessage::MElapsedTimeFunction callback, void* clientData = nullptr, MStatus* status = nullptr);
};
