#pragma once

#include <cstdint>

// One segment of a tablet's drawing on its way to the GUI thread: colour,
// pen size and two points in screen points.
struct QLSketchSegment {
    uint8_t alpha = 0;
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    float penSize = 0;
    int64_t fromX = 0;
    int64_t fromY = 0;
    int64_t toX = 0;
    int64_t toY = 0;
};
