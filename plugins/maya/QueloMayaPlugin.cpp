#include "QueloMayaPlugin.h"

#include "QueloMayaCommands.h"
#include "QueloStringUtils.h"

#include <M3dView.h>
#include <MFnCamera.h>
#include <MGlobal.h>

namespace {

// Camera moves and renders stay out of the undo queue; what the user chose
// on the tablet goes on it.
void runCameraCommand(const std::string& command)
{
    if (!command.empty())
        MGlobal::executeCommand(command.c_str(), false, false);
}

void runUndoableCommand(const std::string& command) { MGlobal::executeCommand(command.c_str(), false, true); }

// The camera of the active 3D view; false when there is none.
bool activeCamera(QueloMayaCommands::CameraState& state)
{
    MStatus status;
    M3dView view = M3dView::active3dView(&status);
    MDagPath path;
    if (!status || !view.getCamera(path))
        return false;
    MFnCamera camera(path, &status);
    if (!status)
        return false;
    state.ortho = camera.isOrtho();
    state.orthoWidth = camera.orthoWidth();
    state.centerOfInterest = camera.centerOfInterest();
    MPoint point = camera.centerOfInterestPoint(MSpace::kWorld);
    state.pointX = point.x;
    state.pointY = point.y;
    state.pointZ = point.z;
    return true;
}

} // namespace

bool QueloMayaPlugin::handlePan(float dx, float dy)
{
    QueloMayaCommands::CameraState camera;
    if (activeCamera(camera))
        runCameraCommand(QueloMayaCommands::track(camera, dx, dy));
    return true;
}

bool QueloMayaPlugin::handleZoom(float scale)
{
    QueloMayaCommands::CameraState camera;
    if (activeCamera(camera))
        runCameraCommand(QueloMayaCommands::dolly(camera, scale));
    return true;
}

bool QueloMayaPlugin::handleOrbit(float dx, float dy)
{
    QueloMayaCommands::CameraState camera;
    if (activeCamera(camera))
        runCameraCommand(QueloMayaCommands::tumble(camera, dx, dy));
    return true;
}

bool QueloMayaPlugin::handleScreenshot(void* request, unsigned width, unsigned height, unsigned)
{
    // A side of 0 has no aspect ratio and renders nothing.
    if (width == 0 || height == 0)
        return false;
    MCommandResult result;
    if (!MGlobal::executeCommand(QueloMayaCommands::render(width, height).c_str(), result, false, false))
        return false;
    MString path;
    if (result.resultType() != MCommandResult::kString || !result.getResult(path))
        return false;
    M3dView view = M3dView::active3dView();
    int x = 0;
    int y = 0;
    view.getScreenPosition(x, y);
    QueloMayaCommands::CaptureArea area
        = QueloMayaCommands::captureArea(x, y, view.portWidth(), view.portHeight(), width, height);
    deliverScreenshot2(request, path.asChar(), true, static_cast<unsigned>(area.x), static_cast<unsigned>(area.y),
        static_cast<unsigned>(area.width), static_cast<unsigned>(area.height));
    return true;
}

bool QueloMayaPlugin::provideViewportDimentions(unsigned& x, unsigned& y, unsigned& width, unsigned& height)
{
    runUndoableCommand("setToolTo selectSuperContext;");
    MStatus status;
    M3dView view = M3dView::active3dView(&status);
    x = y = width = height = 0;
    if (!status)
        return false;
    int screenX = 0;
    int screenY = 0;
    view.getScreenPosition(screenX, screenY);
    x = static_cast<unsigned>(screenX);
    y = static_cast<unsigned>(screenY);
    width = static_cast<unsigned>(view.portWidth());
    height = static_cast<unsigned>(view.portHeight());
    return true;
}

bool QueloMayaPlugin::handleMenuOperation(unsigned id, std::string command, std::string)
{
    if (id == 0)
        runUndoableCommand(QueloStringUtils::format("%s;", command.c_str()));
    return true;
}

bool QueloMayaPlugin::handleViewportSwitch(ViewportViewType view, bool)
{
    std::string command = QueloMayaCommands::viewSwitch(view);
    if (!command.empty())
        runUndoableCommand(command);
    return true;
}

bool QueloMayaPlugin::handleActionItem(std::string domain, std::string actionCode)
{
    if (domain == mayaDomain)
        runUndoableCommand(QueloStringUtils::format("%s;", actionCode.c_str()));
    return true;
}

void QueloMayaPlugin::setExecutionThreadToCaller()
{
    if (libraryHandle != nullptr && QueloSDK3DImpl_setExecutionThread != nullptr)
        QueloSDK3DImpl_setExecutionThread(sdkHandle, nullptr);
}

void QueloMayaPlugin::setWillHandleScreenshots()
{
    if (libraryHandle != nullptr && QueloSDK3DImpl_setWillHandleScreenshots != nullptr)
        QueloSDK3DImpl_setWillHandleScreenshots(sdkHandle);
}

void QueloMayaPlugin::startPlugin()
{
    if (libraryHandle != nullptr && QueloSDK3DImpl_startPlugin != nullptr)
        QueloSDK3DImpl_startPlugin(sdkHandle);
}
