#include "Linux/QueloPixelRowsX11.h"

#include <X11/Xutil.h>

#include <cstdint>
#include <cstring>

namespace {

bool hostIsLittleEndian()
{
    const uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

} // namespace

QueloPixelRowsX11::QueloPixelRowsX11(XImage* image) : image(image)
{
    red = channelOf(image->red_mask);
    green = channelOf(image->green_mask);
    blue = channelOf(image->blue_mask);
    int hostOrder = hostIsLittleEndian() ? LSBFirst : MSBFirst;
    direct = image->bits_per_pixel == 32 && image->byte_order == hostOrder && red.max == 0xff &&
             green.max == 0xff && blue.max == 0xff;
}

void QueloPixelRowsX11::fillRow(unsigned y, unsigned char* rgb) const
{
    if (direct)
        fillDirect(y, rgb);
    else
        fillGeneric(y, rgb);
}

QueloPixelRowsX11::Channel QueloPixelRowsX11::channelOf(unsigned long mask)
{
    Channel channel;
    if (mask == 0)
        return channel;
    while ((mask & 1) == 0) {
        mask >>= 1;
        ++channel.shift;
    }
    channel.max = mask;
    return channel;
}

unsigned char QueloPixelRowsX11::scale(unsigned long pixel, const Channel& channel)
{
    if (channel.max == 0)
        return 0;
    unsigned long value = (pixel >> channel.shift) & channel.max;
    return static_cast<unsigned char>((value * 255 + channel.max / 2) / channel.max);
}

void QueloPixelRowsX11::fillDirect(unsigned y, unsigned char* rgb) const
{
    const unsigned char* source =
        reinterpret_cast<const unsigned char*>(image->data) + static_cast<size_t>(y) * image->bytes_per_line;
    unsigned width = static_cast<unsigned>(image->width);
    for (unsigned x = 0; x < width; ++x) {
        uint32_t pixel;
        std::memcpy(&pixel, source + x * 4, 4);
        rgb[x * 3] = static_cast<unsigned char>(pixel >> red.shift);
        rgb[x * 3 + 1] = static_cast<unsigned char>(pixel >> green.shift);
        rgb[x * 3 + 2] = static_cast<unsigned char>(pixel >> blue.shift);
    }
}

void QueloPixelRowsX11::fillGeneric(unsigned y, unsigned char* rgb) const
{
    unsigned width = static_cast<unsigned>(image->width);
    for (unsigned x = 0; x < width; ++x) {
        unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
        rgb[x * 3] = scale(pixel, red);
        rgb[x * 3 + 1] = scale(pixel, green);
        rgb[x * 3 + 2] = scale(pixel, blue);
    }
}
