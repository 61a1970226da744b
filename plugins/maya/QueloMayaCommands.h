#pragma once

#include <string>

// MEL texts of the camera moves and view switches, kept apart from Maya's
// API so the numbers are easy to follow.
namespace QueloMayaCommands {

struct CameraState {
    bool ortho = false;
    double orthoWidth = 0.0;
    double centerOfInterest = 0.0;
    double pointX = 0.0;
    double pointY = 0.0;
    double pointZ = 0.0;
};

std::string track(const CameraState& camera, float dx, float dy);
// Empty when the pinch changes nothing (a factor of exactly 1, or a scale of
// 0 or one that is not a number, which would divide by zero).
std::string dolly(const CameraState& camera, float scale);
std::string tumble(const CameraState& camera, float dx, float dy);
// Empty for a value outside the table.
std::string viewSwitch(int view);
// The render of a screenshot, answered with the image's path.
std::string render(unsigned width, unsigned height);

// The capture band of a screenshot: the view's width and the height the
// requested aspect gives there, centred on the view. y may be negative.
struct CaptureArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
CaptureArea captureArea(int viewX, int viewY, int viewWidth, int viewHeight, unsigned width, unsigned height);

} // namespace QueloMayaCommands
