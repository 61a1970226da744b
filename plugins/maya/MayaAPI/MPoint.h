#pragma once

class MPoint {
public:
    MPoint() = default;
    MPoint(double px, double py, double pz, double pw = 1.0)
        : x(px)
        , y(py)
        , z(pz)
        , w(pw)
    {
    }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;
};
