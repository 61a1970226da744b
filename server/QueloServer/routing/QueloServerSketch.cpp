// The tablets' sketch overlays: what the device connections and plug-ins
// report goes on to the sketch overlay; an installed overlay recorder
// (OverlayRecording.h) sees each step under the sketch overlay's operation
// names.
#include "QueloServer.h"

#include "OverlayRecording.h"
#include "QueloLogThread.h"

bool QueloServer::initDeviceOverlay(unsigned deviceId)
{
    OverlayRecording::record("QueloSketchServer::initNewConnectionOverlay", {deviceId});
    return sketchServer.initNewConnectionOverlay(deviceId);
}

bool QueloServer::initDeviceSketch(unsigned deviceId)
{
    OverlayRecording::record("QueloSketchServer::createNewConnectionOverlay", {deviceId});
    return sketchServer.createNewConnectionOverlay(deviceId);
}

bool QueloServer::uninitDeviceOverlay(unsigned deviceId)
{
    OverlayRecording::record("QueloSketchServer::uninitNewConnectionOverlay", {deviceId});
    return sketchServer.uninitNewConnectionOverlay(deviceId);
}

bool QueloServer::updateDeviceOverlayCenter(unsigned deviceId, unsigned x, unsigned y, unsigned width,
                                            unsigned height)
{
    OverlayRecording::record("QueloSketchServer::updateDeviceOverlayCenter", {deviceId, x, y, width, height});
    return sketchServer.updateDeviceOverlayCenter(deviceId, x, y, width, height);
}

bool QueloServer::handleDeviceSketch(unsigned deviceId, QueloMessages::QueloMessage& message)
{
    const QueloMessages::PanMessage& pan = message.pan();
    int x = pan.translationx();
    int y = pan.translationy();
    if (pan.start()) {
        QueloLog(LOG_TYPE::DEBUG, "DRAW STARTED: %d %d", x, y);
        OverlayRecording::record("QueloSketchServer::initNewConnectionSketch", {deviceId, x, y});
        sketchServer.initNewConnectionSketch(deviceId, x, y);
    } else if (pan.end()) {
        QueloLog(LOG_TYPE::DEBUG, "DRAW END");
        OverlayRecording::record("QueloSketchServer::uninitConnectionSketch", {deviceId});
        sketchServer.uninitConnectionSketch(deviceId);
    } else {
        OverlayRecording::record("QueloSketchServer::sketch", {deviceId, x, y});
        sketchServer.sketch(deviceId, x, y);
    }
    return true;
}
