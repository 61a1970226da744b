#pragma once

#include <X11/Xlib.h>

// Turns the rows of a true-colour XImage into 8-bit RGB. The common layout
// (32 bits per pixel, 8 bits per channel, the host's byte order) is copied
// directly; any other goes pixel by pixel through the image's masks.
class QueloPixelRowsX11 {
public:
    explicit QueloPixelRowsX11(XImage* image);

    // Writes image->width * 3 bytes for row y.
    void fillRow(unsigned y, unsigned char* rgb) const;

private:
    struct Channel {
        unsigned shift = 0;
        unsigned long max = 0;   // the mask shifted down
    };

    static Channel channelOf(unsigned long mask);
    static unsigned char scale(unsigned long pixel, const Channel& channel);
    void fillDirect(unsigned y, unsigned char* rgb) const;
    void fillGeneric(unsigned y, unsigned char* rgb) const;

    XImage* image;
    Channel red;
    Channel green;
    Channel blue;
    bool direct = false;
};
