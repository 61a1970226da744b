#pragma once

#include "MDagPath.h"
#include "MStatus.h"

// A 3D view of the host. Only the active one is ever asked for.
class M3dView {
public:
    static M3dView active3dView(MStatus* status = nullptr);

    MStatus getCamera(MDagPath& camera);
    int portWidth(MStatus* status = nullptr);
    int portHeight(MStatus* status = nullptr);
    // The view's top-left corner on the screen.
    MStatus getScreenPosition(int& x, int& y) const;

private:
    bool valid_ = false;
    int x_ = 0;
    int y_ = 0;
    int width_ = 0;
    int height_ = 0;
    int camera_ = -1;
};
