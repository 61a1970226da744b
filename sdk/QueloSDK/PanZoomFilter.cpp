#include "PanZoomFilter.h"

#include <cmath>

namespace {

// A count is forgotten when the other kind arrives this long after it.
const unsigned kForgetGap = 501;
const double kRareRatio = 0.1;
const double kUncommonRatio = 0.15;
const unsigned kRecentPanGap = 300;
const unsigned kRecentZoomGap = 299;
const unsigned kVeryRecentZoomGap = 99;
const double kUnitScale = 10000000.0;

} // namespace

bool PanZoomFilter::registerPan(double dx, double dy, unsigned timestamp)
{
    lastPanTime = timestamp;
    ++panCount;
    if (zoomCount == 0)
        return true;
    unsigned gap = timestamp - lastZoomTime;
    if (gap >= kForgetGap) {
        zoomCount = 0;
        return true;
    }
    double ratio = static_cast<double>(panCount) / static_cast<double>(zoomCount);
    if (ratio >= kRareRatio || gap >= kRecentPanGap)
        return true;
    // Within (-20, 20) on both axes is a small translation.
    double tenthX = std::trunc(dx / 10.0);
    double tenthY = std::trunc(dy / 10.0);
    bool small = tenthX >= -1 && tenthX <= 1 && tenthY >= -1 && tenthY <= 1;
    return !small;
}

bool PanZoomFilter::registerZoom(double scale, unsigned timestamp)
{
    lastZoomTime = timestamp;
    ++zoomCount;
    if (panCount == 0)
        return true;
    unsigned gap = timestamp - lastPanTime;
    if (gap >= kForgetGap) {
        panCount = 0;
        return true;
    }
    double ratio = static_cast<double>(zoomCount) / static_cast<double>(panCount);
    bool candidate = (ratio < kRareRatio && gap <= kRecentZoomGap)
        || (ratio >= kRareRatio && ratio < kUncommonRatio && gap <= kVeryRecentZoomGap);
    if (!candidate)
        return true;
    // Zero means a factor strictly between 0 and 2.0 (a scale of 0 passes).
    double excess = std::trunc(scale / kUnitScale - 1.0);
    return excess != 0;
}

void PanZoomFilter::resetAll()
{
    lastPanTime = 0;
    lastZoomTime = 0;
    panCount = 0;
    zoomCount = 0;
}
