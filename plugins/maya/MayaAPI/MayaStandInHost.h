#pragma once

#include "MCommandResult.h"
#include "MMessage.h"

#include <string>

// What the stand-in API asks of the program that hosts plug-ins: its command
// interpreter, its active view and its main-thread timers. The host installs
// one before it loads a plug-in; without one every call fails.
namespace MayaStandIn {

struct Camera {
    bool ortho = false;
    double orthoWidth = 0.0;
    double centerOfInterest = 0.0;
    double pointX = 0.0;
    double pointY = 0.0;
    double pointZ = 0.0;
};

struct View {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool hasCamera = false;
    Camera camera;
};

class Host {
public:
    virtual ~Host() = default;
    // result is null for a command run without one; false when it failed.
    virtual bool executeCommand(const std::string& text, bool display, bool undo, MCommandResult* result) = 0;
    // False when there is no active 3D view.
    virtual bool activeView(View& view) = 0;
    // A repeating timer on the main thread; 0 when it cannot be made.
    virtual MCallbackId addTimer(float period, MMessage::MElapsedTimeFunction callback, void* clientData) = 0;
    virtual bool removeTimer(MCallbackId id) = 0;
};

void setHost(Host* host);
Host* host();

} // namespace MayaStandIn
