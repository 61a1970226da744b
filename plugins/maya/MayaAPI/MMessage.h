#pragma once

#include "MStatus.h"

typedef unsigned long MCallbackId;

class MMessage {
public:
    typedef void (*MElapsedTimeFunction)(float elapsedTime, float lastTime, void* clientData);

    // Removes a callback that an add function returned; unknown ids fail.
    static MStatus removeCallback(MCallbackId id);
};
