#pragma once

#include <functional>
#include <string>

// Encodes 8-bit RGB images as PNG with libpng. The rows come from a callback,
// so no second copy of the image is made.
class QueloPngEncoder {
public:
    struct Settings {
        // zlib level 1 with the SUB filter: several times faster than libpng's
        // defaults on a desktop picture for about a fifth more bytes, and a
        // tablet waits for the answer.
        int compressionLevel = 1;
        int filters = -1;   // -1: the SUB filter alone; else PNG_FILTER_* bits
    };

    // Fills row y (0 at the top) with width * 3 bytes, red, green, blue.
    using RowSource = std::function<void(unsigned y, unsigned char* rgb)>;

    // False, with a log line, when the size is empty or too large, or libpng
    // fails; png is then left empty.
    static bool encodeRgb(unsigned width, unsigned height, const RowSource& rows, std::string& png);
    static bool encodeRgb(unsigned width, unsigned height, const RowSource& rows, std::string& png,
                          const Settings& settings);
};
