#pragma once

// What the tablet tests of this area share: the remembered tablet's keys and
// real pictures for its ring-menu images.
#include "Linux/QueloPngEncoder.h"

#include <algorithm>
#include <string>

namespace TabletFrameTest {

inline constexpr char kCode[] = "qwerty";
inline constexpr char kKey[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f000112233";

// A real picture of one grey shade: images that are no picture are not stored.
inline std::string testPng(unsigned width, unsigned height = 1, unsigned char shade = 200)
{
    std::string png;
    QueloPngEncoder::encodeRgb(width, height,
                               [width, shade](unsigned, unsigned char* rgb) { std::fill(rgb, rgb + width * 3, shade); },
                               png);
    return png;
}

} // namespace TabletFrameTest
