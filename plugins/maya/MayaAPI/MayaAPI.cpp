#include "M3dView.h"
#include "MFnCamera.h"
#include "MFnPlugin.h"
#include "MGlobal.h"
#include "MTimerMessage.h"
#include "MayaStandInHost.h"

#include <atomic>

namespace {

std::atomic<MayaStandIn::Host*> installedHost { nullptr };

bool currentView(MayaStandIn::View& view)
{
    MayaStandIn::Host* host = MayaStandIn::host();
    return host != nullptr && host->activeView(view);
}

void report(MStatus* status, bool ok)
{
    if (status != nullptr)
        *status = ok ? MStatus::kSuccess : MStatus::kFailure;
}

} // namespace

namespace MayaStandIn {

void setHost(Host* host) { installedHost = host; }

Host* host() { return installedHost; }

} // namespace MayaStandIn

MCommandResult::Type MCommandResult::resultType(MStatus* status) const
{
    report(status, true);
    return type_;
}

MStatus MCommandResult::getResult(MString& text) const
{
    if (type_ != kString)
        return MStatus::kFailure;
    text = text_;
    return MStatus::kSuccess;
}

MStatus MCommandResult::getResult(int& number) const
{
    if (type_ != kInt)
        return MStatus::kFailure;
    number = number_;
    return MStatus::kSuccess;
}

void MCommandResult::setString(const MString& text)
{
    type_ = kString;
    text_ = text;
}

void MCommandResult::setInt(int number)
{
    type_ = kInt;
    number_ = number;
}

void MCommandResult::clear()
{
    type_ = kInvalid;
    text_ = MString();
    number_ = 0;
}

MStatus MGlobal::executeCommand(const MString& command, bool displayEnabled, bool undoEnabled)
{
    MayaStandIn::Host* host = MayaStandIn::host();
    bool ok = host != nullptr && host->executeCommand(command.asChar(), displayEnabled, undoEnabled, nullptr);
    return ok ? MStatus::kSuccess : MStatus::kFailure;
}

MStatus MGlobal::executeCommand(const MString& command, MCommandResult& result, bool displayEnabled, bool undoEnabled)
{
    result.clear();
    MayaStandIn::Host* host = MayaStandIn::host();
    bool ok = host != nullptr && host->executeCommand(command.asChar(), displayEnabled, undoEnabled, &result);
    return ok ? MStatus::kSuccess : MStatus::kFailure;
}

M3dView M3dView::active3dView(MStatus* status)
{
    M3dView view;
    MayaStandIn::View state;
    view.valid_ = currentView(state);
    if (view.valid_) {
        view.x_ = state.x;
        view.y_ = state.y;
        view.width_ = state.width;
        view.height_ = state.height;
        view.camera_ = state.hasCamera ? 0 : -1;
    }
    report(status, view.valid_);
    return view;
}

MStatus M3dView::getCamera(MDagPath& camera)
{
    camera.setNode(valid_ ? camera_ : -1);
    return camera.isValid() ? MStatus::kSuccess : MStatus::kFailure;
}

int M3dView::portWidth(MStatus* status)
{
    report(status, valid_);
    return width_;
}

int M3dView::portHeight(MStatus* status)
{
    report(status, valid_);
    return height_;
}

MStatus M3dView::getScreenPosition(int& x, int& y) const
{
    x = x_;
    y = y_;
    return valid_ ? MStatus::kSuccess : MStatus::kFailure;
}

MFnCamera::MFnCamera(const MDagPath& camera, MStatus* status)
{
    MayaStandIn::View state;
    attached_ = camera.isValid() && currentView(state) && state.hasCamera;
    if (attached_) {
        ortho_ = state.camera.ortho;
        orthoWidth_ = state.camera.orthoWidth;
        centerOfInterest_ = state.camera.centerOfInterest;
        centerOfInterestPoint_ = MPoint(state.camera.pointX, state.camera.pointY, state.camera.pointZ);
    }
    report(status, attached_);
}

bool MFnCamera::isOrtho(MStatus* status) const
{
    report(status, attached_);
    return ortho_;
}

double MFnCamera::orthoWidth(MStatus* status) const
{
    report(status, attached_);
    return orthoWidth_;
}

double MFnCamera::centerOfInterest(MStatus* status) const
{
    report(status, attached_);
    return centerOfInterest_;
}

MPoint MFnCamera::centerOfInterestPoint(MSpace::Space, MStatus* status) const
{
    report(status, attached_);
    return centerOfInterestPoint_;
}

MFnPlugin::MFnPlugin(MObject, const char*, const char*, const char*) { }

MCallbackId MTimerMessage::addTimerCallback(
    float period, MMessage::MElapsedTimeFunction callback, void* clientData, MStatus* status)
{
    MayaStandIn::Host* host = MayaStandIn::host();
    MCallbackId id = host != nullptr && callback != nullptr ? host->addTimer(period, callback, clientData) : 0;
    report(status, id != 0);
    return id;
}

MStatus MMessage::removeCallback(MCallbackId id)
{
    MayaStandIn::Host* host = MayaStandIn::host();
    bool ok = host != nullptr && host->removeTimer(id);
    return ok ? MStatus::kSuccess : MStatus::kFailure;
}
