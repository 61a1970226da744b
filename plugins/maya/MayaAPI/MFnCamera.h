#pragma once

#include "MDagPath.h"
#include "MPoint.h"
#include "MStatus.h"
#include "MTypes.h"

// Function set on a camera node.
class MFnCamera {
public:
    MFnCamera(const MDagPath& camera, MStatus* status = nullptr);

    bool isOrtho(MStatus* status = nullptr) const;
    double orthoWidth(MStatus* status = nullptr) const;
    double centerOfInterest(MStatus* status = nullptr) const;
    MPoint centerOfInterestPoint(MSpace::Space space = MSpace::kObject, MStatus* status = nullptr) const;

private:
    bool attached_ = false;
    bool ortho_ = false;
    double orthoWidth_ = 0.0;
    double centerOfInterest_ = 0.0;
    MPoint centerOfInterestPoint_;
};
