#include "QueloMayaCommands.h"

#include "QueloStringUtils.h"

#include <climits>
#include <cmath>

namespace {

// Only the newest API version refreshes the view after a camera move.
#if QUELO_MAYA_API_VERSION >= 201203
const char* const kRefresh = "refresh -f;";
#else
const char* const kRefresh = "";
#endif

const double kUnitScale = 10000000.0;

double cameraWidth(const QueloMayaCommands::CameraState& camera)
{
    return camera.ortho ? camera.orthoWidth : camera.centerOfInterest;
}

// Truncation toward zero that stays defined for any double.
int truncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

namespace QueloMayaCommands {

std::string track(const CameraState& camera, float dx, float dy)
{
    double w = cameraWidth(camera);
    double left = (static_cast<double>(dx) / 10.0) * w * 0.002;
    double up = (static_cast<double>(dy) / 10.0) * w * 0.002;
    return QueloStringUtils::format("track -l %f -u %f;", left, up) + kRefresh;
}

std::string dolly(const CameraState& camera, float scale)
{
    double s = static_cast<double>(scale);
    if (!(s > 0.0) || s == kUnitScale || std::isinf(s))
        return std::string();
    bool spread = s > kUnitScale;
    if (camera.ortho) {
        double factor = spread ? s * 1.05 / kUnitScale : s / 1.05 / kUnitScale;
        return QueloStringUtils::format("dolly -abs -os %f;", camera.orthoWidth / factor);
    }
    double factor = spread ? s * 1.04 / kUnitScale : s / 1.04 / kUnitScale;
    if (spread)
        return QueloStringUtils::format("dolly -abs  -d %f;", camera.centerOfInterest / factor);
    return QueloStringUtils::format("dolly -abs -d %f;", camera.centerOfInterest / factor);
}

std::string tumble(const CameraState& camera, float dx, float dy)
{
    double right = -(static_cast<double>(dx) / 10.0) * 0.4;
    double up = (static_cast<double>(dy) / 10.0) * 0.4;
    return QueloStringUtils::format("tumble -pp %d %d %d -ra %f %f;", truncateToInt(camera.pointX),
               truncateToInt(camera.pointY), truncateToInt(camera.pointZ), right, up)
        + kRefresh;
}

std::string viewSwitch(int view)
{
    static const char* const commands[] = { "viewSet -persp", "viewSet -top", "viewSet -rightSide", "viewSet -bottom",
        "viewSet -leftSide", "viewSet -front", "viewSet -back", "viewFit" };
    if (view < 0 || view >= static_cast<int>(sizeof commands / sizeof commands[0]))
        return std::string();
    return commands[view];
}

std::string render(unsigned width, unsigned height)
{
    return QueloStringUtils::format("setAttr defaultRenderGlobals.imageFormat 20;render -x %d -y %d;",
        static_cast<int>(width), static_cast<int>(height));
}

CaptureArea captureArea(int viewX, int viewY, int viewWidth, int viewHeight, unsigned width, unsigned height)
{
    CaptureArea area;
    double h = static_cast<double>(viewWidth) / (static_cast<double>(width) / static_cast<double>(height));
    area.x = viewX;
    area.y = truncateToInt(static_cast<double>(viewY) + viewHeight * 0.5 - h * 0.5);
    area.width = viewWidth;
    area.height = truncateToInt(h);
    return area;
}

} // namespace QueloMayaCommands
