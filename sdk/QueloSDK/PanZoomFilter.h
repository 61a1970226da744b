#pragma once

// Keeps pinches and two-finger pans from disturbing each other: while recent
// traffic is almost all pinches, a pan with a small translation is dropped;
// while it is almost all pans, a pinch close to a factor of 1.0 is dropped.
// Recency comes from the tablet's millisecond timestamps, compared in
// unsigned 32-bit arithmetic. Used by one network thread only.
class PanZoomFilter {
public:
    // True lets the pan pass.
    bool registerPan(double dx, double dy, unsigned timestamp);
    // scale in units of 1/10,000,000 (10,000,000 is a factor of 1.0); true
    // lets the pinch pass.
    bool registerZoom(double scale, unsigned timestamp);
    void resetAll();

private:
    unsigned lastPanTime = 0;
    unsigned lastZoomTime = 0;
    unsigned panCount = 0;
    unsigned zoomCount = 0;
};
