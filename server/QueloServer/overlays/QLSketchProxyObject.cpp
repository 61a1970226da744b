#include "QLSketchProxyObject.h"

#include "QueloGuiThread.h"

#include <utility>

QLSketchProxyObject::QLSketchProxyObject(WindowMaker maker)
    : maker(std::move(maker))
{
}

void QLSketchProxyObject::WM_REG_SKETCH_WIN_(unsigned deviceId)
{
    // The maker, not the proxy, goes with the post: the tablet may be
    // forgotten, and its proxy deleted, before the GUI thread gets to it.
    WindowMaker target = maker;
    QueloGuiThread::post([target, deviceId] {
        if (target)
            target(deviceId);
    });
}
