#include "X11TestClient.h"

#include <X11/Xutil.h>
#include <png.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace InputTest {

namespace {

// An 8-bit value placed in a channel of any width.
unsigned long toChannel(unsigned char value, unsigned long mask)
{
    unsigned shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return ((value * mask + 127) / 255) << shift;
}

} // namespace

X11TestClient::X11TestClient()
{
    display = XOpenDisplay(nullptr);
}

X11TestClient::~X11TestClient()
{
    if (display == nullptr)
        return;
    if (window != None)
        XDestroyWindow(display, window);
    XCloseDisplay(display);
}

bool X11TestClient::openWindow(unsigned width, unsigned height)
{
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
    XSelectInput(display, window,
                 ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask |
                     FocusChangeMask);
    XMapWindow(display, window);
    XEvent event;
    if (!nextEvent(MapNotify, event))
        return false;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    return nextEvent(FocusIn, event);
}

bool X11TestClient::nextEvent(int type, XEvent& event, int milliseconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (true) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (event.type == MappingNotify)
                XRefreshKeyboardMapping(&event.xmapping);
            if (event.type == type)
                return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd waitFor{ConnectionNumber(display), POLLIN, 0};
        poll(&waitFor, 1, static_cast<int>(left.count()));
    }
}

std::vector<unsigned> X11TestClient::buttonPresses()
{
    // The sender synced, so its events were queued for us before the answer
    // to this sync.
    XSync(display, False);
    std::vector<unsigned> presses;
    XEvent event;
    while (XCheckTypedEvent(display, ButtonPress, &event))
        presses.push_back(event.xbutton.button);
    return presses;
}

bool X11TestClient::nextKey(std::string& text, KeySym& keysym, unsigned& state)
{
    XEvent event;
    if (!nextEvent(KeyPress, event))
        return false;
    char buffer[16] = {};
    int length = XLookupString(&event.xkey, buffer, sizeof(buffer), &keysym, nullptr);
    text.assign(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    state = event.xkey.state;
    return true;
}

void X11TestClient::warpPointer(int x, int y)
{
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
}

void X11TestClient::pointer(int& x, int& y, unsigned& mask)
{
    Window root = None;
    Window child = None;
    int windowX = 0;
    int windowY = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &mask);
}

bool X11TestClient::keyDown(KeySym keysym)
{
    KeyCode code = XKeysymToKeycode(display, keysym);
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    return code != 0 && (keymap[code / 8] & (1 << (code % 8))) != 0;
}

bool X11TestClient::drawOnRoot(unsigned width, unsigned height, const std::vector<unsigned char>& rgb)
{
    int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    XImage* image = XCreateImage(display, visual, DefaultDepth(display, screen), ZPixmap, 0, nullptr, width, height,
                                 32, 0);
    if (image == nullptr)
        return false;
    image->data = static_cast<char*>(malloc(static_cast<size_t>(image->bytes_per_line) * height));
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            unsigned long pixel = toChannel(p[0], visual->red_mask) | toChannel(p[1], visual->green_mask) |
                                  toChannel(p[2], visual->blue_mask);
            XPutPixel(image, static_cast<int>(x), static_cast<int>(y), pixel);
        }
    }
    GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
    XPutImage(display, DefaultRootWindow(display), gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(display, gc);
    XDestroyImage(image);
    XSync(display, False);
    return true;
}

bool decodePng(const std::string& png, unsigned& width, unsigned& height, std::vector<unsigned char>& rgb)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return false;
    image.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    width = image.width;
    height = image.height;
    return true;
}

std::vector<unsigned char> testPattern(unsigned width, unsigned height)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    uint32_t noise = 12345;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = static_cast<unsigned char>((noise >> 16) & 0xff);
        }
    }
    return rgb;
}

} // namespace InputTest
