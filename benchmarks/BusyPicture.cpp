#include "BusyPicture.h"

#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Random {
    uint32_t state = 2024;
    unsigned next(unsigned range)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    }
};

unsigned long rgb(unsigned red, unsigned green, unsigned blue)
{
    return ((red & 0xff) << 16) | ((green & 0xff) << 8) | (blue & 0xff);
}

void background(XImage* image, unsigned width, unsigned height)
{
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            XPutPixel(image, x, y, rgb(x * 255 / width, y * 255 / height, (x + y) * 255 / (width + height)));
}

void textWindow(XImage* image, Random& random, unsigned left, unsigned top, unsigned width, unsigned height)
{
    for (unsigned y = top; y < top + height; ++y)
        for (unsigned x = left; x < left + width; ++x)
            XPutPixel(image, x, y, y < top + 24 ? rgb(60, 60, 70) : rgb(250, 250, 250));
    // Rows of strokes: runs of dark pixels of random length, like words.
    for (unsigned line = top + 32; line + 12 < top + height; line += 16) {
        unsigned x = left + 8;
        while (x + 40 < left + width) {
            unsigned word = 6 + random.next(40);
            for (unsigned dx = 0; dx < word; ++dx)
                for (unsigned dy = 0; dy < 10; ++dy)
                    if (random.next(3) != 0)
                        XPutPixel(image, x + dx, line + dy, rgb(20, 20, 30 + random.next(60)));
            x += word + 6;
        }
    }
}

void photo(XImage* image, Random& random, unsigned left, unsigned top, unsigned width, unsigned height)
{
    int red = 128;
    int green = 128;
    int blue = 128;
    for (unsigned y = top; y < top + height; ++y) {
        for (unsigned x = left; x < left + width; ++x) {
            red = std::abs(red + static_cast<int>(random.next(17)) - 8) % 256;
            green = std::abs(green + static_cast<int>(random.next(17)) - 8) % 256;
            blue = std::abs(blue + static_cast<int>(random.next(17)) - 8) % 256;
            XPutPixel(image, x, y, rgb(red, green, blue));
        }
    }
}

} // namespace

bool drawBusyPicture(Display* display, unsigned width, unsigned height)
{
    int screen = DefaultScreen(display);
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
                                 nullptr, width, height, 32, 0);
    if (image == nullptr)
        return false;
    image->data = static_cast<char*>(calloc(static_cast<size_t>(image->bytes_per_line), height));
    Random random;
    background(image, width, height);
    for (unsigned i = 0; i < 6; ++i)
        textWindow(image, random, 40 + i * 140, 40 + i * 80, width / 2, height / 2);
    photo(image, random, width - 700, height - 420, 640, 360);
    GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
    XPutImage(display, DefaultRootWindow(display), gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(display, gc);
    XDestroyImage(image);
    XSync(display, False);
    return true;
}

Display* showBusyScreen(QueloTest::XvfbServer& xvfb, unsigned width, unsigned height)
{
    if (!xvfb.start(width, height, 24)) {
        fprintf(stderr, "Xvfb did not start\n");
        return nullptr;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || !drawBusyPicture(display, width, height)) {
        fprintf(stderr, "cannot draw on the screen\n");
        return nullptr;
    }
    return display;
}
